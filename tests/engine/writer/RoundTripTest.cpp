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
#include <iterator>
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

// The entry a table of files keeps for the input, or null.
template <typename Entry>
const Entry* Listed(const std::map<std::string, Entry>& table, const std::string& input) {
  const auto found = table.find(input);
  return found != table.end() ? &found->second : nullptr;
}

// Files that do not round trip yet, and what the last run over them measured
// (Open CASCADE's counts are solids, shells, faces, edges, vertices; written
// against source). Each is skipped with its reason.
const std::map<std::string, const char*> kPending = {
    {"corpus/stepcode/s1-c5-214/MAINBODY_FRONT.stp",
     "box y -73.0000 against -73.0010: Open CASCADE bounds the source's b-spline face over its parameter "
     "rectangle, past the cylinder of radius 73 it meets; not yet shown in the test"},
    // Data of the source left out.
    {"corpus/cax-if/trj6_c1-pe-214.stp",
     "edges 19 against 22, vertices 18 against 21: a composite curve of 4 segments in C1's geometric set is "
     "written as one b-spline curve, where Open CASCADE reads 4 edges in the source; the volume "
     "22842036032 against 22844030669 (8.7e-5) is not yet explained"},
    // Open faces on half cones whose loops run through the apex.
    {"corpus/brlcad/plate_mode_samples_creo.stp",
     "edges 88 against 86: each half cone's loop gets a degenerate edge at the apex (4 edges against 3); volume "
     "of the open faces 1.5687e13 against 1.5876e13: Open CASCADE integrates each half cone to 6.98e11 in ours "
     "and 9.31e11 in the source, where the cone's own numbers give -9.13e11 and 3.71e12 (as our file's mesh "
     "does), and meshes the source's half cones 0.3% above their exact area 4.18879e8; not yet shown in the test"},
    // Each open shell of the source's one surface model is a volume of its
    // own, written as a model of its own; the written file shares its 147
    // EDGE_CURVEs across them, but Open CASCADE makes each model's edges anew.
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

// Files whose occurrences Open CASCADE places only in part, and the evidence:
// the usages the source holds against the solids it places for them. The
// written file must place every usage; its distinct solids are compared
// instead of sums over placements.
struct DroppedOccurrences {
  int usages;
  int placed_by_peer;
  const char* reason;
};
const std::map<std::string, DroppedOccurrences> kDroppedOccurrences = {
    {"corpus/cax-if/trj4_s1-ai-214.stp",
     {11, 8,
      "each of the root's 11 usages has a placement of its own (their relationships name the parent's "
      "representation first); the second occurrences of tail_turbine, foot back and foot_front are not placed"}},
};

int Occurrences(const std::string& path, const std::string& entity) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int count = 0;
  for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) ++count;
  return count;
}

// Files with cones whose apex is a VERTEX_LOOP bound. Open CASCADE then cuts
// the cone's closed base circle in two where its own seam meets it (unless
// the circle's vertex is there already), at a point where the source has no
// vertex: one edge and one vertex more per such cone. Read without its
// vertex loops, the source keeps each circle whole. The reader leaves vertex
// loops out (a point bounds no area), so the written file is compared with
// the source read without them, once the test has shown that they account
// for exactly those edges and vertices and change no face.
struct ApexLoopSplits {
  int count;  // closed edges Open CASCADE cuts
  const char* reason;
};
const std::map<std::string, ApexLoopSplits> kApexLoopSplits = {
    {"corpus/nist/nist_ctc_01_asme1_rd.stp", {2, "two drill-point cones: edges 468 against 466"}},
    {"corpus/nist/nist_ctc_01_asme1_ap203.stp", {2, "two drill-point cones: edges 468 against 466"}},
    // Its open shell (one planar face of 962 mm2) makes the whole volume
    // depend on Open CASCADE's reference point, the mean of the vertices,
    // which the 22 extra vertices move: 17518083 against 17518289.
    {"corpus/nist/nist_ctc_04_asme1_ap203.stp", {22, "22 of 22 apex loops: edges 1119 against 1097"}},
    {"corpus/nist/nist_ctc_05_asme1_ap242-e1.stp",
     {7, "7 of 10 apex loops (3 circles start on the seam): edges 406 against 399"}},
};

