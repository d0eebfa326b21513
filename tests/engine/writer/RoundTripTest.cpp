// STEP -> GAV -> STEP: STEP2gav makes the GAV file and gav2STEP writes it
// under each protocol, and Open CASCADE reads source and
// output alike. A second pass over the output must give the same file.
// Where a table below gives counts of the two, the source's comes first.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DataDrivenSuite.h"
#include "FacetMeasures.h"
#include "SourceText.h"
#include "ProgramRunner.h"
#include "WriterTestSupport.h"
#include "dravon/dravon.h"

namespace {

namespace fs = std::filesystem;
using namespace writer_test;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// Small corpus files from each source, read by CI: mostly solids, and the
// files of the tables below that hold none.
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
    "brlcad/vsp.stp",
    "brlcad/plate_mode_samples_creo.stp",
    "cax-if/trj5_k1-ct-203.stp",
    "stepcode/s1-c5-214/s1-c5-214.stp",
    "cax-if/xr1-db/trj4_xr1-db-214.stp",
    "cax-if/trj4_xr1-pe-214.stp",
    "brlcad/ap242_tessellated.stp",
    "nist/nist_ftc_08_asme1_ap242-e1-tg.stp",
    "brlcad/ap203e2_mapped_assembly.stp",
    "brlcad/ap242_pmi.stp",
    "brlcad/ap214_style_layer.stp",
};

// The entry a table of files keeps for the input, or null.
template <typename Entry>
const Entry* Listed(const std::map<std::string, Entry>& table, const std::string& input) {
  const auto found = table.find(input);
  return found != table.end() ? &found->second : nullptr;
}

// Files whose faces Open CASCADE integrates wrongly, and the evidence: its
// integrated area of a face against its own mesh of it, in the source or in
// the written file. Their areas and volumes are compared face by face, the
// faces on surfaces of linear extrusion by their meshes.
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
    // The same part (inches): its elliptic band, 0.5 by 0.225 inch and 0.1
    // inch high, is 152.280 mm2 by its perimeter times its height.
    {"corpus-extra/occt/trj4_k1_top-md-203.stp",
     "surfaces of linear extrusion: the elliptic band #1064 of meshed area 152.279 (152.280 from its ellipse) "
     "integrates to 154.613, and the band #911 of meshed area 286.544 to 287.243; written as b-splines they "
     "integrate to 152.280 and 286.539"},
    // Its other renderings: the two half cylinders of linear extrusion of
    // trj4_k1_top-tc, written as b-spline surfaces.
    {"corpus-extra/occt/trj4_k1_top-pe-214.stp",
     "surfaces of linear extrusion: two half cylinders of meshed area 76.1360 integrate to 76.4228, written as "
     "b-splines they integrate to 76.1365"},
    {"corpus-extra/occt/trj6_k1-pe-214.stp",
     "surfaces of linear extrusion: two half cylinders of meshed area 76.1360 integrate to 76.4228, written as "
     "b-splines they integrate to 76.1365"},
    {"corpus-extra/occt/trj7_k1-pe-214.stp",
     "surfaces of linear extrusion: two half cylinders of meshed area 76.1360 integrate to 76.4228, written as "
     "b-splines they integrate to 76.1365"},
    {"corpus-extra/occt/trj8_k1-pe-214.stp",
     "surfaces of linear extrusion: two half cylinders of meshed area 76.1360 integrate to 76.3776, written as "
     "b-splines they integrate to 76.1382"},
    {"corpus-extra/occt/trj5_k1-pe-203.stp",
     "b-spline surfaces and surfaces of linear extrusion: the source's b-spline band #2866 of meshed area 255.824 "
     "integrates to 255.934, and #5115 of meshed area 286.530, written as an extrusion, to 287.303"},
    {"corpus-extra/occt/trj8_k1-md-214.stp",
     "surfaces of linear extrusion: the elliptic band #828 of meshed area 152.279 (152.280 from its ellipse) "
     "integrates to 154.613, and the band #755 of meshed area 289.623 to 290.480; written as b-splines they "
     "integrate to 152.280 and 289.623"},
    {"corpus-extra/occt/trj4_k1_geo-md-203.stp",
     "b-spline surfaces read as surfaces of linear extrusion: the band #18 of meshed area 152.279 (152.280 from its "
     "ellipse) integrates to 148.268 once written, and the larger half of #1923 of meshed area 221.089 to 219.653"},
    {"corpus-extra/occt/trj6_k1-md-214.stp",
     "surfaces of linear extrusion: the elliptic band #1064 of meshed area 982.438 integrates to 997.504, and the "
     "band #911 of meshed area 1848.661 to 1853.174; written as b-splines they integrate to 982.450 and 1848.638"},
    // The same part from other systems. The reader promotes b-spline faces
    // that are extrusions to extrusions, which Open CASCADE then integrates
    // wrongly in the written file too.
    {"corpus-extra/occt/trj4_k1_top-ec-214.stp",
     "surfaces of linear extrusion: an elliptic band of meshed area 0.235942 integrates to 0.239649 in the source, "
     "and a face of meshed area 0.342819 to 0.341088 in the written file"},
    {"corpus-extra/occt/trj6_k1-ec-214.stp",
     "surfaces of linear extrusion: an elliptic band of meshed area 0.235942 integrates to 0.239649 in the source, "
     "and a face of meshed area 0.342819 to 0.341088 in the written file"},
    {"corpus-extra/occt/trj5_k1-sh-203.stp",
     "surfaces of linear extrusion: a b-spline elliptic band of meshed area 0.235942, written as an extrusion, "
     "integrates to 0.248310"},
    {"corpus-extra/occt/trj4_k1_top-ug-214.stp",
     "surfaces of linear extrusion: a face of meshed area 152.2776 integrates to 154.6134 in the source, and one of "
     "meshed area 286.5584 to 268.3888 in the written file"},
    {"corpus-extra/occt/trj5_k1-ug-214.stp",
     "surfaces of linear extrusion: a face of meshed area 152.2776 integrates to 154.6134 in the source, and one of "
     "meshed area 286.5584 to 268.3888 in the written file"},
    {"corpus-extra/occt/trj6_k1-ug-214.stp",
     "surfaces of linear extrusion: a face of meshed area 152.2776 integrates to 154.6134 in the source, and one of "
     "meshed area 286.5590 to 268.3888 in the written file"},
    {"corpus-extra/occt/trj7_k1-ug-214.stp",
     "surfaces of linear extrusion: a face of meshed area 152.2776 integrates to 154.6134 in the source, and one of "
     "meshed area 286.5590 to 268.3888 in the written file"},
    {"corpus-extra/occt/trj4_k1_geo-tu-214.stp",
     "surfaces of linear extrusion: two b-spline faces of meshed area 152.2814 and 286.5452, written as extrusions, "
     "integrate to 148.2677 and 295.2980"},
    {"corpus-extra/occt/trj5_k1-id-214.stp",
     "surfaces of linear extrusion: b-spline faces of meshed area 152.2758 and 221.2071, written as extrusions, "
     "integrate to 160.2021 and 220.1113"},
    {"corpus-extra/occt/trj7_k1-id-214.stp",
     "surfaces of linear extrusion: b-spline faces of meshed area 152.2758 and 221.2071, written as extrusions, "
     "integrate to 160.2021 and 220.1113"},
};

// Files of a single open face that Open CASCADE integrates off the area its
// loops enclose on its cone, computed from the face's text alone (its meshes
// of the source give either value by their angular deflection). The written
// file is compared with that area; an open face's volume is the same
// integration as its area, so it is not compared.
struct MisintegratedFace {
  long face;
  const char* reason;
};
const std::map<std::string, MisintegratedFace> kMisintegratedFaces = {
    {"corpus-extra/occt/bug24983_111FACE.stp",
     {811,
      "the conical face #811 (semi-angle 1 degree, b-spline, ellipse and circle edges, two slits) encloses "
      "18.918537 mm2; Open CASCADE integrates the source to 18.905556 and the written file to 18.918537"}},
};

// Of those, files whose faces on b-spline surfaces Open CASCADE integrates
// wrongly too (the reader promotes some of them to extrusions): those faces
// are measured by their meshes as well.
const std::set<std::string> kMisintegratedBSplines = {"corpus-extra/occt/trj5_k1-pe-203.stp"};

const char* MisintegratedReason(const std::string& input) {
  const auto found = kMisintegrated.find(input);
  return found != kMisintegrated.end() ? found->second : nullptr;
}

// Files where Open CASCADE reads one face of the source as the other side of
// its loop on a closed surface, the area of that whole surface (mm2), the
// face (its file, beside the source, and instance) and the evidence: the
// face read from the source and from the written file make up the whole
// surface, and the area its loops enclose on its side, computed from the
// face's text alone, is the written file's.
struct ComplementedFace {
  double surface_area;
  const char* face_file;
  long face;
  const char* reason;
};
const std::map<std::string, ComplementedFace> kComplementedFaces = {
    {"corpus/stepcode/s1-c5-214/HEAD_BACK.stp",
     {4 * M_PI * 60 * 60, "HEAD_BACK.stp", 314,
      "the spherical face #314 on the -y side of the sphere of radius 60 is read as the rest of the sphere: "
      "34450.18 where its loops enclose 10788.76, as the written file and its mirror twin #243 on the +y side give"}},
    // The assemblies that place that part, read from its file.
    {"corpus/stepcode/s1-c5-214/HEAD.stp",
     {4 * M_PI * 60 * 60, "HEAD_BACK.stp", 314,
      "HEAD_BACK.stp's spherical face #314 on the -y side of the sphere of radius 60 is read as the rest of the "
      "sphere: 34450.18 where its loops enclose 10788.76, as the written file gives"}},
    {"corpus/stepcode/s1-c5-214/s1-c5-214.stp",
     {4 * M_PI * 60 * 60, "HEAD_BACK.stp", 314,
      "HEAD_BACK.stp's spherical face #314 on the -y side of the sphere of radius 60, placed through HEAD.stp, is "
      "read as the rest of the sphere: 34450.18 where its loops enclose 10788.76, as the written file gives"}},
};

// Files whose written surfaces of linear extrusion Open CASCADE cannot heal:
// a face on the extrusion of a closed b-spline, bounded by two closed edges
// and no seam. Its healing adds the missing seam a period (2 pi) past the
// curve's parameter range, as if the curve were periodic, and the trimmed
// surface it makes of that range fails: the face and the faces healed after
// it are left without curves on their surfaces, and the shape is invalid.
// The evidence: the same model written with its extrusions as b-spline
// surfaces (-S127) reads whole and measures as the source does, and the
// face's area is the one its ellipse gives, computed from the source's text.
struct UnhealedExtrusions {
  int extrusions;  // in the written file
  long face;       // the source's band
  const char* reason;
};
const std::map<std::string, UnhealedExtrusions> kUnhealedExtrusions = {
    {"corpus-extra/occt/trj8_k1-md-214.stp",
     {2, 828,
      "the band #828 on the extrusion of an ellipse of 0.5 by 0.225 inch, 0.1 inch high between two closed "
      "elliptic edges: 152.280 mm2 by its perimeter times its height, 152.280 written as a b-spline surface"}},
};

// Files of curve-bounded surfaces (no topology between their boundaries'
// segments) where Open CASCADE joins in the source what it keeps apart in
// the written file, or the other way round: vertex pairs of one face less
// than 1e-6 mm apart (one vertex more each), and edges two faces share (one
// edge less each), in each file's reading.
struct Joins {
  int source_vertex_pairs;
  int written_vertex_pairs;
  int source_shared_edges;
  int written_shared_edges;
  const char* reason;
};
const std::map<std::string, Joins> kJoins = {
    {"corpus-extra/occt/trj3_s1-al-214.stp",
     {2, 0, 203, 203,
      "the boundaries of the curve-bounded surfaces #52 and #53 close at (200, -50, 0), where the source's reading "
      "keeps two vertices each, one pair per face"}},
    {"corpus-extra/occt/trj4_k1_geo-md-203.stp",
     {6, 2, 1, 0,
      "the tori #1405 and #1512 are each bounded by two closed circles and two seams between them, whose ends "
      "meet at 2 points: the source's reading keeps 4 vertices there, 2 pairs more per torus; the two halves of "
      "the band #1923 each "
      "hold a segment on their common line (#1947 and #2011's curves): one edge of the two faces in the "
      "source's reading, one each in the written file's"}},
};

// Files whose occurrences Open CASCADE places only in part, and the evidence:
// the usages the source holds against the solids it places for them. The
// written file must place every usage where the source's text places it
// (computed from the text alone); its distinct solids are compared instead of
// sums over placements.
struct DroppedOccurrences {
  int usages;
  int placed_by_peer;
  const char* reason;
};
const std::map<std::string, DroppedOccurrences> kDroppedOccurrences = {
    {"corpus/cax-if/trj4_s1-ai-214.stp",
     {11, 8,
      "each of the root's 11 usages has a placement of its own (their relationships name the parent's "
      "representation first and the child's item first in the transformation); the second occurrences of "
      "tail_turbine, foot back and foot_front are not placed"}},
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Occurrences(const std::string& path, const std::string& entity) {
  const std::string text = FileText(path);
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
    {"corpus-extra/occt/bug27453_165-174_piattello.stp",
     {7, "7 of 13 drill-point apex loops: edges 894 against 887, vertices 595 against 588"}},
};

// The file's statements, each up to its ';' (none inside a string), and the
// rest after the last.
std::vector<std::string> Statements(const std::string& path) {
  const std::string file = FileText(path);
  std::vector<std::string> statements;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t k = 0; k < file.size(); ++k) {
    if (file[k] == '\'') quoted = !quoted;
    if (file[k] != ';' || quoted) continue;
    statements.push_back(file.substr(start, k + 1 - start));
    start = k + 1;
  }
  statements.push_back(file.substr(start));
  return statements;
}

