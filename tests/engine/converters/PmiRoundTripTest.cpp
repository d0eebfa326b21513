// PMI through both programs: STEP -> GAV -> STEP -> GAV keeps each
// annotation's kind, name, drawing, styles, stack and links, and Open
// CASCADE's document reader reads the PMI we write.
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDimTolObjects_DatumObject.hxx>
#include <XCAFDimTolObjects_DimensionObject.hxx>
#include <XCAFDimTolObjects_GeomToleranceObject.hxx>
#include <XCAFDoc_Datum.hxx>
#include <XCAFDoc_DimTolTool.hxx>
#include <XCAFDoc_Dimension.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_GeomTolerance.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "PmiKernelSupport.h"
#include "ProgramRunner.h"
#include "SharedDir.h"

namespace fs = std::filesystem;
using testing_support::RunProgram;

namespace {

std::string SharedFile(const std::string& relative) {
  const fs::path path = pellam_test::SharedDir() / relative;
  return fs::is_regular_file(path) ? fs::absolute(path).string() : std::string();
}

std::map<std::string, std::string> PmiOn(const char* prefix) {
  std::map<std::string, std::string> set;
  for (const char* kind : {"NOTE", "GDT", "DIMENSION", "SURF_FINISH", "SPOT_WELD", "LINE_WELD", "LOCATOR", "SYMBOL"})
    set[std::string(prefix) + kind] = "1";
  return set;
}

// What a reader of the GAV file sees of one annotation.
struct Seen {
  int kind = 0;
  std::string name;
  std::vector<std::tuple<int, int, int, int, int>> styles;  // per element: rgb in 1/1000, line type, width
  std::vector<std::vector<std::array<double, 3>>> lines;    // every polyline of every element
  int polygons = 0;
  int related = 0;
  std::vector<std::string> stack;  // names of the stacked annotations
};

int Thousandths(double v) { return static_cast<int>(v * 1000.0 + 0.5); }

std::vector<Seen> ReadAnnotations(const fs::path& gav) {
  std::vector<Seen> all;
  dv_clrall();
  if (dv_stflrd(gav.c_str()) != 0 || dv_rednut() != 0) {
    ADD_FAILURE() << "not read back: " << gav;
    return all;
  }
  for (dv_Handle annotation : pmi_test::AllAnnotations()) {
    Seen seen;
    seen.kind = pmi_test::PmiKind(annotation);
    seen.name = pmi_test::FeatureName(annotation);
    for (dv_Handle element : pmi_test::GraphicElements(annotation)) {
      double r = 0, g = 0, b = 0, a = 0;
      int found = 0, type = 0, width = 0;
      g3_GetAnnColor(element, &r, &g, &b, &a, &found);
      g3_GetAnnLineType(element, &type, &found);
      g3_GetAnnLineThicknessType(element, &width, &found);
      seen.styles.emplace_back(Thousandths(r), Thousandths(g), Thousandths(b), type, width);
      for (auto& line : pmi_test::Polylines3D(element)) seen.lines.push_back(line);
      dv_Handle set = nullptr;
      if (g3_GetAnnRawPolygonSet(element, &set, &found) == 0 && found != 0) {
        int count = 0;
        g3_Index* polygons = nullptr;
        if (g3_GetPolygonSetAllPolygonIndex(g3_CastDefaultPolygonSetToPolygonSet(set), &count, &polygons) == 0)
          seen.polygons += count;
        dv_free(&polygons);
      }
    }
    seen.related = static_cast<int>(pmi_test::RelatedElements(annotation).size());
    for (dv_Handle stacked : pmi_test::Stack(annotation)) seen.stack.push_back(pmi_test::FeatureName(stacked));
    // Elements come back grouped by style: compare them as sets.
    std::sort(seen.styles.begin(), seen.styles.end());
    std::sort(seen.lines.begin(), seen.lines.end());
    std::sort(seen.stack.begin(), seen.stack.end());
    all.push_back(seen);
  }
  std::sort(all.begin(), all.end(), [](const Seen& x, const Seen& y) { return x.name < y.name; });
  dv_clrall();
  return all;
}

// What Open CASCADE's document reader finds of a file's PMI: the objects it
// makes (dimensions, tolerances, datums) and how many carry a drawing.
struct OcctPmi {
  bool read = false;
  int objects = 0;
  int presentations = 0;
  std::set<std::string> names;  // of the drawings
};

template <class Attribute>
void CountPresentations(const TDF_LabelSequence& labels, OcctPmi* seen) {
  for (int i = 1; i <= labels.Length(); ++i) {
    Handle(Attribute) attribute;
    if (!labels.Value(i).FindAttribute(Attribute::GetID(), attribute) || attribute->GetObject().IsNull() ||
        attribute->GetObject()->GetPresentation().IsNull())
      continue;
    ++seen->presentations;
    if (!attribute->GetObject()->GetPresentationName().IsNull())
      seen->names.insert(attribute->GetObject()->GetPresentationName()->ToCString());
  }
}

OcctPmi ReadWithOcct(const std::string& path) {
  OcctPmi seen;
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetGDTMode(true);
  // It throws on some of the NIST sources (stc_07): such a file is one it does not read.
  bool transferred = false;
  try {
    transferred = reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(document);
  } catch (const Standard_Failure&) {
    transferred = false;
  }
  if (transferred) {
    Handle(XCAFDoc_DimTolTool) tool = XCAFDoc_DocumentTool::DimTolTool(document->Main());
    TDF_LabelSequence dimensions, tolerances, datums;
    tool->GetDimensionLabels(dimensions);
    tool->GetGeomToleranceLabels(tolerances);
    tool->GetDatumLabels(datums);
    seen.read = true;
    seen.objects = dimensions.Length() + tolerances.Length() + datums.Length();
    CountPresentations<XCAFDoc_Dimension>(dimensions, &seen);
    CountPresentations<XCAFDoc_GeomTolerance>(tolerances, &seen);
    CountPresentations<XCAFDoc_Datum>(datums, &seen);
  }
  application->Close(document);
  return seen;
}

class PmiRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(PmiRoundTrip, KindsNamesDrawingStylesStacksAndLinksSurvive) {
  const std::string source = SharedFile(std::string("corpus/nist/") + GetParam());
  if (source.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / "corpus/nist" / GetParam();
  testing_support::ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-opass1.gav"}, folder.path(), PmiOn("KOR_STEP2_CONVERT_"));
  ASSERT_EQ(run.exit_status, 0) << run.console;
  // Isolated straight edges are written as datum axes with their option, as
  // ftc_06's datum targets name them.
  std::map<std::string, std::string> writing = PmiOn("KOR_2STEP_CONVERT_");
  writing["KOR_2STEP_CONVERT_DATUM_AXIS"] = "1";
  run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-opmi.stp", "-f242"}, folder.path(), writing);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(STEP2GAV_PATH, {"-ipmi.stp", "-opass2.gav"}, folder.path(), PmiOn("KOR_STEP2_CONVERT_"));
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const std::vector<Seen> first = ReadAnnotations(folder.path() / "pass1.gav");
  const std::vector<Seen> second = ReadAnnotations(folder.path() / "pass2.gav");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    const Seen& a = first[i];
    const Seen& b = second[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.styles, b.styles);
    EXPECT_EQ(a.polygons, b.polygons);
    EXPECT_EQ(a.related, b.related);
    EXPECT_EQ(a.stack, b.stack);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    double largest = 0.0;
    for (std::size_t l = 0; l < a.lines.size(); ++l) {
      ASSERT_EQ(a.lines[l].size(), b.lines[l].size());
      for (std::size_t p = 0; p < a.lines[l].size(); ++p)
        for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(a.lines[l][p][k] - b.lines[l][p][k]));
    }
    EXPECT_LT(largest, 1e-6);
  }

