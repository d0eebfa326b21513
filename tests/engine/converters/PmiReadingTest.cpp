// STEP PMI into neutral annotations: the reader's collection and dispatch
// with the graphic-PMI converter, on the NIST PMI files and on small data sets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "MessageCapture.h"
#include "PmiKernelSupport.h"
#include "SharedDir.h"
#include "StepSnippet.h"
#include "converters/ReaderPmiConverters.h"
#include "converters/ReaderPropertyConverters.h"
#include "core/StepToGavOptions.h"
#include "reader/AnnotationKinds.h"
#include "reader/STEP2VOD.h"

namespace {

// Returns an empty string when the file is not in the shared directory, so the caller can skip the
// test and does not fail on it.
std::string SharedFile(const std::string& relative) {
  const std::filesystem::path path = pellam_test::SharedDir() / relative;
  return std::filesystem::is_regular_file(path) ? path.string() : std::string();
}

// Switches on all eight PMI kind options. Every other option keeps its default.
ko_QnStepToGavOpt AllPmiOn() {
  ko_QnStepToGavOpt options;
  options.XConvertNote = options.XConvertGDT = options.XConvertDimension = options.XConvertSurfFinish = true;
  options.XConvertSpotWeld = options.XConvertLineWeld = options.XConvertLocator = options.XConvertSymbol = true;
  return options;
}

// Clearing the kernel model before and after each test keeps annotations from one test out of the
// next test's counts.
class PmiReading : public ::testing::Test {
 protected:
  void SetUp() override { dv_clrall(); }
  void TearDown() override { dv_clrall(); }
};

// One callout on a plane placed at z = 5 with its axes left to STEP's
// defaults, holding a note drawn in the plane's coordinates and a curve
// occurrence; an over-riding occurrence in red shares the note's curve set;
// a second callout, stacked on the first, holds a datum whose polylines
// carry indices that name no point; a second plane holds an occurrence that
// no association names. The shape aspect names point #7.
const char* const kCallouts = R"(
#1=DRAUGHTING_MODEL('dm',(#20,#21),#2);
#2=REPRESENTATION_CONTEXT('','');
#3=PRODUCT_DEFINITION_SHAPE('','',$);
#4=SHAPE_ASPECT('','',#3,.F.);
#5=GEOMETRIC_ITEM_SPECIFIC_USAGE('','',#4,#6,#7);
#6=SHAPE_REPRESENTATION('',(#7),#2);
#7=CARTESIAN_POINT('',(0.,0.,0.));
#10=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',#4,#1,#30);
#11=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',#4,#1,#30);
#12=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',$,#1,#31);
#20=ANNOTATION_PLANE('',(#50),#22,(#30,#31));
#21=ANNOTATION_PLANE('',(#50),#22,(#99));
#22=PLANE('',#23);
#23=AXIS2_PLACEMENT_3D('',#24,$,$);
#24=CARTESIAN_POINT('',(0.,0.,5.));
#30=DRAUGHTING_CALLOUT('c1',(#40,#60));
#31=DRAUGHTING_CALLOUT('c2',(#70));
#32=DRAUGHTING_CALLOUT_RELATIONSHIP('','',#31,#30);
#40=TESSELLATED_ANNOTATION_OCCURRENCE('Note.1',(#50),#41);
#41=(GEOMETRIC_REPRESENTATION_ITEM()REPOSITIONED_TESSELLATED_ITEM(#23)REPRESENTATION_ITEM('note')TESSELLATED_GEOMETRIC_SET((#42,#44))TESSELLATED_ITEM());
#42=TESSELLATED_CURVE_SET('',#43,((1,2,3)));
#43=COORDINATES_LIST('',4,((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.)));
#44=COMPLEX_TRIANGULATED_SURFACE_SET('',#43,1,((0.,0.,1.)),(),(),((1,2,3,4)));
#45=(OVER_RIDING_STYLED_ITEM(#40)REPRESENTATION_ITEM('Note.1')STYLED_ITEM((#51),#46)TESSELLATED_ANNOTATION_OCCURRENCE()ANNOTATION_OCCURRENCE());
#46=(GEOMETRIC_REPRESENTATION_ITEM()REPOSITIONED_TESSELLATED_ITEM(#23)REPRESENTATION_ITEM('note')TESSELLATED_GEOMETRIC_SET((#42))TESSELLATED_ITEM());
#50=PRESENTATION_STYLE_ASSIGNMENT((#52));
#51=PRESENTATION_STYLE_ASSIGNMENT((#53));
#52=CURVE_STYLE('',#54,POSITIVE_LENGTH_MEASURE(0.35),#55);
#53=CURVE_STYLE('',#56,POSITIVE_LENGTH_MEASURE(1.0),#57);
#54=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');
#55=COLOUR_RGB('',0.,0.,1.);
#56=DRAUGHTING_PRE_DEFINED_CURVE_FONT('dotted');
#57=COLOUR_RGB('',1.,0.,0.);
#60=ANNOTATION_CURVE_OCCURRENCE('curve',(#50),#7);
#70=TESSELLATED_ANNOTATION_OCCURRENCE('Datum.1',(#50),#71);
#71=TESSELLATED_GEOMETRIC_SET('datum',(#72));
#72=TESSELLATED_CURVE_SET('',#73,((0,1,2,9)));
#73=COORDINATES_LIST('',2,((0.,0.,5.),(2.,0.,5.)));
#99=TESSELLATED_ANNOTATION_OCCURRENCE('Orphan',(#50),#71);
)";

