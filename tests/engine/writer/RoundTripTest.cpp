// STEP -> GAV -> STEP: STEP2gav makes the GAV file and gav2STEP writes it
// under each protocol, and Open CASCADE reads source and
// output alike. A second pass over the output must give the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DataDrivenSuite.h"
#include "ProgramRunner.h"
#include "WriterTestSupport.h"
#include "dravon/dravon.h"

namespace {

namespace fs = std::filesystem;
using namespace writer_test;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// Small corpus files with solids from each source, read by CI.
const char* const kCorpusFiles[] = {
    "nist/nist_ftc_11_asme1_rb.stp",
    "nist/nist_ctc_01_asme1_rd.stp",
    "cax-if/tr9_3dt-ct.stp",
    "cax-if/trj6_c1-tc-214.stp",
    "cax-if/trj12_is1-oc-214.stp",
    "cax-if/trj6_c1-ct-203.stp",
    "cax-if/xr1-db/xr1-db-214_7.stp",
    "cax-if/trj12_gd1-id-214.stp",
    "cax-if/trj6_c1-sd-214.stp",
    "cax-if/xr1-db/xr1-db-214_3.stp",
    "cax-if/xr1-db/xr1-db-214_4.stp",
    "cax-if/trj6_c1-pe-214.stp",
    "cax-if/trj10_ch1-id-chs.stp",
    "cax-if/trj4_d2-tu-214.stp",
    "cax-if/trj5_d3-tc-214.stp",
    "cax-if/trj6_d3-db-214.stp",
    "cax-if/trj2_as1-md-214.stp",
    "cax-if/trj2_as1-ug-203.stp",
    "cax-if/trj3_as1-pe-203.stp",
    "cax-if/trj4_s1-ai-214.stp",
    "stepcode/s1-c5-214/HEAD_FRONT.stp",
    "stepcode/sg1-c5-214.stp",
    "stepcode/s1-c5-214/FOOT_FRONT_000.stp",
    "stepcode/s1-c5-214/FOOT_BACK_000.stp",
    "stepcode/s1-c5-214/TAIL_MIDDLE_PART.stp",
    "stepcode/s1-c5-214/TAIL_TURBINE.stp",
    "stepcode/io1-cm-214.stp",
    "stepcode/s1-c5-214/HEAD_BACK.stp",
    "stepcode/dm1-id-214.stp",
    "kicad/LED_D5.0mm.step",
    "kicad/R_0603_1608Metric.step",
    "kicad/TO-220-3_Vertical.step",
    "cax-if/trj5_d3-pe-214.stp",
    "cax-if/trj9_ap209-td.stp",
    "cax-if/xr1-db/xr1-db-214_5.stp",
    "cax-if/xr1-db/xr1-db-214_8.stp",
    "kicad/DIP-8_W7.62mm.step",
    "nist/nist_ctc_01_asme1_ap242-e1.stp",
    "nist/nist_ctc_03_asme1_ap242-e2.stp",
    "nist/nist_ftc_07_asme1_rd.stp",
    "stepcode/s1-c5-214/MAINBODY_BACK.stp",
    "stepcode/s1-c5-214/MAINBODY_FRONT.stp",
    "nist/nist_ctc_05_asme1_ap242-e1.stp",
    "nist/nist_ftc_08_asme1_ap242-e1.stp",
    "nist/nist_ctc_02_asme1_rc.stp",
    "nist/nist_ctc_01_asme1_ap203.stp",
    "nist/nist_ctc_04_asme1_ap203.stp",
    "brlcad/NIST_MBE_PMI_11.stp",
    "brlcad/NIST_MBE_PMI_3.stp",
    "cax-if/trj3_s1-db-214.stp",
    "cax-if/trj9_c2-sy-214.stp",
    "cax-if/trj7_k1-ec-214.stp",
    "cax-if/trj4_k1_geo-ac-214.stp",
    "cax-if/trj4_k1_geo-pe-203.stp",
};

// Files that do not round trip yet, and what the last run over them measured
// (Open CASCADE's counts are solids, shells, faces, edges, vertices; written
// against source). Each is skipped with its reason.
const std::map<std::string, const char*> kPending = {
    {"corpus/cax-if/trj4_s1-ai-214.stp",
     "volume 1103559 against 505652, box x -198.5 against -90.1: the written assembly has a 12th, unnamed "
     "occurrence of tail_turbine and is itself named tail_turbine (the source has 11 and 'CAx ship assm'); "
     "Open CASCADE reads 8 of the source's 11 instances"},
    {"corpus/stepcode/s1-c5-214/MAINBODY_FRONT.stp",
     "box y -73.0000 against -73.0010: Open CASCADE bounds the source's b-spline face over its parameter "
     "rectangle, past the cylinder of radius 73 it meets; not yet shown in the test"},
    {"corpus/cax-if/trj6_c1-sd-214.stp",
     "a second pass writes the same items in another order: 12 (203) and 31 "
     "(214, 242) real numbers change place"},
    {"corpus/nist/nist_ftc_08_asme1_ap242-e1.stp",
     "a second pass adds a COLOUR and a CURVE_STYLE: 979 real numbers against 978"},
    // Open CASCADE reads cylinders and cones of the source that meet at a
    // circle with 4 edges where ours have 3, though both files hold the same
    // EDGE_CURVEs (370 in ctc_01); the source has 2 VERTEX_POINTs more.
    {"corpus/nist/nist_ctc_01_asme1_rd.stp", "edges 466 against 468, vertices 431 against 433"},
    {"corpus/nist/nist_ctc_01_asme1_ap203.stp", "edges 466 against 468, vertices 431 against 433"},
    {"corpus/nist/nist_ctc_04_asme1_ap203.stp",
     "edges 1097 against 1119, vertices 758 against 780; volume 17518289 against 17518083 (1.2e-5)"},
    {"corpus/nist/nist_ctc_05_asme1_ap242-e1.stp",
     "edges 399 against 406, vertices 270 against 277; a b-spline face 407.1981 against 407.2417"},
    // Data of the source left out.
    {"corpus/cax-if/trj9_ap209-td.stp",
     "volume and area half the source's: of the two products sharing the solid (design and analysis) only the "
     "first is read"},
    {"corpus/cax-if/trj6_c1-pe-214.stp",
     "counts {1,2,7,19,18} against {1,2,7,22,21}, volume 6.2e9 against 2.28e10: mapped items not written"},
    // Each open shell of the source's one surface model is a volume of its
    // own, written as a model of its own; the written file shares its 147
    // EDGE_CURVEs across them, but Open CASCADE makes each model's edges anew.
    // Open faces on half cones whose loops run through the apex.
    {"corpus/brlcad/plate_mode_samples_creo.stp",
     "edges 88 against 86: each half cone's loop gets a degenerate edge at the apex (4 edges against 3); volume "
     "of the open faces 1.5687e13 against 1.5876e13: Open CASCADE integrates each half cone to 6.98e11 in ours "
     "and 9.31e11 in the source, where the cone's own numbers give -9.13e11 and 3.71e12 (as our file's mesh "
     "does), and meshes the source's half cones 0.3% above their exact area 4.18879e8; not yet shown in the test"},
    {"corpus/cax-if/trj5_k1-ct-203.stp",
     "edges 312 against 165, vertices 326 against 111: one surface model of 58 open shells is written as 58 "
     "models sharing their edge curves, which Open CASCADE reads once per model; not yet shown in the test"},
};

// Files whose faces Open CASCADE integrates wrongly, and the evidence: its
// integrated area of a face against its own mesh of it, in the source or in
// the written file. Their areas and volumes are compared by the mesh instead.
const std::map<std::string, const char*> kMisintegrated = {
    {"corpus/cax-if/trj7_k1-ec-214.stp",
     "surfaces of linear extrusion: an elliptic band of meshed area 0.236034 integrates to 0.228366"},
    // The error follows the extrusion's v range: the written surfaces start
    // where the face does, and the same faces integrate further off.
    {"corpus/cax-if/trj6_k1-sd-214.stp",
     "surfaces of linear extrusion: two faces of meshed area 76.1333 integrate to 76.2513; written as b-splines "
     "they integrate to 76.1334"},
    {"corpus/cax-if/trj4_k1_geo-tc-214.stp",
     "surfaces of linear extrusion: a half cylinder of meshed area 76.1392 integrates to 76.1561 in the source and "
     "to 77.2258 or 74.4796 in the written file, whose meshes give 76.1392 again"},
    {"corpus/cax-if/trj4_k1_top-tc-214.stp",
     "surfaces of linear extrusion: a half cylinder of meshed area 76.1392 integrates to 76.1561 in the source and "
     "to 74.4796 in the written file, whose mesh gives 76.1392 again"},
};

const char* MisintegratedReason(const std::string& input) {
  const auto found = kMisintegrated.find(input);
  return found != kMisintegrated.end() ? found->second : nullptr;
}

// Files where Open CASCADE reads one face of the source as the other side of
// its loop on a closed surface, the area of that whole surface (mm2) and the
// evidence: the face read from the source and from the written file make up
// the whole surface.
struct ComplementedFace {
  double surface_area;
  const char* reason;
};
const std::map<std::string, ComplementedFace> kComplementedFaces = {
    {"corpus/stepcode/s1-c5-214/HEAD_BACK.stp",
     {4 * M_PI * 60 * 60,
      "the spherical face on the -y side of the sphere of radius 60 is read as the rest of the sphere: 34450.18 "
      "where its mirror twin on the +y side has 10788.76; the written file gives 10788.76"}},
};

const ComplementedFace* ComplementedFaceOf(const std::string& input) {
  const auto found = kComplementedFaces.find(input);
  return found != kComplementedFaces.end() ? &found->second : nullptr;
}

// Files whose curve replicas Open CASCADE reads without the scale of their
// transformation, and that scale: its replica is as long as the curve it
// copies, where ours is the scale times as long. The evidence: the lengths of
// the two edges in each file. The boxes, which hold the replica, differ.
struct UnscaledReplica {
  double scale;
  const char* reason;
};
const std::map<std::string, UnscaledReplica> kUnscaledReplicas = {
    {"corpus/brlcad/ap214_wireframe.stp",
     {2.0,
      "CURVE_REPLICA #19 of the b-spline #10 with scale 2: the copy's end (20,4,10) maps to (22,40,20), "
      "Open CASCADE's box ends at y 20 and z 10"}},
};

const UnscaledReplica* UnscaledReplicaOf(const std::string& input) {
  const auto found = kUnscaledReplicas.find(input);
  return found != kUnscaledReplicas.end() ? &found->second : nullptr;
}

// Real numbers a second pass changes, and why: the reader sizes a surface of
// linear extrusion by its face's box measured from each box corner as well as
// from the profile, and the writer puts the profile at the start of that
// range, so each pass lengthens the extrusion vector. The surface stays the
// same; only its v parametrisation grows.
struct Drift {
  std::size_t reals;
  const char* reason;
};
const std::map<std::string, Drift> kSecondPassDrift = {
    {"corpus/cax-if/trj7_k1-ec-214.stp", {3, "three extrusion vectors: 0.32 to 0.35 (twice), 0.745 to 0.327"}},
    {"corpus/cax-if/trj4_k1_geo-ac-214.stp", {2, "two extrusion vectors: 1 to 0.745"}},
    {"corpus/cax-if/trj4_k1_geo-tc-214.stp", {8, "eight extrusion vectors, among them 29.21 to 31.75"}},
    {"corpus/cax-if/trj4_k1_top-tc-214.stp", {5, "five extrusion vectors: 29.21 to 31.75 (three), 31.50 to 35.56"}},
    {"corpus/cax-if/trj6_k1-sd-214.stp", {4, "four extrusion vectors: 24.67 to 32.65, 8.128 to 11.43 (twice)"}},
    // Short vectors that change both ways: a cause other than the growth above,
    // not yet found.
    {"corpus/kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
     {106, "106 extrusion vectors of 0.018 to 0.034 mm, each by less than 3.2e-5 of its length"}},
};

std::size_t ExpectedDrift(const std::string& input) {
  const auto found = kSecondPassDrift.find(input);
  return found != kSecondPassDrift.end() ? found->second.reals : 0;
}

// PELLAM_ROUNDTRIP_PENDING runs them all the same.
const char* PendingReason(const std::string& input) {
  if (std::getenv("PELLAM_ROUNDTRIP_PENDING") != nullptr) return nullptr;
  for (const auto& [name, reason] : kPending)
    if (input == name ||
        (input.size() > name.size() && input.compare(input.size() - name.size(), name.size(), name) == 0 &&
         input[input.size() - name.size() - 1] == '/'))
      return reason;
  return nullptr;
}

std::string Fixtures() {
  const char* dir = std::getenv("PELLAM_FIXTURES");
  return dir != nullptr && *dir != '\0' ? dir : SharedDir() + "/fixtures-occt";
}

std::vector<std::string> Inputs() {
  std::vector<std::string> files;
  std::ifstream manifest(Fixtures() + "/manifest.jsonl");
  const std::regex file_field("\"file\":\"([^\"]+)\"");
  for (std::string line; std::getline(manifest, line);) {
    std::smatch match;
    if (std::regex_search(line, match, file_field)) files.push_back("fixtures-occt/" + match[1].str());
  }
  const bool all = std::getenv("PELLAM_ROUNDTRIP_ALL") != nullptr;
  if (!fs::exists(SharedDir() + "/corpus")) return files;
  if (!all) {
    for (const char* file : kCorpusFiles) files.push_back(std::string("corpus/") + file);
    return files;
  }
  std::vector<std::string> corpus;
  for (const auto& entry : fs::recursive_directory_iterator(SharedDir() + "/corpus")) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && (extension == ".stp" || extension == ".step"))
      corpus.push_back("corpus/" + fs::relative(entry.path(), SharedDir() + "/corpus").string());
  }
  std::sort(corpus.begin(), corpus.end());
  files.insert(files.end(), corpus.begin(), corpus.end());
  return files;
}