// The file with every bound over a VERTEX_LOOP taken out of its faces.
std::string WithoutVertexLoops(const std::string& path) {
  std::vector<std::string> statements = Statements(path);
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

// Files with faces on a cone whose loops run through its apex, bounded in the
// source by a CURVE_BOUNDED_SURFACE. Open CASCADE reads those without the
// degenerated edge at the apex that closes the loop in the cone's parameters,
// which it adds when it reads the same face as an advanced face (as the
// writer writes it): one edge more per face. Its reference point for the
// volume of open shells, the mean of the vertices it meets, then counts the
// apex twice more per face, so volumes are compared from a fixed point. The
// evidence: the source's faces have no degenerated edge and their meshes are
// off the exact area their integration gives, where the written faces mesh
// to it.
struct UnclosedApexLoops {
  int faces;
  double face_area;  // mm2, exact, of each face
  const char* reason;
};

// The lateral area of half a cone of the height and semi-angle (mm2).
double HalfConeArea(double height_mm, double semi_angle_deg) {
  const double angle = semi_angle_deg * M_PI / 180.0;
  const double radius = height_mm * std::tan(angle), slant = height_mm / std::cos(angle);
  return M_PI * radius * slant / 2.0;
}

const std::map<std::string, UnclosedApexLoops> kUnclosedApexLoops = {
    {"corpus/brlcad/plate_mode_samples_creo.stp",
     {2, HalfConeArea(20000.0, 30.0),
      "two half cones of height 20000 mm and semi-angle 30 degrees: edges 86 against 88; the source's "
      "meshes 0.3% above their area"}},
};

// Files whose wireframe holds composite curves. The reader joins each into
// one curve (two half circles make one circle edge), where Open CASCADE reads
// each segment as an edge of its own, with a vertex where two segments meet:
// one loose edge and one loose vertex more per segment past a curve's first.
// The evidence: the curves and segments the source holds, and that exactly
// those edges and vertices are missing from the written file's loose ones.
// Where two segments meet a few 1e-7 apart, Open CASCADE keeps a vertex on
// each side, in either file: split_joints counts how many more such pairs the
// source has than the written file.
struct JoinedCompositeCurves {
  int curves;
  int segments;
  const char* reason;
  int split_joints = 0;
};
const std::map<std::string, JoinedCompositeCurves> kJoinedCompositeCurves = {
    {"corpus/nist/nist_ftc_06_asme1_ap242-e1.stp", {8, 26, "8 composite curves of 26 segments: edges 522 against 504"}},
    {"corpus/nist/nist_ctc_04_asme1_ap242-e1.stp",
     {10, 52, "10 composite curves of 52 segments: edges 1235 against 1193"}},
    {"corpus/cax-if/trj6_c1-pe-214.stp", {3, 6, "3 composite curves of 6 segments: edges 22 against 19"}},
    // Open CASCADE keeps two vertices at two joints of the source's triangles:
    // a gap of 9.4e-7 mm between two segments, and one of 1.7e-10 where the
    // last segment returns to the first. The written triangles end where the
    // source's last lines do, one of them 1.3e-7 from its start.
    {"corpus/nist/nist_stc_07_asme1_ap242-e3.stp",
     {34, 38, "34 composite curves of 38 segments: edges 894 against 890, vertices 602 against 597", 1}},
    {"corpus/nist/nist_ftc_07_asme1_ap242-e2.stp", {1, 3, "1 composite curve of 3 segments: edges 894 against 892"}},
    // Compared with the source read with its lines bounded (kUnboundedLines).
    {"corpus-extra/occt/OCC22459-TEST2.stp",
     {5, 17, "5 composite curves of 17 segments: edges 53 against 41, vertices 60 against 48"}},
};

// Curves placed straight in the representation of a shape aspect (a part of
// the product's shape, linked through its property definition), which Open
// CASCADE does not read: the written file holds them as loose edges, with
// their vertices. The loose vertices move the point Open CASCADE measures an
// open shell's volume from, so the faces are compared alone. The source text
// names the curves' representations as those of a shape aspect.
struct ShapeAspectCurves {
  const char* representations;  // the text of a shape definition's link, e.g. "SHAPE_ASPECT('MBD_A_GEOM'"
  int edges;
  int vertices;
  const char* reason;
};
const std::map<std::string, ShapeAspectCurves> kShapeAspectCurves = {
    {"corpus/nist/nist_stc_08_asme1_ap242-e3.stp",
     {"SHAPE_ASPECT('MBD_A_GEOM','CATIA Geometric Set'", 5, 9,
      "composite curves #1635 (two circles, read as their four arcs) and #1636 (a rectangle) in the representations "
      "of shape aspects MBD_A_GEOM and MBD_B: edges 862 against 857, vertices 726 against 717"}},
};

// Files whose length uncertainty is coarser than the most the reader keeps,
// which the writer states. Open CASCADE fits its curves on faces to the
// file's value: near a sphere's pole, where a small step in space is a large
// one in longitude, a b-spline edge's curve on the face ends on another
// meridian than the edge does, and a degenerated edge along the parallel
// closes the gap to the vertex (one edge more per such face); faces bounded
// by such curves measure otherwise. Read at the written file's uncertainty,
// the source gives the written file's edges and faces. The written file is
// compared with that reading, once the test has shown that the coarse one
// holds exactly those edges more, each running further than a point.
constexpr double kWrittenUncertaintyMm = 0.01;  // the reader's largest accepted file uncertainty
struct CoarseUncertainty {
  double unit_mm;         // the file's length unit
  int degenerated_edges;  // edges Open CASCADE adds at the file's uncertainty
  int changed_faces;      // faces whose area it changes
  const char* reason;
};
const std::map<std::string, CoarseUncertainty> kCoarseUncertainties = {
    {"corpus/nist/nist_ftc_07_asme1_ap242-e2.stp",
     {25.4, 15, 22,
      "uncertainty 0.005 inch (0.127 mm), to which Open CASCADE fits its curves on faces: 15 spherical corner "
      "faces get a degenerated edge that runs 0.033 to 0.057 mm from its vertex near their pole, and 22 faces "
      "measure otherwise (1.6833 against 1.7904): edges 909 against 894 read at 0.01 mm"}},
};

const std::regex kLengthUncertainty("UNCERTAINTY_MEASURE_WITH_UNIT\\s*\\(\\s*LENGTH_MEASURE\\s*\\(\\s*([-+0-9.eE]+)");

// The length uncertainties a file states, in its own units.
std::vector<double> LengthUncertainties(const std::string& text) {
  std::vector<double> values;
  for (std::sregex_iterator i(text.begin(), text.end(), kLengthUncertainty), end; i != end; ++i)
    values.push_back(std::stod((*i)[1].str()));
  return values;
}

// The file with every length uncertainty it states set to the value.
std::string WithLengthUncertainty(const std::string& text, double value) {
  std::ostringstream written;
  written.precision(17);
  written << std::uppercase;  // an exponent's E
  std::sregex_iterator i(text.begin(), text.end(), kLengthUncertainty), end;
  std::size_t copied = 0;
  for (; i != end; ++i) {
    written << text.substr(copied, i->position(1) - copied) << value;
    copied = i->position(1) + i->length(1);
  }
  written << text.substr(copied);
  return written.str();
}

int SpansLongerThan(const std::vector<double>& spans, double length_mm) {
  return static_cast<int>(std::count_if(spans.begin(), spans.end(), [&](double span) { return span > length_mm; }));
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

// Files with a surface model of several open shells. The reader makes each
// shell a volume and the writer each volume a model of its own, all in one
// representation: the GAV model keeps nothing of the shells' common model.
// The written models share the edge curves and vertex points of the source,
// but Open CASCADE makes each model's edges and vertices anew. The evidence:
// the written file holds as many distinct edge curves and vertex points as
// the source's model, and Open CASCADE's extra edges and vertices are exactly
// those the models count more than once.
struct SplitSurfaceModel {
  int shells;
  const char* reason;
};
const std::map<std::string, SplitSurfaceModel> kSplitSurfaceModels = {
    // Its 165 edges in the source: 147 edge curves, 2 degenerate edges Open
    // CASCADE adds at the poles of two spherical faces, and 16 wireframe edges.
    {"corpus/cax-if/trj5_k1-ct-203.stp",
     {58,
      "58 open shells share 147 edge curves and 95 vertex points, which the 58 written models count 294 and 294 "
      "times: edges 165 against 312, vertices 111 against 326 (16 more from the wireframe)"}},
    {"corpus-extra/occt/trj5_k1-ct-214.stp",
     {58,
      "58 open shells share 147 edge curves and 95 vertex points, which the 58 written models count 294 and 294 "
      "times: edges 165 against 312, vertices 111 against 326 (16 more from the wireframe)"}},
};

// Files whose wireframe is connected edge sets sharing their vertices. The
// writer writes free edges as trimmed curves of a geometric curve set, which
// holds no topology: Open CASCADE gives each curve two vertices of its own.
struct SharedWireVertices {
  int edges;
  int vertices;  // in the source
  const char* reason;
};
const std::map<std::string, SharedWireVertices> kSharedWireVertices = {
    {"corpus/cax-if/trj5_k1-ct-203.stp",
     {16, 16, "four closed squares of 4 edges: 32 loose vertices in the written file against 16"}},
    {"corpus-extra/occt/trj5_k1-ct-214.stp",
     {16, 16, "four closed squares of 4 edges: 32 loose vertices in the written file against 16"}},
};

// The instances of a type that each instance of another reaches through its
// references, directly or not: distinct over the file, and summed over the
// items, each counting its own.
struct ReachedInstances {
  int items = 0;
  int distinct = 0;
  int summed = 0;
};
ReachedInstances Reached(const std::string& path, const std::string& item_type, const std::string& type) {
  struct Instance {
    std::string type;
    std::vector<long> references;
  };
  std::map<long, Instance> instances;
  const std::regex head("^\\s*#(\\d+)\\s*=\\s*([A-Z_0-9]*)");
  for (const std::string& statement : Statements(path)) {
    std::smatch match;
    if (!std::regex_search(statement, match, head)) continue;
    Instance& instance = instances[std::stol(match[1].str())];
    instance.type = match[2].str();
    bool quoted = false;  // a name may hold '#'
    for (std::size_t k = match.length(0); k < statement.size(); ++k) {
      if (statement[k] == '\'') quoted = !quoted;
      if (quoted || statement[k] != '#') continue;
      std::size_t end = k + 1;
      while (end < statement.size() && std::isdigit(static_cast<unsigned char>(statement[end]))) ++end;
      if (end > k + 1) instance.references.push_back(std::stol(statement.substr(k + 1, end - k - 1)));
    }
  }
  ReachedInstances result;
  std::set<long> distinct;
  for (const auto& [id, item] : instances) {
    if (item.type != item_type) continue;
    ++result.items;
    std::set<long> seen{id};
    std::vector<long> pending{id};
    while (!pending.empty()) {
      const auto found = instances.find(pending.back());
      pending.pop_back();
      if (found == instances.end()) continue;
      if (found->second.type == type) {
        ++result.summed;
        distinct.insert(found->first);
      }
      for (long next : found->second.references)
        if (seen.insert(next).second) pending.push_back(next);
    }
  }
  result.distinct = static_cast<int>(distinct.size());
  return result;
}

// The STEP files a file's documents name, each once: as the document file's
// id or as its external source.
std::vector<std::string> ReferencedFiles(const std::string& path) {
  const std::regex file_name("'([^']+\\.(?:stp|STP|step|STEP))'");
  std::set<std::string> names;
  for (const std::string& statement : Statements(path)) {
    if (statement.find("DOCUMENT_FILE") == std::string::npos && statement.find("EXTERNAL_SOURCE") == std::string::npos)
      continue;
    for (std::sregex_iterator i(statement.begin(), statement.end(), file_name), end; i != end; ++i)
      names.insert((*i)[1].str());
  }
  return {names.begin(), names.end()};
}

// Files that name part files absent from the corpus. The reader warns naming
// each and keeps the parts, placed, with empty shapes; Open CASCADE's
// document reader reads the same assemblies holding no shape. The written
// file is compared by the parts its document reader places.
struct DanglingReferences {
  int missing_files;
  int placed_parts;
  const char* reason;
};
const std::map<std::string, DanglingReferences> kDanglingReferences = {
    {"corpus/cax-if/trj4_xr1-pe-214.stp",
     {5, 18, "its documents name 5 part files, none in the corpus: 18 parts placed in the assemblies, no shape"}},
    {"corpus-extra/occt/trj4_xr1-id-214.stp",
     {5, 18,
      "its external sources name 5 part files, none in the corpus: 18 parts placed in the assemblies, no shape"}},
};

// Where two lists of placed parts differ, whatever their order: empty when
// they hold the same names at the same places.
std::string PlacedPartsDifference(std::vector<PlacedPart> ours, std::vector<PlacedPart> peer) {
  constexpr double kTolerance = 1e-6;  // mm, and of the rotations' unit vectors
  const auto key = [](const PlacedPart& part) {
    std::vector<long long> grid;  // the translation on a grid well above rounding noise
    for (int k : {3, 7, 11}) grid.push_back(std::llround(part.placement[k] / kTolerance));
    return std::make_pair(part.name, grid);
  };
  const auto before = [&](const PlacedPart& a, const PlacedPart& b) { return key(a) < key(b); };
  std::sort(ours.begin(), ours.end(), before);
  std::sort(peer.begin(), peer.end(), before);
  if (ours.size() != peer.size()) return std::to_string(ours.size()) + " parts against " + std::to_string(peer.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    bool same = ours[i].name == peer[i].name;
    for (int k = 0; k < 12; ++k) same = same && std::fabs(ours[i].placement[k] - peer[i].placement[k]) <= kTolerance;
    if (same) continue;
    std::ostringstream text;
    const auto describe = [&](const PlacedPart& part) {
      text << part.name << " at (" << part.placement[3] << ", " << part.placement[7] << ", " << part.placement[11]
           << ")";
    };
    describe(ours[i]);
    text << " against ";
    describe(peer[i]);
    return text.str();
  }
  return {};
}

// How many shape representations a file has and the types of their items.
struct ShapeRepresentationItems {
  int representations = 0;
  std::map<std::string, int> items;
};
ShapeRepresentationItems ItemsOfShapeRepresentations(const std::string& path) {
  const std::vector<std::string> statements = Statements(path);
  const std::regex head("^\\s*#(\\d+)\\s*=\\s*([A-Z_0-9]+)\\s*\\(");
  const std::regex representation(
      "^\\s*#\\d+\\s*=\\s*[A-Z_]*SHAPE_REPRESENTATION\\s*\\(\\s*'[^']*'\\s*,\\s*\\(([^)]*)\\)");
  std::map<std::string, std::string> types;  // by instance number
  for (const std::string& statement : statements) {
    std::smatch match;
    if (std::regex_search(statement, match, head)) types[match[1].str()] = match[2].str();
  }
  ShapeRepresentationItems result;
  const std::regex reference("#(\\d+)");
  for (const std::string& statement : statements) {
    std::smatch match;
    if (!std::regex_search(statement, match, representation)) continue;
    ++result.representations;
    const std::string items = match[1].str();
    for (std::sregex_iterator i(items.begin(), items.end(), reference), end; i != end; ++i) {
      const auto found = types.find((*i)[1].str());
      ++result.items[found != types.end() ? found->second : "(complex)"];
    }
  }
  return result;
}

// Files with faces whose surface reaches past their edges inside the face,
// which Open CASCADE bounds now by the surface, now by the edges alone. The
// evidence: the faces sampled over their trimmed domains reach as far in both
// files; on one side Open CASCADE's box of the source is the faces' and that
// of the written file the edges'; on a twin side its box of the source is the
// edges' already.
struct EdgeBoundedFace {
  int side;              // box index: minimum x, y, z, then maximum x, y, z
  int twin_side;         // where the source's box is the edges' too
  double past_edges_mm;  // how far the faces reach past the edges on both sides
  const char* reason;
};
const std::map<std::string, EdgeBoundedFace> kEdgeBoundedFaces = {
    {"corpus/stepcode/s1-c5-214/MAINBODY_FRONT.stp",
     {1, 4, 0.0010,
      "a b-spline face and its mirror twin reach y -73.0010 and 73.0010 along the circles of radius 73 that "
      "bound them (0.0062 mm off their surfaces); Open CASCADE bounds the source's twin by its edges (73.0000) "
      "and, with the face's two b-spline sides written as circles (1.3e-4 mm from the source's b-splines), the face "
      "too: -73.0000"}},
};

// Files whose solids Open CASCADE reads more than once for one product: a
// SHAPE_DEFINITION_REPRESENTATION naming the same representation again, and
// a SHAPE_REPRESENTATION_RELATIONSHIP without a transformation between two
// representations of the same items, each add a copy of the solids. The
// evidence, from the text: the repeated definitions and the related
// representations of equal items; against Open CASCADE's copies of each
// solid, the written file holds one per product definition with a shape.
struct RepeatedShape {
  int solids;                // distinct
  int repeated_definitions;  // definitions naming a representation a second time
  int related_copies;        // relationships without transformation between representations of equal items
  int peer_copies;           // of each solid, in Open CASCADE's reading of the source
  int products;              // product definitions whose shape holds the solids
  const char* reason;
};
const std::map<std::string, RepeatedShape> kRepeatedShapes = {
    {"corpus-extra/occt/trj9_ap209-mp.stp",
     {4, 1, 1, 6, 2,
      "the design PRT0001 names #462 twice (#18026, #18027) and the analysis names #463, whose 4 solids are #462's; "
      "#18030 relates #463 to #462: Open CASCADE reads 2 x 2 copies for the design and 2 for the analysis, 6 of each "
      "solid (volume 1536000008543 against 512000002848 for one copy per product)"}},
};

// Counts, from the text, SHAPE_DEFINITION_REPRESENTATIONs that repeat a pair
// of definition and representation, and SHAPE_REPRESENTATION_RELATIONSHIPs
// (without a transformation) between representations listing the same items.
std::pair<int, int> RepeatedShapeStatements(const std::string& path) {
  const std::regex definition("^\\s*#\\d+\\s*=\\s*SHAPE_DEFINITION_REPRESENTATION\\s*\\(\\s*#(\\d+)\\s*,\\s*#(\\d+)");
  const std::regex relationship(
      "^\\s*#\\d+\\s*=\\s*SHAPE_REPRESENTATION_RELATIONSHIP\\s*\\([^#]*#(\\d+)\\s*,\\s*#(\\d+)\\s*\\)");
  const std::regex representation("^\\s*#(\\d+)\\s*=\\s*[A-Z_]*REPRESENTATION\\s*\\(\\s*'[^']*'\\s*,\\s*\\(([^)]*)\\)");
  std::set<std::pair<std::string, std::string>> pairs;
  std::map<std::string, std::set<std::string>> items;
  std::vector<std::pair<std::string, std::string>> related;
  int repeated = 0;
  for (const std::string& statement : Statements(path)) {
    std::smatch match;
    if (std::regex_search(statement, match, definition)) {
      repeated += !pairs.insert({match[1].str(), match[2].str()}).second;
    } else if (std::regex_search(statement, match, relationship)) {
      related.emplace_back(match[1].str(), match[2].str());
    } else if (std::regex_search(statement, match, representation)) {
      std::string list = match[2].str();
      list.erase(std::remove_if(list.begin(), list.end(), ::isspace), list.end());
      std::set<std::string>& held = items[match[1].str()];
      std::stringstream each(list);
      for (std::string item; std::getline(each, item, ',');) held.insert(item);
    }
  }
  int copies = 0;
  for (const auto& [a, b] : related) copies += items.count(a) != 0 && !items[a].empty() && items[a] == items[b];
  return {repeated, copies};
}

// Files where Open CASCADE closes loops of the source's faces with
// degenerated edges where the text has no edge, one edge more per face: at a
// side of a b-spline surface collapsed into a point, which the reader takes
// for a plane that needs none, or across a gap of a few 1e-7 mm between two
// edges' curves on the face. Its volume of open shells is measured from the
// mean of the vertices it meets, which such an edge weights, so volumes are
// compared from a fixed point. The evidence: the source's degenerated edges
// run no further than 1e-6 mm from their vertex, and the edges that are not
// degenerated are the source's edge curves and curve segments in both files.
// Edges the text holds no instance of count too: the bounds and seam of a
// whole bounded surface of a geometric set, less the composite curve segments
// along a collapsed side, which both readers read as degenerated edges. Where
// edges' curves end off their vertex (within the file's uncertainty), Open
// CASCADE closes the gap on the face with a degenerated edge as long.
struct AddedDegeneratedEdges {
  int faces;
  int surface_bounds;
  int collapsed_segments;
  int across_gaps;
  double gap_mm;
  const char* reason;
};
const std::map<std::string, AddedDegeneratedEdges> kAddedDegeneratedEdges = {
    {"corpus-extra/occt/trj1_t4m-ac.stp",
     {1, 0, 0, 0, 0.0,
      "the quarter disc #562 of radius 500 on a b-spline surface whose first row of poles is one point: edges 50 "
      "against 49, each of the 48 composite curve segments an edge in both"}},
    {"corpus-extra/occt/bm2_ec_t4-A.stp",
     {1, 0, 0, 0, 0.0,
      "the quarter disc of radius 500 at z 0 on a b-spline surface with a row of poles at one point: edges 50 "
      "against 49, each of the 49 edge curves an edge in both"}},
    {"corpus-extra/occt/trj3_s1-tc-214.stp",
     {2, 0, 0, 0, 0.0,
      "faces #2177 and #2193 on a surface of revolution of a line parallel to its axis, which has no pole, each get "
      "a degenerated edge running 5.2e-7 mm from its vertex: edges 332 against 330, each of the 314 edge curves "
      "an edge in both"}},
    {"corpus-extra/occt/trj3_s1-al-214.stp",
     {18, 6, 2, 4, 0.945,
      "14 faces on b-spline surfaces with a side collapsed into a point, triangles such as #1253 (loop #1163), and "
      "4 where the curves of edges #669 to #672 end 0.945 mm off their vertices (#504 to #507): edges 255 against "
      "237; besides the 223 edge curves and 8 segments, the free surfaces #1425 and #1518, closed in u, are "
      "bounded by two circles and a seam each, and one segment of each of the curve-bounded surfaces #52 and #53 "
      "lies along a collapsed side"}},
};

// Files with edges from a vertex back to it on curves that do not close:
// their writer merged each curve's far end, a corner where other edges end
// too, into the vertex within its own uncertainty. The reader runs the whole
// curve and gives the far end a vertex of its own at its finer tolerance
// (0.01 mm), one vertex more per such edge; Open CASCADE keeps the file's
// vertex, widened to the gap. The evidence: those edges and their gaps, from
// the text; the faces beside them are compared by their loops
// (kFacesMeasuredByTheirLoops).
struct MergedFarEnds {
  int edges;
  double gap_mm;
  const char* reason;
};
const std::map<std::string, MergedFarEnds> kMergedFarEnds = {
    {"corpus-extra/occt/trj3_s1-al-214.stp",
     {4, 1.0001,
      "edges #768, #770, #826 and #828 start and end at one vertex (#574, #575, #614, #615) on curves whose ends "
      "lie 1.0001 mm apart, the file's uncertainty being 1 mm; at #770's far end edges #771, #778 and #784 end "
      "too: vertices 163 against 161, with 2 more in Open CASCADE's reading where the curve-bounded surfaces' "
      "boundaries close (kJoins)"}},
};

// Files whose faces Open CASCADE reads off the area their loops enclose,
// computed from the text alone for faces whose loops are flat: each face's
// area is one of the written file's faces and none of the source's reading.
struct FacesMeasuredByTheirLoops {
  std::vector<long> faces;
  const char* reason;
};
const std::map<std::string, FacesMeasuredByTheirLoops> kFacesMeasuredByTheirLoops = {
    {"corpus-extra/occt/trj3_s1-al-214.stp",
     {{1344, 1347, 1350, 1364, 1367, 1370, 1311, 1312, 1317, 1318, 1323, 1324, 1329, 1330},
      "#1344 and #1347 (and their mirrors #1364 and #1367) beside edges whose far ends the file merged "
      "(kMergedFarEnds), 71.9903 mm2 each from their loops, read as 70.7805 and 72.4335, and #1350 (#1370), "
      "8.0098 read as 8.0146; the 8 faces from #1311 to #1330, each bounded by one open edge (invalid in both "
      "readings), enclose 1.0236 or 1.0237 with its chord, read as 0.0109"}},
};

// Files with LINEs left untrimmed where only bounded curves belong: segments
// of composite curves, items of a geometrically bounded wireframe. Open
// CASCADE reads each as an edge without end and its box of the model is
// infinite; the reader takes a line from its point as far as its vector
// reaches. The evidence: those edges and the box, and Open CASCADE's reading
// of the source with each line so trimmed, which the written file is
// compared with.
struct UnboundedLines {
  int lines;
  const char* reason;
};
const std::map<std::string, UnboundedLines> kUnboundedLines = {
    {"corpus-extra/occt/OCC22459-TEST2.stp",
     {6,
      "5 LINEs as composite curve segments and #20 in the curve set #46 of a geometrically bounded wireframe: 6 "
      "edges without end, the box infinite along x and z; with the lines trimmed, vertices 60 against 54"}},
};

// The file with each LINE trimmed from its point to its point plus its
// vector: the line moves to a new instance number, and its own names the
// trimmed curve, so every reference to it takes the trimmed line.
std::string WithBoundedLines(const std::string& path) {
  const std::regex line("^(\\s*)#(\\d+)(\\s*=\\s*LINE\\s*\\()");
  const std::regex number("^\\s*#(\\d+)\\s*=");
  std::vector<std::string> statements = Statements(path);
  long next = 0;
  for (const std::string& statement : statements) {
    std::smatch match;
    if (std::regex_search(statement, match, number)) next = std::max(next, std::stol(match[1].str()));
  }
  std::string text, trims;
  for (std::string& statement : statements) {
    std::smatch match;
    if (std::regex_search(statement, match, line)) {
      const std::string moved = std::to_string(++next);
      trims += "#" + match[2].str() + "=TRIMMED_CURVE('',#" + moved +
               ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n";
      statement = match.prefix().str() + match[1].str() + "#" + moved + match[3].str() + match.suffix().str();
    }
    if (!trims.empty() && statement.find("ENDSEC") != std::string::npos && text.find("DATA;") != std::string::npos) {
      text += trims;
      trims.clear();
    }
    text += statement;
  }
  return text;
}

// Files with a reference to an instance number no instance can have, which
// the reader reads as a reference to none, taking the vertex an edge lacks
// from its loops. Open CASCADE drops the solids holding such an edge. The
// evidence: the solids the text holds, and Open CASCADE's reading of the
// source with the reference repaired as the loops give it, which the written
// file is compared with.
struct BrokenReference {
  const char* reference;  // as the file writes it
  const char* repaired;   // the instance the loops give
  int solids;             // in the text
  int dropped_solids;     // by Open CASCADE
  const char* reason;
};
const std::map<std::string, BrokenReference> kBrokenReferences = {
    {"corpus-extra/occt/bug31292.stp",
     {"#18446744073709551615", "#72", 5, 1,
      "edge #69 ends at #18446744073709551615; its two loops meet it at vertex #72 (0, 0, 3): Open CASCADE drops "
      "the solid #63 of 8 faces that holds it, 4 solids against 5 (volume 759203 against 764518)"}},
};

// Files with a solid bounded by an open shell, which the reader keeps as an
// open shell, saying so on the console and in the XML log: the writer writes
// a surface model where Open CASCADE reads a solid. The shell's kind is what
// the file states (docs/programs.md).
struct OpenOuterShell {
  int solids;
  const char* reason;
};
const std::map<std::string, OpenOuterShell> kOpenOuterShells = {
    {"corpus-extra/occt/bug25169_box-openshell.stp",
     {1,
      "MANIFOLD_SOLID_BREP #15 is bounded by OPEN_SHELL #16 (a box of 6 faces): one solid against none, shells, "
      "faces, edges and vertices alike"}},
};

// The MANIFOLD_SOLID_BREPs of a file whose outer shell is an OPEN_SHELL.
int SolidsBoundedByOpenShells(const std::string& path) {
  const std::regex solid("^\\s*#\\d+\\s*=\\s*MANIFOLD_SOLID_BREP\\s*\\(\\s*'[^']*'\\s*,\\s*#(\\d+)");
  const std::regex open_shell("^\\s*#(\\d+)\\s*=\\s*OPEN_SHELL\\s*\\(");
  std::set<std::string> shells, outers;
  for (const std::string& statement : Statements(path)) {
    std::smatch match;
    if (std::regex_search(statement, match, solid)) outers.insert(match[1].str());
    if (std::regex_search(statement, match, open_shell)) shells.insert(match[1].str());
  }
  return static_cast<int>(
      std::count_if(outers.begin(), outers.end(), [&](const std::string& s) { return shells.count(s); }));
}

std::string Fixtures() {
  const char* dir = std::getenv("PELLAM_FIXTURES");
  return dir != nullptr && *dir != '\0' ? dir : SharedDir() + "/fixtures-occt";
}

// The STEP files below a folder of the shared data, by their paths from it, sorted.
std::vector<std::string> StepFilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(SharedDir() + "/" + folder)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && (extension == ".stp" || extension == ".step"))
      files.push_back(folder + "/" + fs::relative(entry.path(), SharedDir() + "/" + folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> Inputs() {
  std::vector<std::string> files;
  // The extra corpus is a sweep of its own, run on demand (ctest -L extra).
  if (std::getenv("PELLAM_ROUNDTRIP_EXTRA") != nullptr)
    return fs::exists(SharedDir() + "/corpus-extra/occt") ? StepFilesBelow("corpus-extra/occt") : files;
  std::ifstream manifest(Fixtures() + "/manifest.jsonl");
  const std::regex file_field("\"file\":\"([^\"]+)\"");
  for (std::string line; std::getline(manifest, line);) {
    std::smatch match;
    if (std::regex_search(line, match, file_field)) files.push_back("fixtures-occt/" + match[1].str());
  }
  const bool all = std::getenv("PELLAM_ROUNDTRIP_ALL") != nullptr;
  if (!all) {
    for (const char* file : kCorpusFiles) files.push_back(std::string("corpus/") + file);
    return files;
  }
  if (!fs::exists(SharedDir() + "/corpus")) return files;
  const std::vector<std::string> corpus = StepFilesBelow("corpus");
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
  int isolated = 0;  // free faces, surfaces, edges and vertices
  int instances = 0;
  int hollow = 0;  // bodies holding none of the above (coordinate systems at most)
  bool operator==(const KernelCounts& o) const {
    return bodies == o.bodies && volumes == o.volumes && faces == o.faces && edges == o.edges && isolated == o.isolated;
  }
};

int IsolatedElements(dv_Handle body) {
  int total = 0;
  for (auto* list : {dv_GetAllIsoFace, dv_GetAllIsoTSur, dv_GetAllIsoEdge, dv_GetAllIsoVertex}) {
    int n = 0;
    dv_Handle* elements = nullptr;
    if (list(body, &n, &elements) == 0) total += n;
    dv_free(&elements);
  }
  return total;
}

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
    const KernelCounts before = *counts;
    if (dv_GetBodyVolumeNum(bodies[i], &n) == 0) counts->volumes += n;
    if (dv_GetBodyFaceNum(bodies[i], &n) == 0) counts->faces += n;
    if (dv_GetBodyEdgeNum(bodies[i], &n) == 0) counts->edges += n;
    if (dv_GetBodyInstances(bodies[i], &n, nullptr) == 0) counts->instances += n;
    counts->isolated += IsolatedElements(bodies[i]);
    if (counts->volumes == before.volumes && counts->faces == before.faces && counts->edges == before.edges &&
        counts->isolated == before.isolated)
      ++counts->hollow;
  }
  dv_free(&bodies);
  return true;
}

// The coordinate systems a write says it left out, from its console.
int CoordinateSystemsLeftOut(const std::string& console) {
  static const std::regex kLeftOut("left out:[^\\n]*coordinate systems ([0-9]+)");
  std::smatch match;
  return std::regex_search(console, match, kLeftOut) ? std::stoi(match[1]) : 0;
}

bool Near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::max(1.0, std::fabs(b)); }