// Colours start at -1 so that a channel the kernel never set shows up in a comparison.
struct StyleOf {
  double red = -1, green = -1, blue = -1;
  int line_type = 0, width = 0;
};
// The found flags are not checked. The tests compare the values directly.
StyleOf Style(dv_Handle element) {
  StyleOf style;
  double alpha = 0;
  int found = 0;
  g3_GetAnnColor(element, &style.red, &style.green, &style.blue, &alpha, &found);
  g3_GetAnnLineType(element, &style.line_type, &found);
  g3_GetAnnLineThicknessType(element, &style.width, &found);
  return style;
}

TEST_F(PmiReading, CalloutsBecomeAnnotationsWithPlaneStyleDrawingRelationsAndStack) {
  StepSnippet snippet(kCallouts);
  ko_QnStepToGavOpt options = AllPmiOn();
  STEP2VOD reader(&options);
  // The converter list ends with nullptr.
  reader.Converters = {ReaderPmiConverters(), ReaderPropertyConverters(), nullptr};
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, 0, 0, &body), 0);
  const double origin[3] = {0, 0, 0};
  dv_Handle vertex = nullptr;
  ASSERT_EQ(dv_addvtx(7, 0, 1, 0, 0, -1, origin, &vertex), 0);
  // Mapping point #7 to a converted vertex lets the shape aspect's usage (#5) resolve to a model
  // element. The check on RelatedElements(note) below relies on this.
  reader.EntityMap[snippet[7]] = vertex;

  MessageCapture capture;
  std::set<RoseObject*> visited;
  // Collection starts at draughting model #1 with an empty visited set and the body that will
  // receive the annotations.
  reader.Annotations.CollectAnnotationRecords(snippet[1], &visited, body);
  // Two associations of one callout give one record per occurrence; the
  // curve occurrence gives a warning; the occurrence no association names
  // is kept, unassociated.
  ASSERT_EQ(reader.Annotations.AnnotationRecords.size(), 3u);
  EXPECT_NE(capture.Text().find("[draughting callout] annotation occurrence type.(curve occurrence)"),
            std::string::npos);
  // Conversion consumes the records, which is why the list is expected to be empty afterwards.
  reader.ConvertAnnotationRecords(body);
  EXPECT_TRUE(reader.Annotations.AnnotationRecords.empty());

  const std::vector<dv_Handle> annotations = pmi_test::AnnotationsOf(body);
  ASSERT_EQ(annotations.size(), 3u);
  // Relies on AnnotationsOf returning the kernel's order: note, datum, then the unassociated
  // orphan.
  dv_Handle note = annotations[0];
  dv_Handle datum = annotations[1];
  EXPECT_EQ(pmi_test::FeatureName(annotations[2]), "Orphan");
  EXPECT_TRUE(pmi_test::RelatedElements(annotations[2]).empty());
  EXPECT_EQ(pmi_test::FeatureName(note), "Note.1");
  EXPECT_EQ(pmi_test::PmiKind(note), 100);
  EXPECT_EQ(pmi_test::PmiKind(datum), 101);

  // The plane: origin (0, 0, 5), STEP's default axes.
  dv_Handle plane = nullptr;
  int found = 0;
  ASSERT_EQ(g3_GetAnnRefPlane(note, &plane, &found), 0);
  double o[3], u[3], v[3];
  g3_GetRefPlaneOrigin(plane, o);
  g3_GetRefPlaneU(plane, u);
  g3_GetRefPlaneV(plane, v);
  // The origin comes from #24. With axis and ref_direction left as $, STEP's defaults give u = (1,
  // 0, 0) and v = (0, 1, 0).
  EXPECT_EQ((std::vector<double>{o[0], o[1], o[2], u[0], u[1], u[2], v[0], v[1], v[2]}),
            (std::vector<double>{0, 0, 5, 1, 0, 0, 0, 1, 0}));

  // The occurrence's own style: blue, continuous, 0.35 mm (class 5).
  const StyleOf own = Style(note);
  // These values come from #52: colour #55, the continuous font (line type 1), and 0.35 mm, which
  // falls in width class 5 (0.325 is class 5's upper bound).
  EXPECT_EQ((std::vector<double>{own.red, own.green, own.blue}), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(own.line_type, 1);
  EXPECT_EQ(own.width, 5);

  // The shared curve set is taken once, in the over-riding red dotted 1.0 mm
  // style; the surface set in the occurrence's style; each element is listed.
  const std::vector<dv_Handle> elements = pmi_test::GraphicElements(note);
  // The first element is curve set #42, which override #46 also lists. The second is surface set
  // #44.
  ASSERT_EQ(elements.size(), 2u);
  const StyleOf first = Style(elements[0]);
  EXPECT_EQ((std::vector<double>{first.red, first.green, first.blue}), (std::vector<double>{1, 0, 0}));
  // In the override's style from #53, the dotted font maps to line type 7 and 1.0 mm maps to width
  // class 12.
  EXPECT_EQ(first.line_type, 7);
  EXPECT_EQ(first.width, 12);
  const auto lines = pmi_test::Polylines3D(elements[0]);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 3u);
  // The strip (1, 2, 3) uses 1-based indices into #43, so its third point is (1, 1, 0).
  // Repositioned item #41 places it through #23, whose origin is z = 5, which gives (1, 1, 5).
  EXPECT_EQ(lines[0][2], (std::array<double, 3>{1, 1, 5}));
  dv_Handle set = nullptr;
  ASSERT_EQ(g3_GetAnnRawPolygonSet(elements[1], &set, &found), 0);
  dv_Handle polygons = g3_CastDefaultPolygonSetToPolygonSet(set);
  int polygon_count = 0;
  g3_Index* polygon_indices = nullptr;
  ASSERT_EQ(g3_GetPolygonSetAllPolygonIndex(polygons, &polygon_count, &polygon_indices), 0);
  EXPECT_EQ(polygon_count, 1);
  int corners = 0;
  g3_Index* uses = nullptr;
  g3_GetPolygonSetAllTVertexIndexInLoop(polygons, polygon_indices[0], 1, &corners, &uses);
  // The single fan (1, 2, 3, 4) of #44 gives one polygon with four corners.
  EXPECT_EQ(corners, 4);
  dv_free(&uses);
  dv_free(&polygon_indices);

  // Associations #10 and #11 both name shape aspect #4, whose usage names #7, and they yield the
  // vertex only once.
  EXPECT_EQ(pmi_test::RelatedElements(note), std::vector<dv_Handle>{vertex});
  EXPECT_TRUE(pmi_test::RelatedElements(datum).empty());
  // Relationship #32 relates callout #31 to #30, so the datum's stack names the note and the
  // note's stack stays empty.
  EXPECT_EQ(pmi_test::Stack(datum), std::vector<dv_Handle>{note});
  EXPECT_TRUE(pmi_test::Stack(note).empty());

  // Indices 0 and 9 name no point: the datum's polyline keeps its two points,
  // unplaced (its set is in model coordinates).
  const auto datum_lines = pmi_test::Polylines3D(pmi_test::GraphicElements(datum).at(0));
  // Set #71 is a plain TESSELLATED_GEOMETRIC_SET with no repositioning, so the points keep z = 5
  // as written. Indices 0 and 9 fall outside 1..2 and are dropped.
  ASSERT_EQ(datum_lines.size(), 1u);
  EXPECT_EQ(datum_lines[0], (std::vector<std::array<double, 3>>{{0, 0, 5}, {2, 0, 5}}));
}