// The file with every bound over a VERTEX_LOOP taken out of its faces.
std::string WithoutVertexLoops(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> statements;  // each up to its ';', which no string holds
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t k = 0; k < file.size(); ++k) {
    if (file[k] == '\'') quoted = !quoted;
    if (file[k] != ';' || quoted) continue;
    statements.push_back(file.substr(start, k + 1 - start));
    start = k + 1;
  }
  statements.push_back(file.substr(start));
  // The instance number of a statement of the type and the first instance it
  // names after its name, or empty strings.
  auto ids_of = [](const std::string& text, const char* type) {
    const std::regex pattern(std::string("^\\s*#(\\d+)\\s*=\\s*") + type + "\\s*\\(\\s*'[^']*'\\s*,\\s*#?(\\d*)");
    std::smatch match;
    return std::regex_search(text, match, pattern) ? std::make_pair(match[1].str(), match[2].str())
                                                   : std::make_pair(std::string(), std::string());
  };
  std::vector<std::string> loops, bounds;
  for (const std::string& s : statements)
    if (s.find("VERTEX_LOOP") != std::string::npos)
      if (const auto ids = ids_of(s, "VERTEX_LOOP"); !ids.first.empty()) loops.push_back(ids.first);
  for (const std::string& s : statements)
    if (s.find("BOUND") != std::string::npos)
      if (const auto ids = ids_of(s, "FACE_(?:OUTER_)?BOUND");
          !ids.first.empty() && std::find(loops.begin(), loops.end(), ids.second) != loops.end())
        bounds.push_back(ids.first);
  std::vector<std::pair<std::regex, std::regex>> uses;  // a bound listed before another, or last
  for (const std::string& bound : bounds)
    uses.emplace_back(std::regex("#" + bound + "\\s*,\\s*(#)"), std::regex(",\\s*#" + bound + "\\s*\\)"));
  std::string text;
  for (std::string& s : statements) {
    if (s.find("ADVANCED_FACE") != std::string::npos)
      for (std::size_t k = 0; k < bounds.size(); ++k) {
        if (s.find("#" + bounds[k]) == std::string::npos) continue;
        s = std::regex_replace(s, uses[k].first, "$1");
        s = std::regex_replace(s, uses[k].second, ")");
      }
    text += s;
  }
  return text;
}