// The first of the source's placed solids that none of the written file's
// matches in volume and centre, each matched once; empty when all match.
std::string UnmatchedSolid(const std::vector<PlacedSolid>& peer, std::vector<PlacedSolid> ours, double relative,
                           double distance_mm) {
  if (ours.size() != peer.size()) return std::to_string(ours.size()) + " solids against " + std::to_string(peer.size());
  for (const PlacedSolid& solid : peer) {
    const auto same = std::find_if(ours.begin(), ours.end(), [&](const PlacedSolid& other) {
      const double dx = other.centre[0] - solid.centre[0], dy = other.centre[1] - solid.centre[1],
                   dz = other.centre[2] - solid.centre[2];
      return Near(other.volume, solid.volume, relative) && std::sqrt(dx * dx + dy * dy + dz * dz) <= distance_mm;
    });
    if (same == ours.end()) {
      std::ostringstream text;
      text << "no solid of volume " << solid.volume << " at (" << solid.centre[0] << ", " << solid.centre[1] << ", "
           << solid.centre[2] << ")";
      return text.str();
    }
    ours.erase(same);
  }
  return {};
}

// Files of which the installed Open CASCADE reads no shape, and the evidence:
// the source's entities, counted. A tessellated source (it translates no
// tessellated item) is compared by its facets measured from its text: with
// those our reader reads, and with Open CASCADE's reading of the written
// file, whose polygons the writer writes as faceted breps when asked. A
// faceted source whose faces lie off the plane they name is compared with
// Open CASCADE's reading of it with each face on a plane through its loop. A
// file with no shape that either reader translates is skipped, saying why.
// kShapeNotRead: every shape is of a kind neither reader reads, and STEP2gav
// fails (exit 30) rather than write an empty file.
enum class Unread { kTessellated, kFacesOffTheirPlane, kNoShape, kShapeNotRead };
struct UnreadSource {
  Unread kind;
  std::map<std::string, int> entities;  // instances per type in the source
  const char* reader_says;              // in STEP2gav's console, or null
  const char* reason;
  int left_out_facets = 0;  // supplemental facets, which our reader leaves out
  int faces_off_their_plane = 0;
  int placements = 1;  // occurrences of the shape
  int instances = 0;   // in the whole source, when given
};
const std::map<std::string, UnreadSource> kUnreadSources = {
    {"corpus/brlcad/ap242_tessellated.stp",
     {Unread::kTessellated,
      {{"TESSELLATED_SHAPE_REPRESENTATION", 1},
       {"TESSELLATED_SOLID", 2},
       {"TESSELLATED_SHELL", 1},
       {"TRIANGULATED_FACE", 5},
       {"COMPLEX_TRIANGULATED_FACE", 1},
       {"TRIANGULATED_SURFACE_SET", 1},
       {"COMPLEX_TRIANGULATED_SURFACE_SET", 1},
       {"MANIFOLD_SOLID_BREP", 0},
       {"FACETED_BREP", 0}},
      nullptr,
      "its shape is tessellated only, which Open CASCADE 7.6 does not translate: 13 triangles in two closed "
      "tessellated solids (166.67 mm3 each), a tessellated shell and two surface sets"}},
    {"corpus/nist/nist_ftc_08_asme1_ap242-e1-tg.stp",
     {Unread::kTessellated,
      {{"TESSELLATED_SHAPE_REPRESENTATION", 1},
       {"TESSELLATED_SOLID", 1},
       {"TESSELLATED_SHELL", 1},
       {"COMPLEX_TRIANGULATED_FACE", 273},
       {"MANIFOLD_SOLID_BREP", 0},
       {"ADVANCED_FACE", 0}},
      "Supplemental tessellated geometry #25216 (tessellated_shell) is not read",
      "its shape is tessellated only, which Open CASCADE 7.6 does not translate: a tessellated solid of 272 faces "
      "and 3368 triangles; the supplemental shell #25216 (2 triangles) is left out by our reader, with a warning",
      2}},
    // The same file, and the same part with its PMI's tessellated curves.
    {"corpus-extra/occt/bug33661_nist_ftc_08_asme1_ap242-e1-tg.stp",
     {Unread::kTessellated,
      {{"TESSELLATED_SHAPE_REPRESENTATION", 1},
       {"TESSELLATED_SOLID", 1},
       {"TESSELLATED_SHELL", 1},
       {"COMPLEX_TRIANGULATED_FACE", 273},
       {"MANIFOLD_SOLID_BREP", 0},
       {"ADVANCED_FACE", 0}},
      "Supplemental tessellated geometry #25216 (tessellated_shell) is not read",
      "its shape is tessellated only, which Open CASCADE 7.6 does not translate: a tessellated solid of 272 faces "
      "and 3368 triangles; the supplemental shell #25216 (2 triangles) is left out by our reader, with a warning",
      2}},
    {"corpus-extra/occt/nist_ftc_08_asme1_ap242-2.stp",
     {Unread::kTessellated,
      {{"TESSELLATED_SHAPE_REPRESENTATION", 1},
       {"TESSELLATED_SOLID", 1},
       {"TESSELLATED_SHELL", 1},
       {"COMPLEX_TRIANGULATED_FACE", 273},
       {"TESSELLATED_CURVE_SET", 2940},
       {"MANIFOLD_SOLID_BREP", 0},
       {"ADVANCED_FACE", 0}},
      "Supplemental tessellated geometry #25216 (tessellated_shell) is not read",
      "its shape is tessellated only, which Open CASCADE 7.6 does not translate: a tessellated solid of 272 faces, "
      "with 2940 tessellated curve sets of PMI; the supplemental shell #25216 (2 triangles) is left out by our "
      "reader, with a warning",
      2}},
    {"corpus/brlcad/ap203e2_mapped_assembly.stp",
     {Unread::kFacesOffTheirPlane,
      {{"FACETED_BREP", 1},
       {"FACE_SURFACE", 6},
       {"POLY_LOOP", 6},
       {"PLANE", 1},
       {"MAPPED_ITEM", 2},
       {"NEXT_ASSEMBLY_USAGE_OCCURRENCE", 2}},
      nullptr,
      "every face of the faceted brep #71 names the plane z = 0 (#100), off which 5 of its 6 poly loops lie; Open "
      "CASCADE raises an exception on the brep and reads nothing, and with each face on its loop's plane reads "
      "both occurrences of the 10 x 15 x 20 block",
      0,
      5,
      2}},
    {"corpus/brlcad/ap242_pmi.stp",
     {Unread::kShapeNotRead,
      {{"CSG_SHAPE_REPRESENTATION", 1},
       {"CSG_SOLID", 1},
       {"BOOLEAN_RESULT", 1},
       {"RECTANGULAR_PYRAMID", 1},
       {"ELLIPSOID", 1},
       {"MANIFOLD_SOLID_BREP", 0},
       {"FACETED_BREP", 0},
       {"TESSELLATED_SOLID", 0}},
      "Representation of a kind the reader does not know #30 (csg_shape_representation) is not read",
      "its one solid is CSG (a pyramid joined with an ellipsoid), which neither Open CASCADE nor our reader "
      "translates: no body, and the datums and PMI on it go with it; our reader names the representation and "
      "fails"}},
    {"corpus/brlcad/ap214_style_layer.stp",
     {Unread::kNoShape,
      {{"PRODUCT", 0},
       {"SHAPE_REPRESENTATION", 0},
       {"CARTESIAN_POINT", 1},
       {"STYLED_ITEM", 1},
       {"PRESENTATION_LAYER_ASSIGNMENT", 1}},
      "No \"product\" defined in STEP file",
      "holds no shape: 10 instances, no product and no representation, only a point with its style and layer",
      0,
      0,
      1,
      10}},
};