// Each case wraps its item name in a one-occurrence snippet. It then checks whether the factory
// accepts the name under the single option the case switches on.
TEST_F(PmiReading, KindsFollowTheItemNameTableAndTheirOptions) {
  struct Case {
    const char* item_name;
    bool ko_QnStepToGavOpt::*option;  // the one option switched on; null: all on
    bool converted;
  };
  const Case cases[] = {
      {"weld symbol", &ko_QnStepToGavOpt::XConvertLineWeld, true},
      {"weld symbol", &ko_QnStepToGavOpt::XConvertSpotWeld, false},
      {"label", &ko_QnStepToGavOpt::XConvertNote, true},
      {"general note", &ko_QnStepToGavOpt::XConvertNote, true},
      {"datum target", &ko_QnStepToGavOpt::XConvertGDT, true},
      {"total runout", &ko_QnStepToGavOpt::XConvertGDT, true},
      {"flatness", &ko_QnStepToGavOpt::XConvertDimension, false},
      {"curve dimension", &ko_QnStepToGavOpt::XConvertDimension, true},
      {"surface roughness", &ko_QnStepToGavOpt::XConvertSurfFinish, true},
      {"Note", nullptr, false},
      {" note", nullptr, false},
  };
  for (const Case& c : cases) {
    // The item name is spliced into #2's name, which is the name the factory matches.
    const std::string data =
        std::string("#1=TESSELLATED_ANNOTATION_OCCURRENCE('x',(),#2);\n#2=TESSELLATED_GEOMETRIC_SET('") + c.item_name +
        "',(#3));\n#3=TESSELLATED_CURVE_SET('',#4,((1,2)));\n" + "#4=COORDINATES_LIST('',2,((0.,0.,0.),(1.,0.,0.)));";
    StepSnippet snippet(data);
    // A null option means every kind is switched on. Otherwise the options start at their defaults
    // and only the named one is set.
    ko_QnStepToGavOpt options = c.option == nullptr ? AllPmiOn() : ko_QnStepToGavOpt();
    if (c.option != nullptr) options.*c.option = true;
    MessageCapture capture;
    // "Note" and " note" are refused even with every kind on, so the lookup is exact about case
    // and spaces.
    EXPECT_EQ(CreatePmiConverterForOccurrence(ReaderPmiConverters(), options, snippet[1]) != nullptr, c.converted)
        << c.item_name;
    // A refusal here logs nothing.
    EXPECT_EQ(capture.Text(), "") << c.item_name;
  }
}