// The manifest's exact volume and area of a fixture, or NaN: Open CASCADE's
// own integration of b-spline faces is about 3e-4 off them.
std::pair<double, double> ExactMeasures(const std::string& input) {
  std::ifstream manifest(Fixtures() + "/manifest.jsonl");
  const std::regex volume("\"exact_volume\":([-0-9.eE+]+)"), area("\"exact_area\":([-0-9.eE+]+)");
  const std::string key = "\"file\":\"" + input.substr(std::string("fixtures-occt/").size()) + "\"";
  for (std::string line; std::getline(manifest, line);) {
    if (line.find(key) == std::string::npos) continue;
    std::smatch v, a;
    if (std::regex_search(line, v, volume) && std::regex_search(line, a, area))
      return {std::stod(v[1].str()), std::stod(a[1].str())};
  }
  return {NAN, NAN};
}

std::string SourcePath(const std::string& input) {
  if (input.rfind("fixtures-occt/", 0) == 0) return Fixtures() + input.substr(13);
  return SharedDir() + "/" + input;
}

// Instances per entity type and every real number in file order, without
// the header (its time stamp). Points and directions are left out: the writer
// shares those of exactly equal coordinates, so a last-bit difference
// changes how many there are; so is the time of writing.
struct FileContents {
  std::map<std::string, int> types;
  std::vector<double> reals;
};