// The round trip of a file listed above: see there.
void CompareUnreadSource(const std::string& source, const UnreadSource& unread) {
  const std::map<std::string, int> counts = EntityCounts(source);
  for (const auto& [type, count] : unread.entities) {
    const auto found = counts.find(type);
    EXPECT_EQ(found != counts.end() ? found->second : 0, count) << type << ": " << unread.reason;
  }
  if (unread.instances != 0) {
    int instances = 0;
    for (const auto& [type, count] : counts) instances += count;
    EXPECT_EQ(instances, unread.instances) << unread.reason;
  }
  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + fs::absolute(source).string(), "-opass1.gav"}, folder.path());
  if (unread.reader_says != nullptr) {
    EXPECT_NE(run.console.find(unread.reader_says), std::string::npos) << run.console;
  }
  if (unread.kind == Unread::kShapeNotRead) {
    EXPECT_EQ(run.exit_status, 30) << run.console;
    EXPECT_FALSE(fs::exists(folder / "pass1.gav"));
    GTEST_SKIP() << unread.reason;
  }
  ASSERT_EQ(run.exit_status, 0) << run.console;
  KernelCounts first;
  ASSERT_TRUE(ReadGav(folder / "pass1.gav", &first));
  const FacetMeasures read = MeasureKernelPolygons();
  if (unread.kind == Unread::kNoShape) {
    EXPECT_EQ(first.faces + first.edges + first.isolated + read.facets, 0);
    GTEST_SKIP() << unread.reason;
  }

  // Our reader reads every facet of the shape, where the source has it.
  const TextFacets text = MeasureFacetsInText(source);
  EXPECT_EQ(text.supplemental.facets, unread.left_out_facets) << unread.reason;
  EXPECT_EQ(text.faces_off_their_plane, unread.faces_off_their_plane) << unread.reason;
  EXPECT_EQ(read.facets, text.shape.facets);
  EXPECT_TRUE(Near(read.area, text.shape.area, 1e-9)) << read.area << " against " << text.shape.area;
  EXPECT_TRUE(Near(read.volume, text.shape.volume, 1e-9)) << read.volume << " against " << text.shape.volume;

  OcctShape reference;
  PlacedSolids reference_solids;
  if (unread.kind == Unread::kFacesOffTheirPlane) {
    const std::string fixed = folder.Write("faces-on-their-planes.stp", WithFacesOnTheirLoopPlanes(source));
    reference = ReadWithOpenCascade(fixed);
    ASSERT_TRUE(reference.read) << unread.reason;
    reference_solids = MeasurePlacedSolids(fixed);
    EXPECT_EQ(reference_solids.placed, unread.placements * text.shape.closed_items) << unread.reason;
    EXPECT_TRUE(Near(reference_solids.distinct_volume, text.shape.closed_volume, 1e-9))
        << reference_solids.distinct_volume << " against " << text.shape.closed_volume;
    EXPECT_TRUE(Near(reference.area, unread.placements * text.shape.area, 1e-9)) << reference.area;
  }

  // By default the polygons are left out, and the writer says so.
  run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-odefault.stp", "-f214"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_NE(run.console.find("polygon faces of body"), std::string::npos) << run.console;

  const std::map<std::string, std::string> as_faceted_breps{{"KOR_2STEP_CONVERT_POLYGON", "1"}};
  for (const char* protocol : {"203", "214", "242"}) {
    SCOPED_TRACE(std::string("-f") + protocol);
    const std::string out1 = folder.Path(std::string("out") + protocol + "a.stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-o" + out1, std::string("-f") + protocol}, folder.path(),
                     as_faceted_breps);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    if (const char* keep = std::getenv("PELLAM_KEEP_OUTPUT"))
      fs::copy_file(out1, fs::path(keep) / fs::path(out1).filename(), fs::copy_options::overwrite_existing);
    const OcctShape written = ReadWithOpenCascade(out1);
    ASSERT_TRUE(written.read);
    const PlacedSolids solids = MeasurePlacedSolids(out1);
    if (unread.kind == Unread::kTessellated) {
      // A face per triangle; each closed solid a solid again.
      EXPECT_EQ(written.counts[2], text.shape.facets);
      EXPECT_TRUE(Near(written.area, text.shape.area, 1e-9)) << written.area << " against " << text.shape.area;
      EXPECT_EQ(solids.placed, text.shape.closed_items);
      EXPECT_TRUE(Near(solids.distinct_volume, text.shape.closed_volume, 1e-9))
          << solids.distinct_volume << " against " << text.shape.closed_volume;
      EXPECT_TRUE(written.valid);
    } else {
      EXPECT_EQ(written.counts, reference.counts);
      EXPECT_EQ(solids.placed, reference_solids.placed);
      EXPECT_TRUE(Near(written.volume, reference.volume, 1e-9)) << written.volume << " against " << reference.volume;
      EXPECT_TRUE(Near(written.area, reference.area, 1e-9)) << written.area << " against " << reference.area;
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(written.box[k], reference.box[k], 1e-6) << k;
      if (reference.valid) {
        EXPECT_TRUE(written.valid);
      }
    }

    // A second pass gives the same file: open meshes, written as surface
    // models of poly-loop faces, come back as polygons as closed ones do.
    run = RunProgram(STEP2GAV_PATH, {"-i" + out1, "-opass2.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string out2 = folder.Path(std::string("out") + protocol + "b.stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass2.gav", "-o" + out2, std::string("-f") + protocol}, folder.path(),
                     as_faceted_breps);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(run.console.find("failed to convert"), std::string::npos) << run.console;
    const FileContents a = Contents(out1), b = Contents(out2);
    EXPECT_EQ(a.types, b.types);
    ASSERT_EQ(a.reals.size(), b.reals.size());
    std::size_t drifted = 0;
    for (std::size_t i = 0; i < a.reals.size(); ++i) drifted += !Near(b.reals[i], a.reals[i], 1e-9);
    EXPECT_EQ(drifted, 0u);
  }
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, OpenCascadeReadsTheSameShapesAndASecondPassChangesNothing) {
  const std::string source = SourcePath(GetParam());
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  const OcctShape expected = ReadWithOpenCascade(source);
  const UnreadSource* unread = Listed(kUnreadSources, GetParam());
  if (!expected.read && unread != nullptr) return CompareUnreadSource(source, *unread);
  if (!expected.read) {
    // A shape of placements alone holds nothing to compare.
    const ShapeRepresentationItems held = ItemsOfShapeRepresentations(source);
    if (held.representations > 0 && held.items.size() == 1 && held.items.count("AXIS2_PLACEMENT_3D") == 1)
      GTEST_SKIP() << source << " holds no shape: its "
                   << (held.representations == 1
                           ? std::string("shape representation holds ")
                           : std::to_string(held.representations) + " shape representations hold ")
                   << held.items.begin()->second << " axis placements and nothing else";
  }
  if (!expected.read) GTEST_SKIP() << "Open CASCADE reads nothing from " << source;
  if (unread != nullptr) {
    ADD_FAILURE() << "Open CASCADE now reads " << source << ": compare it as any other (" << unread->reason << ")";
  }
  ScratchFolder folder;

  // What the written file is compared with: the source, the source read at
  // the written file's uncertainty, or the source read without the vertex
  // loops that Open CASCADE cuts circles for.
  OcctShape reference = expected;
  const CoarseUncertainty* coarse = Listed(kCoarseUncertainties, GetParam());
  if (coarse != nullptr) {
    const std::string text = FileText(source);
    const std::vector<double> uncertainties = LengthUncertainties(text);
    ASSERT_FALSE(uncertainties.empty());
    for (double uncertainty : uncertainties) EXPECT_GT(uncertainty * coarse->unit_mm, kWrittenUncertaintyMm);
    const std::string reference_path =
        folder.Write("written-uncertainty.stp", WithLengthUncertainty(text, kWrittenUncertaintyMm / coarse->unit_mm));
    reference = ReadWithOpenCascade(reference_path);
    ASSERT_TRUE(reference.read);
    for (int k : {0, 1, 2, 4}) EXPECT_EQ(expected.counts[k], reference.counts[k]) << k << ": " << coarse->reason;
    EXPECT_EQ(expected.counts[3] - reference.counts[3], coarse->degenerated_edges) << coarse->reason;
    // The edges added are degenerated edges that run further from their
    // vertex than the written uncertainty, and less far than the file's.
    const double file_uncertainty_mm = *std::min_element(uncertainties.begin(), uncertainties.end()) * coarse->unit_mm;
    EXPECT_EQ(static_cast<int>(expected.degenerated_edge_spans.size() - reference.degenerated_edge_spans.size()),
              coarse->degenerated_edges)
        << coarse->reason;
    EXPECT_EQ(SpansLongerThan(expected.degenerated_edge_spans, kWrittenUncertaintyMm), coarse->degenerated_edges)
        << coarse->reason;
    EXPECT_EQ(SpansLongerThan(expected.degenerated_edge_spans, file_uncertainty_mm), 0) << coarse->reason;
    EXPECT_EQ(SpansLongerThan(reference.degenerated_edge_spans, kWrittenUncertaintyMm), 0) << coarse->reason;
    const std::vector<FaceMeasures> coarse_faces = MeasureFaces(source), fine_faces = MeasureFaces(reference_path);
    ASSERT_EQ(coarse_faces.size(), fine_faces.size());
    int changed = 0;
    for (std::size_t k = 0; k < coarse_faces.size(); ++k)
      changed += !Near(coarse_faces[k].area, fine_faces[k].area, 1e-4);
    EXPECT_EQ(changed, coarse->changed_faces) << coarse->reason;
  }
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

  if (const BrokenReference* broken = Listed(kBrokenReferences, GetParam())) {
    std::string text = FileText(source);
    EXPECT_EQ(EntityCounts(source)["MANIFOLD_SOLID_BREP"], broken->solids) << broken->reason;
    const std::size_t at = text.find(broken->reference);
    ASSERT_NE(at, std::string::npos) << broken->reason;
    text.replace(at, std::string(broken->reference).size(), broken->repaired);
    reference = ReadWithOpenCascade(folder.Write("repaired.stp", text));
    ASSERT_TRUE(reference.read);
    EXPECT_EQ(reference.counts[0], broken->solids) << broken->reason;
    EXPECT_EQ(reference.counts[0] - expected.counts[0], broken->dropped_solids) << broken->reason;
    EXPECT_TRUE(reference.valid) << broken->reason;
  }

  const MisintegratedFace* misintegrated_face = Listed(kMisintegratedFaces, GetParam());
  double text_area = 0.0;
  if (misintegrated_face != nullptr) {
    text_area = ConicalFaceAreaFromText(source, misintegrated_face->face);
    EXPECT_EQ(expected.counts[2], 1) << misintegrated_face->reason;
    EXPECT_FALSE(Near(expected.area, text_area, 1e-5)) << "Open CASCADE now integrates " << source << " to "
                                                       << expected.area << " (" << misintegrated_face->reason << ")";
  }

  const UnboundedLines* unbounded = Listed(kUnboundedLines, GetParam());
  if (unbounded != nullptr) {
    EXPECT_EQ(expected.infinite_edges, unbounded->lines) << unbounded->reason;
    EXPECT_TRUE(std::any_of(expected.box.begin(), expected.box.end(), [](double side) {
      return std::fabs(side) > 1e99;
    })) << unbounded->reason;
    reference = ReadWithOpenCascade(folder.Write("bounded-lines.stp", WithBoundedLines(source)));
    ASSERT_TRUE(reference.read);
    EXPECT_EQ(reference.infinite_edges, 0) << unbounded->reason;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(expected.counts[k], reference.counts[k]) << k << ": " << unbounded->reason;
    EXPECT_TRUE(Near(reference.area, expected.area, 1e-9)) << reference.area << " against " << expected.area;
  }

  // Chordal deflection of the meshes, as a fraction of the model's size.
  constexpr double kMeshDeflection = 2e-5;
  double model_size = 0.0;
  for (int k = 0; k < 3; ++k) model_size = std::max(model_size, expected.box[k + 3] - expected.box[k]);
  const char* misintegrated = MisintegratedReason(GetParam());
  const bool bsplines_misintegrated = kMisintegratedBSplines.count(GetParam()) != 0;
  const std::vector<FaceMeasuredTwoWays> source_faces_two_ways =
      misintegrated != nullptr ? MeasureFacesTwoWays(source, kMeshDeflection * model_size, bsplines_misintegrated)
                               : std::vector<FaceMeasuredTwoWays>{};
  // The fault shows as the source's extrusions integrated off their own
  // meshes, or as two integrations of the same faces (source and written
  // file) that differ while their meshes agree.
  bool misintegration_shown = false;
  for (const FaceMeasuredTwoWays& face : source_faces_two_ways)
    misintegration_shown = misintegration_shown || (face.on_extrusion && !Near(face.area, face.meshed_area, 1e-4));

  const UnclosedApexLoops* unclosed = Listed(kUnclosedApexLoops, GetParam());
  // Loops through an apex change no volume measured from a fixed point.
  constexpr std::array<double, 3> kOrigin{0.0, 0.0, 0.0};
  double reference_volume_about_origin = 0.0;
  if (unclosed != nullptr) {
    // The source's faces integrate to their area and mesh off it.
    const std::vector<ApexFace> faces = MeasureApexFaces(source, kMeshDeflection * model_size);
    ASSERT_EQ(faces.size(), static_cast<std::size_t>(unclosed->faces)) << unclosed->reason;
    for (const ApexFace& face : faces) {
      EXPECT_EQ(face.degenerated_edges, 0) << unclosed->reason;
      EXPECT_TRUE(Near(face.area, unclosed->face_area, 1e-6)) << face.area << ": " << unclosed->reason;
      EXPECT_FALSE(Near(face.meshed_area, unclosed->face_area, 1e-3))
          << "Open CASCADE now meshes the source's faces to " << face.meshed_area << " (" << unclosed->reason << ")";
    }
    reference_volume_about_origin = VolumeAbout(source, kOrigin);
  }

  const DroppedOccurrences* dropped = Listed(kDroppedOccurrences, GetParam());
  PlacedSolids expected_solids;
  std::vector<PlacedPart> text_parts;  // the source's placements, from its text
  if (dropped != nullptr) {
    EXPECT_EQ(Occurrences(source, "=NEXT_ASSEMBLY_USAGE_OCCURRENCE("), dropped->usages) << dropped->reason;
    expected_solids = MeasurePlacedSolids(source);
    text_parts = PlacedPartsFromText(source);
    EXPECT_EQ(static_cast<int>(text_parts.size()), dropped->usages) << dropped->reason;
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

  const ShapeAspectCurves* aspect_curves = Listed(kShapeAspectCurves, GetParam());
  if (aspect_curves != nullptr) {
    EXPECT_NE(FileText(source).find(aspect_curves->representations), std::string::npos) << aspect_curves->reason;
  }

  const SplitSurfaceModel* split = Listed(kSplitSurfaceModels, GetParam());
  ReachedInstances source_edges, source_vertices;
  if (split != nullptr) {
    source_edges = Reached(source, "SHELL_BASED_SURFACE_MODEL", "EDGE_CURVE");
    source_vertices = Reached(source, "SHELL_BASED_SURFACE_MODEL", "VERTEX_POINT");
    EXPECT_EQ(source_edges.items, 1) << split->reason;
    EXPECT_EQ(Reached(source, "SHELL_BASED_SURFACE_MODEL", "OPEN_SHELL").distinct, split->shells) << split->reason;
    // Open CASCADE reads each edge curve of the source's model once.
    const int degenerated = static_cast<int>(expected.degenerated_edge_spans.size());
    EXPECT_EQ(expected.counts[3], source_edges.distinct + degenerated + expected.loose_edges) << split->reason;
    EXPECT_EQ(expected.counts[4], source_vertices.distinct + expected.loose_vertices) << split->reason;
  }

  const SharedWireVertices* wire = Listed(kSharedWireVertices, GetParam());
  if (wire != nullptr) {
    EXPECT_EQ(reference.loose_edges, wire->edges) << wire->reason;
    EXPECT_EQ(reference.loose_vertices, wire->vertices) << wire->reason;
  }

  const EdgeBoundedFace* edge_bounded = Listed(kEdgeBoundedFaces, GetParam());
  const TrimmedBoxes source_trimmed = edge_bounded != nullptr ? MeasureTrimmedBoxes(source) : TrimmedBoxes{};

  const UnhealedExtrusions* unhealed = Listed(kUnhealedExtrusions, GetParam());
  const Joins* joins = Listed(kJoins, GetParam());
  if (joins != nullptr) {
    const writer_test::Joins source_joins = MeasureJoins(source);
    EXPECT_EQ(source_joins.coincident_face_vertices, joins->source_vertex_pairs) << joins->reason;
    EXPECT_EQ(source_joins.shared_edges, joins->source_shared_edges) << joins->reason;
  }

  const ComplementedFace* complemented = Listed(kComplementedFaces, GetParam());
  const std::vector<FaceMeasures> source_faces =
      complemented != nullptr ? MeasureFaces(source) : std::vector<FaceMeasures>{};
  const double enclosed_area =
      complemented != nullptr
          ? SphericalFaceAreaFromText((fs::path(source).parent_path() / complemented->face_file).string(),
                                      complemented->face)
          : 0.0;

  const RepeatedShape* repeated = Listed(kRepeatedShapes, GetParam());
  if (repeated != nullptr) {
    const auto [definitions, copies] = RepeatedShapeStatements(source);
    EXPECT_EQ(definitions, repeated->repeated_definitions) << repeated->reason;
    EXPECT_EQ(copies, repeated->related_copies) << repeated->reason;
    expected_solids = MeasurePlacedSolids(source);
    EXPECT_EQ(expected.counts[0], repeated->solids) << repeated->reason;
    EXPECT_EQ(expected_solids.placed, repeated->peer_copies * repeated->solids)
        << "Open CASCADE now places " << expected_solids.placed << " solids of " << source << " (" << repeated->reason
        << ")";
  }

  const AddedDegeneratedEdges* added_degenerated = Listed(kAddedDegeneratedEdges, GetParam());
  int source_edges_in_text = 0;  // edge curves and composite curve segments
  if (added_degenerated != nullptr) {
    const std::map<std::string, int> entities = EntityCounts(source);
    for (const char* type : {"EDGE_CURVE", "COMPOSITE_CURVE_SEGMENT"})
      if (const auto found = entities.find(type); found != entities.end()) source_edges_in_text += found->second;
    source_edges_in_text += added_degenerated->surface_bounds - added_degenerated->collapsed_segments;
    EXPECT_EQ(expected.counts[3] - static_cast<int>(expected.degenerated_edge_spans.size()), source_edges_in_text)
        << added_degenerated->reason;
    EXPECT_EQ(SpansLongerThan(expected.degenerated_edge_spans, 1e-6), added_degenerated->across_gaps)
        << added_degenerated->reason;
    EXPECT_EQ(SpansLongerThan(expected.degenerated_edge_spans, added_degenerated->gap_mm * (1 + 1e-5) + 1e-6), 0)
        << added_degenerated->reason;
    reference_volume_about_origin = VolumeAbout(source, kOrigin);
  }

  const MergedFarEnds* far_ends = Listed(kMergedFarEnds, GetParam());
  if (far_ends != nullptr) {
    constexpr double kReaderToleranceMm = 0.01;
    const OpenCurveEdges open_curves = EdgesOnOpenCurvesFromText(source, kReaderToleranceMm);
    EXPECT_EQ(open_curves.edges, far_ends->edges) << far_ends->reason;
    EXPECT_NEAR(open_curves.least_gap_mm, far_ends->gap_mm, 1e-4) << far_ends->reason;
    EXPECT_NEAR(open_curves.largest_gap_mm, far_ends->gap_mm, 1e-4) << far_ends->reason;
  }
  const FacesMeasuredByTheirLoops* loop_faces = Listed(kFacesMeasuredByTheirLoops, GetParam());
  std::vector<double> loop_areas;
  if (loop_faces != nullptr) {
    const std::vector<FaceMeasures> peer_faces = MeasureFaces(source);
    for (long face : loop_faces->faces) {
      loop_areas.push_back(LoopAreaFromText(source, face));
      EXPECT_TRUE(std::none_of(peer_faces.begin(), peer_faces.end(),
                               [&](const FaceMeasures& f) { return Near(f.area, loop_areas.back(), 1e-4); }))
          << "Open CASCADE now reads face #" << face << " of " << source << " as its loops enclose ("
          << loop_faces->reason << ")";
    }
  }

  const OpenOuterShell* open_outer = Listed(kOpenOuterShells, GetParam());
  if (open_outer != nullptr) {
    EXPECT_EQ(SolidsBoundedByOpenShells(source), open_outer->solids) << open_outer->reason;
  }

  auto run =
      RunProgram(STEP2GAV_PATH, {"-i" + fs::absolute(source).string(), "-opass1.gav", "-xpass1.xml"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  if (open_outer != nullptr) {
    // The reader says it keeps the shell open, on the console and in the log.
    const std::regex kept("is bounded by open_shell #\\d+, read as it is");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.console.begin(), run.console.end(), kept), std::sregex_iterator()),
              open_outer->solids)
        << run.console;
    const std::string log = FileText(folder.Path("pass1.xml"));
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), kept), std::sregex_iterator()),
              open_outer->solids)
        << log;
  }
  std::vector<std::string> missing;  // referenced files not beside the source
  for (const std::string& name : ReferencedFiles(source))
    if (!fs::exists(fs::path(source).parent_path() / name)) missing.push_back(name);
  for (const std::string& name : missing)
    EXPECT_NE(run.console.find("Externally referenced STEP file \"" + name + "\" not found"), std::string::npos)
        << run.console;
  if (const DanglingReferences* dangling = Listed(kDanglingReferences, GetParam())) {
    EXPECT_EQ(static_cast<int>(missing.size()), dangling->missing_files) << dangling->reason;
    EXPECT_EQ(expected.counts, (std::array<int, 5>{})) << dangling->reason;
    const std::vector<PlacedPart> peer_parts = PlacedParts(source);
    EXPECT_EQ(static_cast<int>(peer_parts.size()), dangling->placed_parts) << dangling->reason;
    for (const char* protocol : {"203", "214", "242"}) {
      SCOPED_TRACE(std::string("-f") + protocol);
      const std::string out = folder.Path(std::string("out") + protocol + ".stp");
      run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-o" + out, std::string("-f") + protocol}, folder.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      EXPECT_EQ(ReadWithOpenCascade(out).counts, (std::array<int, 5>{}));
      EXPECT_EQ(PlacedPartsDifference(PlacedParts(out), peer_parts), "") << dangling->reason;
      // A second pass writes the same instances and values.
      run = RunProgram(STEP2GAV_PATH, {"-i" + out, "-opass2.gav"}, folder.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      const std::string again = folder.Path(std::string("out") + protocol + "b.stp");
      run = RunProgram(GAV2STEP_PATH, {"-ipass2.gav", "-o" + again, std::string("-f") + protocol}, folder.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      const FileContents a = Contents(out), b = Contents(again);
      EXPECT_EQ(a.types, b.types);
      EXPECT_EQ(a.reals, b.reals);
    }
    return;
  }
  KernelCounts first;
  ASSERT_TRUE(ReadGav(folder / "pass1.gav", &first));
  if (first.faces == 0 && first.edges == 0 && first.isolated == 0)
    GTEST_SKIP() << "the reader reads no face, edge or free element of " << source;

  // The parts of files read from the files a file names: each stands where
  // the assemblies place it (a misread face of the source moves its solid's).
  const bool placed_from_files = !ReferencedFiles(source).empty() && complemented == nullptr;
  const std::vector<PlacedSolid> peer_solids = placed_from_files ? EachPlacedSolid(source) : std::vector<PlacedSolid>{};

  for (const char* protocol : {"203", "214", "242"}) {
    SCOPED_TRACE(std::string("-f") + protocol);
    const std::string out1 = folder.Path(std::string("out") + protocol + "a.stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-o" + out1, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const int frames_left_out = CoordinateSystemsLeftOut(run.console);

    if (const char* keep = std::getenv("PELLAM_KEEP_OUTPUT"))
      fs::copy_file(out1, fs::path(keep) / fs::path(out1).filename(), fs::copy_options::overwrite_existing);
    // The file Open CASCADE measures: the output, or where it cannot heal the
    // output's extrusions, the same model with them written as b-splines.
    std::string measured = out1;
    if (unhealed != nullptr) {
      EXPECT_EQ(Occurrences(out1, "SURFACE_OF_LINEAR_EXTRUSION("), unhealed->extrusions) << unhealed->reason;
      EXPECT_FALSE(ReadWithOpenCascade(out1).valid)
          << "Open CASCADE now heals the extrusions of " << out1 << " (" << unhealed->reason << ")";
      measured = folder.Path(std::string("out") + protocol + "s.stp");
      run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-o" + measured, std::string("-f") + protocol, "-S127"},
                       folder.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      EXPECT_EQ(Occurrences(measured, "SURFACE_OF_LINEAR_EXTRUSION("), 0);
      const double band = ExtrudedBandAreaFromText(source, unhealed->face);
      const std::vector<FaceMeasures> faces = MeasureFaces(measured);
      EXPECT_TRUE(
          std::any_of(faces.begin(), faces.end(), [&](const FaceMeasures& f) { return Near(f.area, band, 1e-5); }))
          << band << ": " << unhealed->reason;
    }
    const OcctShape written = ReadWithOpenCascade(measured);
    ASSERT_TRUE(written.read);
    if (coarse != nullptr) {
      const std::vector<double> uncertainties = LengthUncertainties(FileText(measured));
      EXPECT_FALSE(uncertainties.empty());
      for (double uncertainty : uncertainties) EXPECT_EQ(uncertainty, kWrittenUncertaintyMm);
      EXPECT_EQ(SpansLongerThan(written.degenerated_edge_spans, kWrittenUncertaintyMm), 0);
    }
    // A face that no shell holds (a bounded surface of a geometric set) may
    // come back as an isolated face: in an open shell of its own.
    EXPECT_LE(written.faces_without_shell, reference.faces_without_shell);
    std::array<int, 5> expected_counts = reference.counts;
    expected_counts[1] += reference.faces_without_shell - written.faces_without_shell;
    if (joined != nullptr) {
      int joints = joined_segments;
      if (joined->split_joints != 0) {
        EXPECT_EQ(reference.coincident_loose_vertices - written.coincident_loose_vertices, joined->split_joints)
            << joined->reason;
        joints += joined->split_joints;
      }
      EXPECT_EQ(reference.loose_edges - written.loose_edges, joined_segments) << joined->reason;
      EXPECT_EQ(reference.loose_vertices - written.loose_vertices, joints) << joined->reason;
      expected_counts[3] -= joined_segments;
      expected_counts[4] -= joints;
    }
    if (aspect_curves != nullptr) {
      EXPECT_EQ(written.loose_edges - reference.loose_edges, aspect_curves->edges) << aspect_curves->reason;
      expected_counts[3] += aspect_curves->edges;
      expected_counts[4] += aspect_curves->vertices;
    }
    if (unclosed != nullptr) {
      const std::vector<ApexFace> faces = MeasureApexFaces(measured, kMeshDeflection * model_size);
      ASSERT_EQ(faces.size(), static_cast<std::size_t>(unclosed->faces)) << unclosed->reason;
      for (const ApexFace& face : faces) {
        EXPECT_EQ(face.degenerated_edges, 1) << unclosed->reason;
        EXPECT_TRUE(Near(face.area, unclosed->face_area, 1e-6)) << face.area;
        EXPECT_TRUE(Near(face.meshed_area, unclosed->face_area, 1e-3)) << "meshed " << face.meshed_area;
      }
      expected_counts[3] += unclosed->faces;
    }
    if (split != nullptr) {
      // The written models share what the source's model shares; Open
      // CASCADE counts each model's own.
      const ReachedInstances edges = Reached(measured, "SHELL_BASED_SURFACE_MODEL", "EDGE_CURVE");
      const ReachedInstances vertices = Reached(measured, "SHELL_BASED_SURFACE_MODEL", "VERTEX_POINT");
      EXPECT_EQ(edges.items, split->shells) << split->reason;
      EXPECT_EQ(edges.distinct, source_edges.distinct) << split->reason;
      EXPECT_EQ(vertices.distinct, source_vertices.distinct) << split->reason;
      EXPECT_EQ(written.degenerated_edge_spans.size(), expected.degenerated_edge_spans.size()) << split->reason;
      expected_counts[3] += edges.summed - edges.distinct;
      expected_counts[4] += vertices.summed - vertices.distinct;
    }
    if (joins != nullptr) {
      const writer_test::Joins ours = MeasureJoins(measured);
      EXPECT_EQ(ours.coincident_face_vertices, joins->written_vertex_pairs) << joins->reason;
      EXPECT_EQ(ours.shared_edges, joins->written_shared_edges) << joins->reason;
      expected_counts[3] += joins->source_shared_edges - joins->written_shared_edges;
      expected_counts[4] += joins->written_vertex_pairs - joins->source_vertex_pairs;
    }
    if (wire != nullptr) {
      EXPECT_EQ(written.loose_edges, wire->edges) << wire->reason;
      EXPECT_EQ(written.loose_vertices, 2 * wire->edges) << wire->reason;
      expected_counts[4] += 2 * wire->edges - wire->vertices;
    }
    if (added_degenerated != nullptr) {
      EXPECT_EQ(expected.degenerated_edge_spans.size() - written.degenerated_edge_spans.size(),
                static_cast<std::size_t>(added_degenerated->faces))
          << added_degenerated->reason;
      EXPECT_EQ(written.counts[3] - static_cast<int>(written.degenerated_edge_spans.size()), source_edges_in_text)
          << added_degenerated->reason;
      expected_counts[3] -= added_degenerated->faces;
    }
    if (open_outer != nullptr) expected_counts[0] -= open_outer->solids;
    if (far_ends != nullptr) expected_counts[4] += far_ends->edges;
    EXPECT_EQ(written.counts, expected_counts);
    if (loop_faces != nullptr) {
      // Each face of the list is a written face of its own.
      const std::vector<FaceMeasures> ours = MeasureFaces(measured);
      std::vector<bool> taken(ours.size(), false);
      for (std::size_t k = 0; k < loop_areas.size(); ++k) {
        std::size_t match = 0;
        while (match < ours.size() && (taken[match] || !Near(ours[match].area, loop_areas[k], 1e-4))) ++match;
        EXPECT_LT(match, ours.size()) << "#" << loop_faces->faces[k] << " encloses " << loop_areas[k] << ": "
                                      << loop_faces->reason;
        if (match < ours.size()) taken[match] = true;
      }
    }
    if (expected.valid) {
      EXPECT_TRUE(written.valid);
    }
    const double tolerance = expected.bspline_faces || written.bspline_faces ? 1e-4 : 1e-6;
    if (misintegrated != nullptr) {
      // Face by face, in order: where either file's face lies on an
      // extrusion, both by their meshes, which agree to a small part of the
      // deflection; else both integrated.
      const std::vector<FaceMeasuredTwoWays> written_faces =
          MeasureFacesTwoWays(measured, kMeshDeflection * model_size, bsplines_misintegrated);
      ASSERT_EQ(written_faces.size(), source_faces_two_ways.size());
      double written_area = 0.0, written_volume = 0.0, source_area = 0.0, source_volume = 0.0;
      for (std::size_t k = 0; k < written_faces.size(); ++k) {
        const FaceMeasuredTwoWays &ours = written_faces[k], &peer = source_faces_two_ways[k];
        const bool meshed = ours.on_extrusion || peer.on_extrusion;
        written_area += meshed ? ours.meshed_area : ours.area;
        written_volume += meshed ? ours.meshed_volume : ours.volume;
        source_area += meshed ? peer.meshed_area : peer.area;
        source_volume += meshed ? peer.meshed_volume : peer.volume;
      }
      EXPECT_TRUE(Near(written_volume, source_volume, 1e-4)) << written_volume << " against " << source_volume;
      EXPECT_TRUE(Near(written_area, source_area, 1e-4)) << written_area << " against " << source_area;
      misintegration_shown = misintegration_shown || !Near(written.volume, expected.volume, tolerance) ||
                             !Near(written.area, expected.area, tolerance);
    } else if (dropped != nullptr) {
      const PlacedSolids written_solids = MeasurePlacedSolids(measured);
      EXPECT_EQ(written_solids.placed, dropped->usages);
      EXPECT_TRUE(Near(written_solids.distinct_volume, expected_solids.distinct_volume, tolerance))
          << written_solids.distinct_volume << " against " << expected_solids.distinct_volume;
      // Each occurrence stands where the source's own text places it.
      EXPECT_EQ(PlacedPartsDifference(PlacedParts(measured), text_parts), "") << dropped->reason;
    } else if (misintegrated_face != nullptr) {
      EXPECT_TRUE(Near(written.area, text_area, 1e-6)) << written.area << " against " << text_area;
    } else if (repeated != nullptr) {
      // One copy of each solid per product with a shape, as distinct as the source's.
      const PlacedSolids written_solids = MeasurePlacedSolids(measured);
      EXPECT_EQ(written_solids.placed, repeated->products * repeated->solids) << repeated->reason;
      EXPECT_TRUE(Near(written_solids.distinct_volume, expected_solids.distinct_volume, tolerance))
          << written_solids.distinct_volume << " against " << expected_solids.distinct_volume;
      EXPECT_TRUE(Near(written.volume * repeated->peer_copies, expected.volume * repeated->products, tolerance))
          << written.volume << " against " << expected.volume;
      EXPECT_TRUE(Near(written.area * repeated->peer_copies, expected.area * repeated->products, tolerance))
          << written.area << " against " << expected.area;
    } else if (complemented != nullptr) {
      // One face differs, the two readings of it make up the whole surface,
      // and the rest measures as the source does.
      const std::vector<FaceMeasures> written_faces = MeasureFaces(measured);
      ASSERT_EQ(written_faces.size(), source_faces.size());
      std::vector<std::size_t> differing;
      for (std::size_t k = 0; k < written_faces.size(); ++k)
        if (!Near(written_faces[k].area, source_faces[k].area, tolerance)) differing.push_back(k);
      ASSERT_EQ(differing.size(), 1u) << complemented->reason;
      const FaceMeasures &ours = written_faces[differing[0]], &peer = source_faces[differing[0]];
      EXPECT_NEAR(ours.area + peer.area, complemented->surface_area, 1e-6 * complemented->surface_area)
          << complemented->reason;
      // Which side is the face: the area its loops enclose on it, from its text.
      EXPECT_NEAR(ours.area, enclosed_area, 1e-6 * complemented->surface_area) << complemented->reason;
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
      const bool faces_alone = joined != nullptr || aspect_curves != nullptr;
      double written_volume = faces_alone ? written.face_volume : written.volume;
      double reference_volume = faces_alone ? reference.face_volume : reference.volume;
      if (unclosed != nullptr || added_degenerated != nullptr) {
        written_volume = VolumeAbout(measured, kOrigin);
        reference_volume = reference_volume_about_origin;
      }
      EXPECT_TRUE(Near(written_volume, reference_volume, tolerance) || Near(written_volume, exact_volume, tolerance))
          << written_volume << " against " << reference_volume << " (exact " << exact_volume << ")";
      EXPECT_TRUE(Near(written.area, reference.area, tolerance) || Near(written.area, exact_area, tolerance))
          << written.area << " against " << reference.area << " (exact " << exact_area << ")";
    }
    if (placed_from_files) {
      EXPECT_EQ(
          UnmatchedSolid(peer_solids, EachPlacedSolid(measured), tolerance, tolerance * std::max(model_size, 1.0)), "");
    }
    const UnscaledReplica* replica = Listed(kUnscaledReplicas, GetParam());
    if (replica != nullptr) {
      // Two edges, a curve and its replica: as long as each other in Open
      // CASCADE's reading of the source, the scale apart in the written file.
      std::vector<double> peer = EdgeLengths(source), ours = EdgeLengths(measured);
      ASSERT_EQ(peer.size(), 2u);
      ASSERT_EQ(ours.size(), 2u);
      std::sort(peer.begin(), peer.end());
      std::sort(ours.begin(), ours.end());
      EXPECT_NEAR(peer[1] / peer[0], 1.0, 1e-6) << replica->reason;
      EXPECT_NEAR(ours[1] / ours[0], replica->scale, 1e-6) << replica->reason;
      EXPECT_NEAR(ours[0], peer[0], 1e-6 * peer[0]);
    }
    const double box_tolerance = 1e-6 * std::max(model_size, 1.0);
    if (edge_bounded != nullptr) {
      const TrimmedBoxes written_trimmed = MeasureTrimmedBoxes(measured);
      const int side = edge_bounded->side, twin = edge_bounded->twin_side;
      for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(written_trimmed.faces[k], source_trimmed.faces[k], box_tolerance) << k;
        EXPECT_NEAR(written_trimmed.edges[k], source_trimmed.edges[k], box_tolerance) << k;
        if (k != side) {
          EXPECT_NEAR(written.box[k], reference.box[k], box_tolerance) << k;
        }
      }
      EXPECT_NEAR(reference.box[side], source_trimmed.faces[side], box_tolerance) << edge_bounded->reason;
      EXPECT_NEAR(written.box[side], written_trimmed.edges[side], box_tolerance) << edge_bounded->reason;
      EXPECT_NEAR(reference.box[twin], source_trimmed.edges[twin], box_tolerance) << edge_bounded->reason;
      for (const int k : {side, twin})
        EXPECT_NEAR(std::fabs(source_trimmed.faces[k] - source_trimmed.edges[k]), edge_bounded->past_edges_mm,
                    0.01 * edge_bounded->past_edges_mm)
            << k << ": " << edge_bounded->reason;
    }
    // The box of a source with a complemented face holds the whole surface;
    // that of one with dropped occurrences leaves them out, and Open CASCADE's
    // reading of an unscaled replica leaves its scale out.
    for (int k = 0;
         k < 6 && complemented == nullptr && dropped == nullptr && replica == nullptr && edge_bounded == nullptr; ++k) {
      EXPECT_NEAR(written.box[k], reference.box[k], box_tolerance) << k;
    }

    // Our reader reads the output back to the same model, and writing that
    // again gives the same instances and values.
    run = RunProgram(STEP2GAV_PATH, {"-i" + out1, "-opass2.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    KernelCounts second;
    ASSERT_TRUE(ReadGav(folder / "pass2.gav", &second));
    if (frames_left_out > 0) {
      // The protocol holds no coordinate systems, and the writer says how many
      // it leaves out: a body that held only them (an assembly's own frames)
      // does not come back.
      EXPECT_GE(first.hollow, second.hollow);
      KernelCounts filled = first;
      filled.bodies -= first.hollow - second.hollow;
      EXPECT_TRUE(second == filled);
    } else {
      EXPECT_TRUE(second == first);
    }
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

// A sphere of radius 10 less a cap of 60 degrees about +x, its hole's loop
// run with the face on its left and a vertex loop at each pole: the face is
// the rest of the sphere through STEP2gav and gav2STEP, as the source's
// loops enclose it (computed from its text), and Open CASCADE reads the
// written face so too.
TEST(RoundTripFaces, SphereLessACapKeepsItsSide) {
  const std::string data =
      "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
      "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n#4=PRODUCT('ball','ball','',(#2));\n"
      "#5=PRODUCT_DEFINITION_FORMATION('','',#4);\n#6=PRODUCT_DEFINITION('design','',#5,#3);\n"
      "#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n#8=SHAPE_DEFINITION_REPRESENTATION(#7,#9);\n"
      "#9=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#40),#10);\n"
      "#10=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12)) "
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#11)) REPRESENTATION_CONTEXT('',''));\n"
      "#11=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#11,'','');\n"
      "#20=CARTESIAN_POINT('',(0.,0.,0.));\n#21=AXIS2_PLACEMENT_3D('',#20,$,$);\n"
      "#22=SPHERICAL_SURFACE('',#21,10.);\n#23=CARTESIAN_POINT('',(0.,0.,10.));\n"
      "#24=CARTESIAN_POINT('',(0.,0.,-10.));\n#25=VERTEX_POINT('',#23);\n#26=VERTEX_POINT('',#24);\n"
      "#27=FACE_BOUND('',#28,.T.);\n#28=VERTEX_LOOP('',#25);\n#29=FACE_BOUND('',#30,.T.);\n"
      "#30=VERTEX_LOOP('',#26);\n#31=CARTESIAN_POINT('',(5.,0.,0.));\n#32=DIRECTION('',(1.,0.,0.));\n"
      "#33=DIRECTION('',(0.,1.,0.));\n#34=AXIS2_PLACEMENT_3D('',#31,#32,#33);\n"
      "#35=CIRCLE('',#34,8.660254037844386);\n#36=CARTESIAN_POINT('',(5.,8.660254037844386,0.));\n"
      "#37=VERTEX_POINT('',#36);\n#38=EDGE_CURVE('',#37,#37,#35,.T.);\n#39=ORIENTED_EDGE('',*,*,#38,.F.);\n"
      "#40=SHELL_BASED_SURFACE_MODEL('',(#41));\n#41=OPEN_SHELL('',(#42));\n"
      "#42=ADVANCED_FACE('',(#27,#29,#43),#22,.T.);\n#43=FACE_BOUND('',#44,.T.);\n#44=EDGE_LOOP('',(#39));\n";
  ScratchFolder folder;
  const std::string source =
      folder.Write("ball.stp",
                   "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                   "FILE_NAME('ball.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
                   "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
                       data + "ENDSEC;\nEND-ISO-10303-21;\n");
  const double expected_mm2 = 4 * M_PI * 100 - 2 * M_PI * 100 * (1 - 0.5);  // less a cap of 60 degrees
  EXPECT_NEAR(SphericalFaceAreaFromText(source, 42), expected_mm2, 1e-6 * expected_mm2);
  auto run = RunProgram(STEP2GAV_PATH, {"-iball.stp", "-oball.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const char* protocol : {"203", "214", "242"}) {
    SCOPED_TRACE(protocol);
    const std::string out = folder.Path(std::string("ball") + protocol + ".stp");
    run = RunProgram(GAV2STEP_PATH, {"-iball.gav", "-o" + out, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const OcctShape written = ReadWithOpenCascade(out);
    EXPECT_EQ(written.counts[2], 1);
    EXPECT_NEAR(written.area, expected_mm2, 1e-4 * expected_mm2);  // integrated over a b-spline surface
  }
}

// A named wire and a named placement in a geometric set, each on a layer of
// its own: a default STEP2gav and gav2STEP run gives both back under their
// names, each listed by its layer.
TEST(RoundTripNames, WireframeNamesAndLayersComeBack) {
  const std::string data =
      "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
      "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n#4=PRODUCT('wire','wire','',(#2));\n"
      "#5=PRODUCT_DEFINITION_FORMATION('','',#4);\n#6=PRODUCT_DEFINITION('design','',#5,#3);\n"
      "#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n#8=SHAPE_DEFINITION_REPRESENTATION(#7,#9);\n"
      "#9=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(#50),#10);\n"
      "#10=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12)) "
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#11)) REPRESENTATION_CONTEXT('',''));\n"
      "#11=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#11,'','');\n"
      "#50=GEOMETRIC_SET('',(#51,#55));\n#51=AXIS2_PLACEMENT_3D('CSYS A',#52,#53,#54);\n"
      "#52=CARTESIAN_POINT('',(1.,2.,3.));\n#53=DIRECTION('',(0.,0.,1.));\n#54=DIRECTION('',(1.,0.,0.));\n"
      "#55=POLYLINE('Wire B',(#52,#56));\n#56=CARTESIAN_POINT('',(5.,8.,0.));\n"
      "#60=PRESENTATION_LAYER_ASSIGNMENT('7','axes',(#51));\n"
      "#61=PRESENTATION_LAYER_ASSIGNMENT('9','wires',(#55));\n";
  ScratchFolder folder;
  folder.Write("wire.stp",
               "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
               "FILE_NAME('wire.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
               "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
                   data + "ENDSEC;\nEND-ISO-10303-21;\n");
  auto run = RunProgram(STEP2GAV_PATH, {"-iwire.stp", "-owire.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(GAV2STEP_PATH, {"-iwire.gav", "-oback.stp"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::string text = FileText(folder.Path("back.stp"));
  for (const auto& [type, name, layer] : {std::array<std::string, 3>{"AXIS2_PLACEMENT_3D", "CSYS A", "7"},
                                          std::array<std::string, 3>{"TRIMMED_CURVE", "Wire B", "9"}}) {
    SCOPED_TRACE(name);
    std::smatch item;
    ASSERT_TRUE(std::regex_search(text, item, std::regex("#(\\d+)=" + type + "\\('" + name + "'"))) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("PRESENTATION_LAYER_ASSIGNMENT\\('" + layer + "','[^']*',\\([^)]*#" + item[1].str() + "[,)]")))
        << text;
  }
}

// STEP text of planar triangular faces, numbered from `first`: the points,
// an edge per side (shared by the faces meeting there), each face on the
// plane of its corners, run counter-clockwise about its normal, and a shell
// of them. Returns the text; *shell is the shell's number.
std::string TriangleFaces(int first, const std::vector<std::array<double, 3>>& points,
                          const std::vector<std::array<int, 3>>& faces, bool closed, int* shell) {
  int next = first;
  std::ostringstream text;
  text.precision(17);
  std::vector<int> vertices;
  for (const auto& p : points) {
    text << "#" << next << "=CARTESIAN_POINT('',(" << p[0] << "," << p[1] << "," << p[2] << "));\n";
    text << "#" << next + 1 << "=VERTEX_POINT('',#" << next << ");\n";
    vertices.push_back(next + 1);
    next += 2;
  }
  std::map<std::pair<int, int>, int> edges;  // by the vertices' indices, the lower first
  const auto edge = [&](int a, int b) {
    const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
    if (const auto found = edges.find(key); found != edges.end()) return found->second;
    const auto &from = points[key.first], &to = points[key.second];
    const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    text << "#" << next << "=DIRECTION('',(" << d[0] / length << "," << d[1] / length << "," << d[2] / length
         << "));\n#" << next + 1 << "=VECTOR('',#" << next << "," << length << ");\n#" << next + 2 << "=LINE('',#"
         << vertices[key.first] - 1 << ",#" << next + 1 << ");\n#" << next + 3 << "=EDGE_CURVE('',#"
         << vertices[key.first] << ",#" << vertices[key.second] << ",#" << next + 2 << ",.T.);\n";
    edges[key] = next + 3;
    next += 4;
    return next - 1;
  };
  std::string face_list;
  for (const auto& f : faces) {
    std::string uses;
    for (int k = 0; k < 3; ++k) {
      const int a = f[k], b = f[(k + 1) % 3];
      const int id = edge(a, b);
      text << "#" << next << "=ORIENTED_EDGE('',*,*,#" << id << "," << (a < b ? ".T." : ".F.") << ");\n";
      uses += (uses.empty() ? "#" : ",#") + std::to_string(next++);
    }
    const auto &p0 = points[f[0]], &p1 = points[f[1]], &p2 = points[f[2]];
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]),
                 ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    text << "#" << next << "=DIRECTION('',(" << n[0] / nl << "," << n[1] / nl << "," << n[2] / nl << "));\n#"
         << next + 1 << "=DIRECTION('',(" << u[0] / ul << "," << u[1] / ul << "," << u[2] / ul << "));\n#" << next + 2
         << "=AXIS2_PLACEMENT_3D('',#" << vertices[f[0]] - 1 << ",#" << next << ",#" << next + 1 << ");\n#" << next + 3
         << "=PLANE('',#" << next + 2 << ");\n#" << next + 4 << "=EDGE_LOOP('',(" << uses << "));\n#" << next + 5
         << "=FACE_OUTER_BOUND('',#" << next + 4 << ",.T.);\n#" << next + 6 << "=ADVANCED_FACE('',(#" << next + 5
         << "),#" << next + 3 << ",.T.);\n";
    face_list += (face_list.empty() ? "#" : ",#") + std::to_string(next + 6);
    next += 7;
  }
  text << "#" << next << "=" << (closed ? "CLOSED_SHELL" : "OPEN_SHELL") << "('',(" << face_list << "));\n";
  *shell = next;
  return text.str();
}

// A file of one product whose shape representation #9 (context #10, in mm)
// lists what `data` defines.
std::string OneProductFile(const std::string& name, const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('" + name +
         ".stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
         "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
         "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n#4=PRODUCT('" +
         name + "','" + name +
         "','',(#2));\n"
         "#5=PRODUCT_DEFINITION_FORMATION('','',#4);\n#6=PRODUCT_DEFINITION('design','',#5,#3);\n"
         "#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n#8=SHAPE_DEFINITION_REPRESENTATION(#7,#9);\n"
         "#10=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12)) "
         "GLOBAL_UNIT_ASSIGNED_CONTEXT((#11)) REPRESENTATION_CONTEXT('',''));\n"
         "#11=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
         "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#11,'','');\n" +
         data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// A representation listing a surface model, a solid and a surface model
// again: the writer puts each kind in a representation of its own, so the
// volumes come back kind by kind; written kind by kind, a second pass writes
// the same instances and values.
TEST(RoundTripOrder, VolumesOfTwoKindsComeBackAsTheyWereWritten) {
  int tetrahedron = 0, first = 0, second = 0;
  std::string data = TriangleFaces(100, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}},
                                   {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, true, &tetrahedron) +
                     TriangleFaces(300, {{20, 0, 0}, {30, 0, 0}, {20, 10, 0}}, {{0, 1, 2}}, false, &first) +
                     TriangleFaces(500, {{40, 0, 0}, {50, 0, 0}, {40, 10, 0}}, {{0, 1, 2}}, false, &second);
  data += "#700=MANIFOLD_SOLID_BREP('tetrahedron',#" + std::to_string(tetrahedron) +
          ");\n#701=SHELL_BASED_SURFACE_MODEL('first',(#" + std::to_string(first) +
          "));\n#702=SHELL_BASED_SURFACE_MODEL('second',(#" + std::to_string(second) +
          "));\n#9=SHAPE_REPRESENTATION('',(#701,#700,#702),#10);\n";
  ScratchFolder folder;
  folder.Write("mixed.stp", OneProductFile("mixed", data));
  auto run = RunProgram(STEP2GAV_PATH, {"-imixed.stp", "-opass1.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-oout1.stp", "-f214"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const OcctShape written = ReadWithOpenCascade(folder.Path("out1.stp"));
  EXPECT_EQ(written.counts[0], 1);
  EXPECT_EQ(written.counts[2], 6);
  run = RunProgram(STEP2GAV_PATH, {"-iout1.stp", "-opass2.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(GAV2STEP_PATH, {"-ipass2.gav", "-oout2.stp", "-f214"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  // The same instances in the same order, each of the same values.
  const auto in_order = [](const std::string& path) {
    std::vector<std::string> types;
    const std::regex head("^\\s*#\\d+\\s*=\\s*([A-Z_0-9]+)");
    for (const std::string& statement : Statements(path)) {
      std::smatch match;
      if (std::regex_search(statement, match, head)) types.push_back(match[1].str());
    }
    return types;
  };
  EXPECT_EQ(in_order(folder.Path("out1.stp")), in_order(folder.Path("out2.stp")));
  const FileContents a = Contents(folder.Path("out1.stp")), b = Contents(folder.Path("out2.stp"));
  ASSERT_EQ(a.reals.size(), b.reals.size());
  for (std::size_t i = 0; i < a.reals.size(); ++i) EXPECT_TRUE(Near(b.reals[i], a.reals[i], 1e-9)) << i;
}

// Makes the first face of `text` unreadable (its plane becomes an offset of
// itself) and returns the face's number.
int LoseFirstFace(std::string* text) {
  const std::regex plane("#(\\d+)=PLANE\\('',#\\d+\\);");
  std::smatch match;
  if (!std::regex_search(*text, match, plane)) return 0;
  const std::string id = match[1].str();
  *text = match.prefix().str() + "#" + id + "=OFFSET_SURFACE('',#" + id + ",1.,.F.);" + match.suffix().str();
  std::smatch face;
  if (!std::regex_search(*text, face, std::regex("#(\\d+)=ADVANCED_FACE\\('',\\(#\\d+\\),#" + id + ","))) return 0;
  return std::stoi(face[1].str());
}

// A closed shell that loses a face has a hole: every kind of shell is read
// as an open one, its solid's loss named, and no closed shell is written.
TEST(RoundTripShells, AClosedShellThatLosesAFaceIsWrittenOpen) {
  struct Case {
    const char* what;
    int lose;            // 0 none, 1 the outer shell's face, 2 the void's
    bool with_void;      // a brep_with_voids around a small tetrahedron
    bool surface_model;  // the closed shell in a shell-based surface model
    int solids, shells, faces;
  } cases[] = {
      {"a solid's closed shell whole", 0, false, false, 1, 1, 4},
      {"a solid's closed shell less a face", 1, false, false, 0, 1, 3},
      {"a solid with a void, whole", 0, true, false, 1, 2, 8},
      {"a solid with a void, its outer shell less a face", 1, true, false, 0, 2, 7},
      {"a solid with a void, the void less a face", 2, true, false, 0, 2, 7},
      {"a closed shell of a surface model less a face", 1, false, true, 0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int outer = 0, cavity = 0;
    std::string outer_text = TriangleFaces(100, {{0, 0, 0}, {30, 0, 0}, {0, 30, 0}, {0, 0, 30}},
                                           {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, true, &outer);
    std::string void_text = c.with_void ? TriangleFaces(300, {{2, 2, 2}, {5, 2, 2}, {2, 5, 2}, {2, 2, 5}},
                                                        {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, true, &cavity)
                                        : "";
    const int lost = c.lose == 1 ? LoseFirstFace(&outer_text) : c.lose == 2 ? LoseFirstFace(&void_text) : 0;
    ASSERT_EQ(lost != 0, c.lose != 0);
    std::string data = outer_text + void_text;
    const char* item = "#700";
    if (c.surface_model) {
      data += "#700=SHELL_BASED_SURFACE_MODEL('model',(#" + std::to_string(outer) + "));\n";
    } else if (c.with_void) {
      data += "#699=ORIENTED_CLOSED_SHELL('',*,#" + std::to_string(cavity) + ",.F.);\n#700=BREP_WITH_VOIDS('solid',#" +
              std::to_string(outer) + ",(#699));\n";
    } else {
      data += "#700=MANIFOLD_SOLID_BREP('solid',#" + std::to_string(outer) + ");\n";
    }
    data += std::string("#9=SHAPE_REPRESENTATION('',(") + item + "),#10);\n";
    ScratchFolder folder;
    folder.Write("shells.stp", OneProductFile("shells", data));
    auto run = RunProgram(STEP2GAV_PATH, {"-ishells.stp", "-oshells.gav", "-xshells.xml"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    if (lost != 0) {
      // The void is named as the solid lists it.
      std::string warning =
          (c.lose == 2 ? std::string("oriented_closed_shell #699") : "closed_shell #" + std::to_string(outer)) +
          " is read as an open shell: its face #" + std::to_string(lost) + " is not read";
      if (!c.surface_model)
        warning += std::string("; ") + (c.with_void ? "brep_with_voids" : "manifold_solid_brep") +
                   " #700 is not read as a solid";
      EXPECT_NE(run.console.find("WARNING: " + warning), std::string::npos) << run.console;
      EXPECT_NE(folder.Read("shells.xml").find(warning), std::string::npos);
    } else {
      EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    }
    run = RunProgram(GAV2STEP_PATH, {"-ishells.gav", "-oout.stp", "-f214"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string written = folder.Read("out.stp");
    EXPECT_EQ(written.find("CLOSED_SHELL") != std::string::npos, c.solids == 1);
    const OcctShape shape = ReadWithOpenCascade(folder.Path("out.stp"));
    ASSERT_TRUE(shape.read);
    EXPECT_EQ(shape.counts[0], c.solids);
    EXPECT_EQ(shape.counts[1], c.shells);
    EXPECT_EQ(shape.counts[2], c.faces);
    if (c.solids == 1) {
      EXPECT_TRUE(shape.valid);
      EXPECT_NEAR(shape.volume, 4500.0 - (c.with_void ? 4.5 : 0.0), 1e-6);
    }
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