TEST_F(PmiReading, FactoryByKindName) {
  ko_QnStepToGavOpt options;
  MessageCapture capture;
  // Every kind off (the defaults): nothing, and nothing logged.
  for (const char* kind : {"NOTE", "DATUM", "DATUM TARGET", "GDT", "DIMENSION", "ROUGHNESS", "SPOT WELD", "LINE WELD",
                           "LOCATOR", "GRAPHIC DATA PMI"})
    EXPECT_EQ(CreatePmiConverterByName(ReaderPmiConverters(), options, kind), nullptr) << kind;
  // With every kind off, none of the kind names yields a converter, and none of them is reported.
  EXPECT_EQ(capture.Text(), "");
  options.XConvertSymbol = options.XConvertLocator = options.XConvertSpotWeld = true;
  for (const char* kind : {"GRAPHIC DATA PMI", "LOCATOR", "SPOT WELD"}) {
    auto converter = CreatePmiConverterByName(ReaderPmiConverters(), options, kind);
    ASSERT_NE(converter, nullptr) << kind;
    // All three enabled names are served by the graphic-PMI converter.
    EXPECT_STREQ(converter->PmiTypeName(), "GRAPHIC DATA PMI");
  }
  EXPECT_EQ(CreatePmiConverterByName(ReaderPmiConverters(), options, "note"), nullptr);
  // An unknown name, such as lowercase "note", is refused and reported.
  EXPECT_NE(capture.Text().find("Not supported type.(note)"), std::string::npos);
}