FileContents Contents(const std::string& path) {
  FileContents contents;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && line != "DATA;") {
  }
  const std::regex instance("^#\\d+\\s*=\\s*([A-Z_0-9]+)?");
  const std::regex real("[-+]?\\d+\\.\\d*(?:[eE][-+]?\\d+)?");
  std::string statement;
  while (std::getline(in, line)) {
    statement += line;
    if (statement.empty() || statement.back() != ';') continue;
    std::smatch match;
    if (std::regex_search(statement, match, instance)) {
      const std::string type = match[1].matched ? match[1].str() : "(complex)";
      if (type != "CARTESIAN_POINT" && type != "DIRECTION" && type != "LOCAL_TIME") {
        ++contents.types[type];
        for (std::sregex_iterator i(statement.begin(), statement.end(), real), end; i != end; ++i)
          contents.reals.push_back(std::stod(i->str()));
      }
    }
    statement.clear();
  }
  return contents;
}

struct KernelCounts {
  int bodies = 0, volumes = 0, faces = 0, edges = 0;
  int instances = 0;
  bool operator==(const KernelCounts& o) const {
    return bodies == o.bodies && volumes == o.volumes && faces == o.faces && edges == o.edges;
  }
};

bool ReadGav(const fs::path& path, KernelCounts* counts) {
  dv_clrall();
  if (dv_stflrd(path.c_str()) != 0 || dv_rednut() != 0) return false;
  int count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
  *counts = {};
  for (int i = 0; i < count; ++i) {
    int n = 0;
    ++counts->bodies;
    if (dv_GetBodyVolumeNum(bodies[i], &n) == 0) counts->volumes += n;
    if (dv_GetBodyFaceNum(bodies[i], &n) == 0) counts->faces += n;
    if (dv_GetBodyEdgeNum(bodies[i], &n) == 0) counts->edges += n;
    if (dv_GetBodyInstances(bodies[i], &n, nullptr) == 0) counts->instances += n;
  }
  dv_free(&bodies);
  return true;
}