  // Open CASCADE reads every annotation we wrote as a PMI object with its
  // drawing (it draws tessellated curves only, so an annotation of filled
  // polygons alone is none), and every drawing it reads in the source of an
  // annotation we carried, it reads in ours.
  const int drawn =
      static_cast<int>(std::count_if(first.begin(), first.end(), [](const Seen& seen) { return !seen.lines.empty(); }));
  const OcctPmi ours = ReadWithOcct((folder.path() / "pmi.stp").string());
  ASSERT_TRUE(ours.read) << "Open CASCADE cannot read the file written";
  EXPECT_EQ(ours.objects, drawn);
  EXPECT_EQ(ours.presentations, drawn);
  const OcctPmi theirs = ReadWithOcct(source);
  for (const Seen& seen : first)
    EXPECT_TRUE(theirs.names.count(seen.name) == 0 || ours.names.count(seen.name) != 0) << seen.name;
}

// The drawing's points are shared and a flat set has one normal, as in the
// sources: the file written with every PMI kind stays near the source's size.
class PmiFileSize : public ::testing::TestWithParam<const char*> {};

TEST_P(PmiFileSize, StaysWithinHalfAgainTheSource) {
  const std::string source = SharedFile(std::string("corpus/") + GetParam());
  if (source.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / "corpus" / GetParam();
  testing_support::ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-opass1.gav"}, folder.path(), PmiOn("KOR_STEP2_CONVERT_"));
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-opmi.stp", "-f242"}, folder.path(), PmiOn("KOR_2STEP_CONVERT_"));
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_LE(static_cast<double>(fs::file_size(folder.path() / "pmi.stp")), 1.5 * fs::file_size(source));
}

INSTANTIATE_TEST_SUITE_P(Corpus, PmiFileSize,
                         ::testing::Values("nist/nist_ctc_01_asme1_ap242-e1.stp", "nist/nist_ctc_02_asme1_ap242-e2.stp",
                                           "nist/nist_ctc_03_asme1_ap242-e2.stp", "nist/nist_ftc_11_asme1_ap242-e2.stp",
                                           "nist/nist_stc_07_asme1_ap242-e3.stp",
                                           "nist/nist_stc_08_asme1_ap242-e3.stp"),
                         [](const auto& info) {
                           std::string name = fs::path(info.param).stem().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

INSTANTIATE_TEST_SUITE_P(Nist, PmiRoundTrip,
                         // ftc_11 is left out: its 87,000-point filled note takes Open
                         // CASCADE minutes to read back.
                         ::testing::Values("nist_ctc_01_asme1_ap242-e1.stp", "nist_ctc_02_asme1_ap242-e2.stp",
                                           "nist_ctc_03_asme1_ap242-e2.stp", "nist_ctc_04_asme1_ap242-e1.stp",
                                           "nist_ftc_06_asme1_ap242-e1.stp", "nist_ftc_07_asme1_ap242-e2.stp",
                                           "nist_ftc_08_asme1_ap242-e1.stp", "nist_stc_07_asme1_ap242-e3.stp",
                                           "nist_stc_08_asme1_ap242-e3.stp"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