// Files whose wireframe holds composite curves. The reader joins each into
// one curve (two half circles make one circle edge), where Open CASCADE reads
// each segment as an edge of its own, with a vertex where two segments meet:
// one loose edge and one loose vertex more per segment past a curve's first.
// The evidence: the curves and segments the source holds, and that exactly
// those edges and vertices are missing from the written file's loose ones.
struct JoinedCompositeCurves {
  int curves;
  int segments;
  const char* reason;
};
const std::map<std::string, JoinedCompositeCurves> kJoinedCompositeCurves = {
    {"corpus/nist/nist_ftc_06_asme1_ap242-e1.stp", {8, 26, "8 composite curves of 26 segments: edges 522 against 504"}},
    {"corpus/nist/nist_ctc_04_asme1_ap242-e1.stp",
     {10, 52, "10 composite curves of 52 segments: edges 1235 against 1193"}},
};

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
  ScratchFolder folder;

  // What the written file is compared with: the source, or the source read
  // without the vertex loops that Open CASCADE cuts circles for.
  OcctShape reference = expected;
  if (const ApexLoopSplits* splits = Listed(kApexLoopSplits, GetParam())) {
    reference = ReadWithOpenCascade(folder.Write("without-vertex-loops.stp", WithoutVertexLoops(source)));
    ASSERT_TRUE(reference.read);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(expected.counts[k], reference.counts[k]) << k << ": " << splits->reason;
    EXPECT_EQ(expected.counts[3] - reference.counts[3], splits->count) << splits->reason;
    EXPECT_EQ(expected.counts[4] - reference.counts[4], splits->count) << splits->reason;
    EXPECT_TRUE(Near(reference.area, expected.area, 1e-9)) << reference.area << " against " << expected.area;
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(reference.box[k], expected.box[k], 1e-9 * std::fabs(expected.box[k]) + 1e-9) << k;
  }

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

  const DroppedOccurrences* dropped = Listed(kDroppedOccurrences, GetParam());
  PlacedSolids expected_solids;
  if (dropped != nullptr) {
    EXPECT_EQ(Occurrences(source, "=NEXT_ASSEMBLY_USAGE_OCCURRENCE("), dropped->usages) << dropped->reason;
    expected_solids = MeasurePlacedSolids(source);
    EXPECT_EQ(expected_solids.placed, dropped->placed_by_peer)
        << "Open CASCADE now places " << expected_solids.placed << " solids of " << source << " (" << dropped->reason
        << ")";
  }

  const JoinedCompositeCurves* joined = Listed(kJoinedCompositeCurves, GetParam());
  int joined_segments = 0;  // edges and vertices Open CASCADE reads more in the source
  if (joined != nullptr) {
    EXPECT_EQ(Occurrences(source, "COMPOSITE_CURVE("), joined->curves) << joined->reason;
    EXPECT_EQ(Occurrences(source, "COMPOSITE_CURVE_SEGMENT("), joined->segments) << joined->reason;
    joined_segments = joined->segments - joined->curves;
  }

  const ComplementedFace* complemented = Listed(kComplementedFaces, GetParam());
  const std::vector<FaceMeasures> source_faces =
      complemented != nullptr ? MeasureFaces(source) : std::vector<FaceMeasures>{};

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
    EXPECT_LE(written.faces_without_shell, reference.faces_without_shell);
    std::array<int, 5> expected_counts = reference.counts;
    expected_counts[1] += reference.faces_without_shell - written.faces_without_shell;
    if (joined != nullptr) {
      EXPECT_EQ(reference.loose_edges - written.loose_edges, joined_segments) << joined->reason;
      EXPECT_EQ(reference.loose_vertices - written.loose_vertices, joined_segments) << joined->reason;
      expected_counts[3] -= joined_segments;
      expected_counts[4] -= joined_segments;
    }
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
    } else if (dropped != nullptr) {
      const PlacedSolids written_solids = MeasurePlacedSolids(out1);
      EXPECT_EQ(written_solids.placed, dropped->usages);
      EXPECT_TRUE(Near(written_solids.distinct_volume, expected_solids.distinct_volume, tolerance))
          << written_solids.distinct_volume << " against " << expected_solids.distinct_volume;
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
      // Without the segments' vertices the faces of an open shell are
      // measured from another point: compare the faces alone.
      const double written_volume = joined != nullptr ? written.face_volume : written.volume;
      const double reference_volume = joined != nullptr ? reference.face_volume : reference.volume;
      EXPECT_TRUE(Near(written_volume, reference_volume, tolerance) || Near(written_volume, exact_volume, tolerance))
          << written_volume << " against " << reference_volume << " (exact " << exact_volume << ")";
      EXPECT_TRUE(Near(written.area, reference.area, tolerance) || Near(written.area, exact_area, tolerance))
          << written.area << " against " << reference.area << " (exact " << exact_area << ")";
    }
    const UnscaledReplica* replica = Listed(kUnscaledReplicas, GetParam());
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
    // The box of a source with a complemented face holds the whole surface;
    // that of one with dropped occurrences leaves them out, and Open CASCADE's
    // reading of an unscaled replica leaves its scale out.
    for (int k = 0; k < 6 && complemented == nullptr && dropped == nullptr && replica == nullptr; ++k) {
      EXPECT_NEAR(written.box[k], reference.box[k], 1e-6 * std::max(model_size, 1.0)) << k;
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
    EXPECT_EQ(drifted, 0u);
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