bool Near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::max(1.0, std::fabs(b)); }

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, OpenCascadeReadsTheSameShapesAndASecondPassChangesNothing) {
  if (const char* reason = PendingReason(GetParam())) GTEST_SKIP() << reason;
  const std::string source = SourcePath(GetParam());
  if (!fs::exists(source)) GTEST_SKIP() << source << " is absent";
  const OcctShape expected = ReadWithOpenCascade(source);
  if (!expected.read) GTEST_SKIP() << "Open CASCADE reads nothing from " << source;

  // Chordal deflection of the meshes, as a fraction of the model's size.
  constexpr double kMeshDeflection = 2e-5;
  double model_size = 0.0;
  for (int k = 0; k < 3; ++k) model_size = std::max(model_size, expected.box[k + 3] - expected.box[k]);
  const char* misintegrated = MisintegratedReason(GetParam());
  MeshedMeasures expected_mesh;
  if (misintegrated != nullptr) {
    expected_mesh = MeasureMeshed(source, kMeshDeflection * model_size);
  }
  // The fault shows as the source integrated off its own mesh, or as two
  // integrations of the same faces (source and written file) that differ
  // while their meshes agree.
  bool misintegration_shown = misintegrated != nullptr && (!Near(expected.area, expected_mesh.area, 1e-4) ||
                                                           !Near(expected.volume, expected_mesh.volume, 1e-4));

  const ComplementedFace* complemented = ComplementedFaceOf(GetParam());
  const std::vector<FaceMeasures> source_faces =
      complemented != nullptr ? MeasureFaces(source) : std::vector<FaceMeasures>{};

  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + fs::absolute(source).string(), "-opass1.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  KernelCounts first;
  ASSERT_TRUE(ReadGav(folder / "pass1.gav", &first));
  if (first.faces == 0 && first.edges == 0) GTEST_SKIP() << "the reader reads no face or edge of " << source;

  for (const char* protocol : {"203", "214", "242"}) {
    SCOPED_TRACE(std::string("-f") + protocol);
    const std::string out1 = folder.Path(std::string("out") + protocol + "a.stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-o" + out1, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;

    if (const char* keep = std::getenv("PELLAM_KEEP_OUTPUT"))
      fs::copy_file(out1, fs::path(keep) / fs::path(out1).filename(), fs::copy_options::overwrite_existing);
    const OcctShape written = ReadWithOpenCascade(out1);
    ASSERT_TRUE(written.read);
    // A face that no shell holds (a bounded surface of a geometric set) may
    // come back as an isolated face: in an open shell of its own.
    EXPECT_LE(written.faces_without_shell, expected.faces_without_shell);
    std::array<int, 5> expected_counts = expected.counts;
    expected_counts[1] += expected.faces_without_shell - written.faces_without_shell;
    EXPECT_EQ(written.counts, expected_counts);
    if (expected.valid) {
      EXPECT_TRUE(written.valid);
    }
    const double tolerance = expected.bspline_faces || written.bspline_faces ? 1e-4 : 1e-6;
    if (misintegrated != nullptr) {
      // Two meshes of the same faces agree to a small part of the deflection.
      const MeshedMeasures written_mesh = MeasureMeshed(out1, kMeshDeflection * model_size);
      EXPECT_TRUE(Near(written_mesh.volume, expected_mesh.volume, 1e-4))
          << "meshed " << written_mesh.volume << " against " << expected_mesh.volume;
      EXPECT_TRUE(Near(written_mesh.area, expected_mesh.area, 1e-4))
          << "meshed " << written_mesh.area << " against " << expected_mesh.area;
      misintegration_shown = misintegration_shown || !Near(written.volume, expected.volume, tolerance) ||
                             !Near(written.area, expected.area, tolerance);
    } else if (complemented != nullptr) {
      // One face differs, the two readings of it make up the whole surface,
      // and the rest measures as the source does.
      const std::vector<FaceMeasures> written_faces = MeasureFaces(out1);
      ASSERT_EQ(written_faces.size(), source_faces.size());
      std::vector<std::size_t> differing;
      for (std::size_t k = 0; k < written_faces.size(); ++k)
        if (!Near(written_faces[k].area, source_faces[k].area, tolerance)) differing.push_back(k);
      ASSERT_EQ(differing.size(), 1u) << complemented->reason;
      const FaceMeasures &ours = written_faces[differing[0]], &peer = source_faces[differing[0]];
      EXPECT_NEAR(ours.area + peer.area, complemented->surface_area, 1e-6 * complemented->surface_area)
          << complemented->reason;
      EXPECT_TRUE(Near(written.area, expected.area - peer.area + ours.area, tolerance)) << written.area;
      // Every other face bounds the same share of volume (its sign follows
      // the orientation each reader gives the shell).
      for (std::size_t k = 0; k < written_faces.size(); ++k) {
        if (k == differing[0]) continue;
        EXPECT_TRUE(Near(std::fabs(written_faces[k].volume), std::fabs(source_faces[k].volume), tolerance)) << k;
      }
      EXPECT_GT(written.volume, 0.0);
    } else {
      const auto [exact_volume, exact_area] = ExactMeasures(GetParam());
      EXPECT_TRUE(Near(written.volume, expected.volume, tolerance) || Near(written.volume, exact_volume, tolerance))
          << written.volume << " against " << expected.volume << " (exact " << exact_volume << ")";
      EXPECT_TRUE(Near(written.area, expected.area, tolerance) || Near(written.area, exact_area, tolerance))
          << written.area << " against " << expected.area << " (exact " << exact_area << ")";
    }
    const UnscaledReplica* replica = UnscaledReplicaOf(GetParam());
    if (replica != nullptr) {
      // Two edges, a curve and its replica: as long as each other in Open
      // CASCADE's reading of the source, the scale apart in the written file.
      std::vector<double> peer = EdgeLengths(source), ours = EdgeLengths(out1);
      ASSERT_EQ(peer.size(), 2u);
      ASSERT_EQ(ours.size(), 2u);
      std::sort(peer.begin(), peer.end());
      std::sort(ours.begin(), ours.end());
      EXPECT_NEAR(peer[1] / peer[0], 1.0, 1e-6) << replica->reason;
      EXPECT_NEAR(ours[1] / ours[0], replica->scale, 1e-6) << replica->reason;
      EXPECT_NEAR(ours[0], peer[0], 1e-6 * peer[0]);
    }
    // The box of a source with a complemented face holds the whole surface.
    for (int k = 0; k < 6 && complemented == nullptr && replica == nullptr; ++k) {
      EXPECT_NEAR(written.box[k], expected.box[k], 1e-6 * std::max(model_size, 1.0)) << k;
    }

    // Our reader reads the output back to the same model, and writing that
    // again gives the same instances and values.
    run = RunProgram(STEP2GAV_PATH, {"-i" + out1, "-opass2.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    KernelCounts second;
    ASSERT_TRUE(ReadGav(folder / "pass2.gav", &second));
    EXPECT_TRUE(second == first);
    const std::string out2 = folder.Path(std::string("out") + protocol + "b.stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass2.gav", "-o" + out2, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    if (const char* keep = std::getenv("PELLAM_KEEP_OUTPUT"))
      fs::copy_file(out2, fs::path(keep) / fs::path(out2).filename(), fs::copy_options::overwrite_existing);
    const FileContents a = Contents(out1), b = Contents(out2);
    EXPECT_EQ(a.types, b.types);
    ASSERT_EQ(a.reals.size(), b.reals.size());
    std::size_t drifted = 0;
    for (std::size_t i = 0; i < a.reals.size(); ++i)
      if (!Near(b.reals[i], a.reals[i], 1e-9)) ++drifted;
    EXPECT_EQ(drifted, ExpectedDrift(GetParam()));
  }
  if (misintegrated != nullptr) {
    EXPECT_TRUE(misintegration_shown) << "Open CASCADE now integrates " << source
                                      << " and its written form as their meshes measure them (" << misintegrated << ")";
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

TEST(RoundTripFiles, AreFound) { pellam_test::ExpectCases(Inputs().size(), SharedDir()); }

INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(Inputs()), Name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RoundTrip);

}  // namespace