// Each refusal has its own message: #40 sits on two planes; #60 is a curve occurrence associated
// directly; callout #30 holds only a curve (which also gets the per-curve warning); callout #31 is
// empty.
TEST_F(PmiReading, RecordsNeedOnePlaneAndSupportedOccurrences) {
  StepSnippet snippet(R"(
#1=DRAUGHTING_MODEL('dm',(),#2);
#2=REPRESENTATION_CONTEXT('','');
#10=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',$,#1,#40);
#11=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',$,#1,#60);
#12=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',$,#1,#30);
#13=DRAUGHTING_MODEL_ITEM_ASSOCIATION('','',$,#1,#31);
#20=ANNOTATION_PLANE('',(),#22,(#40,#30));
#21=ANNOTATION_PLANE('',(),#22,(#40,#31));
#22=PLANE('',#23);
#23=AXIS2_PLACEMENT_3D('',#24,$,$);
#24=CARTESIAN_POINT('',(0.,0.,0.));
#30=DRAUGHTING_CALLOUT('only curves',(#60));
#31=DRAUGHTING_CALLOUT('empty',());
#40=TESSELLATED_ANNOTATION_OCCURRENCE('two planes',(),#41);
#41=TESSELLATED_GEOMETRIC_SET('note',());
#60=ANNOTATION_CURVE_OCCURRENCE('curve',(),#24);
)");
  ko_QnStepToGavOpt options = AllPmiOn();
  STEP2VOD reader(&options);
  reader.Converters = {ReaderPmiConverters(), ReaderPropertyConverters(), nullptr};
  MessageCapture capture;
  std::set<RoseObject*> visited;
  // Collection runs without a body, which is enough here because no record survives.
  reader.Annotations.CollectAnnotationRecords(snippet[1], &visited, nullptr);
  EXPECT_TRUE(reader.Annotations.AnnotationRecords.empty());
  const std::string text = capture.Text();
  for (const char* expected : {"[annotation occurrence] The number of using annotation planes is wrong.",
                               "[annotation occurrence] Not supported annotation occurrence type.",
                               "[draughting callout] annotation occurrence type.(curve occurrence)",
                               "[draughting callout] Not supported annotation occurrence.(only curves)",
                               "[draughting callout] Not supported annotation occurrence.(empty)"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

struct CorpusCase {
  // A file name under corpus/nist in the shared directory.
  const char* file;
  // Tessellated annotation occurrences, associated with model elements or
  // not, on one annotation plane, whose item is named in the kind table
  // (counted from the files apart from the reader: one per
  // TESSELLATED_ANNOTATION_OCCURRENCE); stacks: the files'
  // draughting_callout_relationships.
  int annotations;
  // Of them, those whose associations name converted model elements (through
  // composite aspects and the aspects a dimension or tolerance applies to).
  int with_related;
  int stacked;   // annotations with a stack
  int on_plane;  // annotations whose polylines lie in their plane
  int flat;      // those whose polylines lie in it or in a parallel plane
};

// Reuses PmiReading's clearing of the model around each corpus file.
class PmiCorpus : public PmiReading, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(PmiCorpus, AnnotationsReachTheKernelOnTheirPlanes) {
  const CorpusCase& c = GetParam();
  const std::string path = SharedFile(std::string("corpus/nist/") + c.file);
  // A missing corpus file is reported with its full path instead of failing the read.
  if (path.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / "corpus/nist" / c.file;
  const ko_QnStepToGavOpt options = AllPmiOn();
  STEP2VOD reader(&options);
  reader.Converters = {ReaderPmiConverters(), ReaderPropertyConverters(), nullptr};
  // The whole file goes through the reader, and code 0 is required before any counting starts.
  ASSERT_EQ(reader.Read(path).code(), 0);

  const std::vector<dv_Handle> annotations = pmi_test::AllAnnotations();
  std::map<int, int> kinds;
  int with_related = 0;
  int stacked = 0;
  int on_plane = 0;
  int flat = 0;
  for (dv_Handle annotation : annotations) {
    int type = 0;
    int found = 0;
    ASSERT_EQ(g3_GetAnnType(annotation, &type, &found), 0);
    // Every converted annotation is expected to carry the kernel annotation type 198.
    EXPECT_EQ(type, 198);
    // The per-kind tally is printed only when the annotation count does not match.
    ++kinds[pmi_test::PmiKind(annotation)];
    // Each annotation must carry at least one graphic element. The feature name identifies any
    // that has none.
    EXPECT_FALSE(pmi_test::GraphicElements(annotation).empty()) << pmi_test::FeatureName(annotation);
    // Drawings in the plane's coordinates lie in it; those in model
    // coordinates lie, in some files, in a parallel plane apart from it.
    const pmi_test::PlaneOffsets offsets = pmi_test::OffPlane(annotation);
    // A spread under 0.01 mm means the points lie in a plane parallel to the annotation plane.
    // Offsets of 4.999 and 5.001 spread 0.002, so they count as flat but not on the plane. An
    // annotation without polylines counts as neither.
    if (offsets.any() && offsets.high - offsets.low < 1e-2) ++flat;
    // On the plane means both extremes are within 0.001 mm of zero, which also makes the
    // annotation flat.
    if (offsets.any() && std::fabs(offsets.low) < 1e-3 && std::fabs(offsets.high) < 1e-3) ++on_plane;
    if (!pmi_test::RelatedElements(annotation).empty()) ++with_related;
    if (!pmi_test::Stack(annotation).empty()) ++stacked;
  }
  std::string tally;
  for (const auto& [kind, count] : kinds) tally += std::to_string(kind) + ":" + std::to_string(count) + " ";
  EXPECT_EQ(static_cast<int>(annotations.size()), c.annotations) << tally;
  EXPECT_EQ(with_related, c.with_related);
  EXPECT_EQ(stacked, c.stacked);
  EXPECT_EQ(on_plane, c.on_plane);
  EXPECT_EQ(flat, c.flat);
}

// The ctc_05 file and the AP203 file are expected to give no annotations at all.
INSTANTIATE_TEST_SUITE_P(Nist, PmiCorpus,
                         ::testing::Values(CorpusCase{"nist_ctc_01_asme1_ap242-e1.stp", 23, 23, 4, 23, 23},
                                           CorpusCase{"nist_ctc_02_asme1_ap242-e2.stp", 46, 45, 14, 45, 45},
                                           CorpusCase{"nist_ctc_03_asme1_ap242-e2.stp", 29, 29, 14, 29, 29},
                                           CorpusCase{"nist_ctc_04_asme1_ap242-e1.stp", 27, 25, 0, 27, 27},
                                           CorpusCase{"nist_ctc_05_asme1_ap242-e1.stp", 0, 0, 0, 0, 0},
                                           CorpusCase{"nist_ftc_06_asme1_ap242-e1.stp", 64, 62, 0, 5, 62},
                                           CorpusCase{"nist_ftc_07_asme1_ap242-e2.stp", 53, 45, 0, 51, 53},
                                           CorpusCase{"nist_ftc_08_asme1_ap242-e1.stp", 51, 50, 0, 8, 51},
                                           CorpusCase{"nist_ftc_11_asme1_ap242-e2.stp", 14, 12, 0, 11, 11},
                                           CorpusCase{"nist_stc_07_asme1_ap242-e3.stp", 42, 39, 0, 41, 41},
                                           CorpusCase{"nist_stc_08_asme1_ap242-e3.stp", 44, 42, 21, 43, 43},
                                           CorpusCase{"nist_ctc_01_asme1_ap203.stp", 0, 0, 0, 0, 0}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           // The test name is the file name up to its first '.', with '-' turned
                           // into '_'. For example, "nist_ctc_01_asme1_ap242-e1.stp" becomes
                           // "nist_ctc_01_asme1_ap242_e1", which is distinct from the AP203 file's
                           // "nist_ctc_01_asme1_ap203".
                           name = name.substr(0, name.find('.'));
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
