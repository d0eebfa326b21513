// Edges whose ends a file gave in each other's place, and oriented edges
// listed the wrong way round in a loop: read, written back and read by Open
// CASCADE, the solid is the intended one, whichever edge each loop lists
// first, and each mend is told in both logs. The intended volume comes from
// the file's own numbers, not from either reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

// Named, not anonymous: the test's other files share its unity build.
namespace edge_use_joins {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::ScratchFolder;
using writer_test::OcctShape;
using writer_test::ReadWithOpenCascade;

// What a run of both programs gives: the warnings of each log and Open
// CASCADE's reading of the written file.
struct RoundTrip {
  std::string console;
  std::vector<std::string> logged;  // XML log texts
  OcctShape shape;

  bool Told(const std::string& text) const {
    return console.find("WARNING: " + text) != std::string::npos &&
           std::any_of(logged.begin(), logged.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // The warnings of edges and uses turned, sorted.
  std::vector<std::string> Mends() const {
    std::vector<std::string> mends;
    for (const std::string& line : logged)
      if (line.find("runs against its loop") != std::string::npos || line.find("ends are swapped") != std::string::npos)
        mends.push_back(line);
    std::sort(mends.begin(), mends.end());
    return mends;
  }
  bool ToldAnywhere(const std::string& text) const {
    return console.find(text) != std::string::npos ||
           std::any_of(logged.begin(), logged.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

RoundTrip RunBothWays(const ScratchFolder& folder, const std::string& source_text) {
  RoundTrip trip;
  const std::string source = folder.Path("source.stp");
  std::ofstream(source, std::ios::binary) << source_text;
  const auto read = RunProgram(STEP2GAV_PATH, {"-i" + source, "-oin.gav", "-xread.xml"}, folder.path());
  EXPECT_EQ(read.exit_status, 0) << read.console;
  trip.console = read.console;
  for (const auto& message : testing_support::XmlLogMessages(ReadText(folder.Path("read.xml"))))
    trip.logged.push_back(message.text);
  const std::string out = folder.Path("out.stp");
  const auto write = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out}, folder.path());
  EXPECT_EQ(write.exit_status, 0) << write.console;
  trip.shape = ReadWithOpenCascade(out);
  return trip;
}

// The text with one instance's record replaced; empty when it has no such.
std::string Replaced(const std::string& text, const std::string& record, const std::string& by) {
  const std::size_t at = text.find(record);
  if (at == std::string::npos) return "";
  return text.substr(0, at) + by + text.substr(at + record.size());
}

// ---------------------------------------------------------------------------
// The pocket: a 12 x 4 x 12 box with a blind D-shaped pocket (Open CASCADE's
// own export). The pocket floor's arc #486 runs from #413 to #411 along its
// circle; the pocket's wall lists it in #484, the floor in #512.

std::string PocketSource() { return writer_test::SharedDir() + "/repro/translator9/pocket_ok.stp"; }

// A number of an instance's record, the n-th after its opening parenthesis.
double NumberOf(const std::string& text, const std::string& instance, int n) {
  const std::size_t at = text.find("\n" + instance + " = ");
  if (at == std::string::npos) return NAN;
  const std::string record = text.substr(at, text.find(';', at) - at);
  static const std::regex kNumber(R"([-+]?\d+\.\d*(E[-+]?\d+)?)");
  auto it = std::sregex_iterator(record.begin(), record.end(), kNumber);
  for (int k = 0; k < n && it != std::sregex_iterator(); ++k) ++it;
  return it == std::sregex_iterator() ? NAN : std::stod((*it)[0]);
}

// The box (corners #23 and #221) less the half disc of #488's radius from
// the pocket's rim (#316) down to its floor (#412).
double PocketVolume(const std::string& text) {
  double box = 1.0;
  for (int k = 0; k < 3; ++k) box *= std::fabs(NumberOf(text, "#221", k) - NumberOf(text, "#23", k));
  const double radius = NumberOf(text, "#488", 0);
  const double depth = NumberOf(text, "#316", 1) - NumberOf(text, "#412", 1);
  return box - 0.5 * M_PI * radius * radius * depth;
}

struct PocketCase {
  bool swapped;         // #486 from #411 to #413
  int wall_rotation;    // #484 listed from its n-th edge
  int floor_rotation;   // #512 likewise
  bool sense_false;     // #486 runs against its circle, whose axis is turned
  const char* flipped;  // an oriented edge whose orientation is turned, or ""
};

std::string PocketName(const PocketCase& c) {
  std::string name = std::string(c.swapped ? "swapped" : "ok") + "_wall" + std::to_string(c.wall_rotation) + "_floor" +
                     std::to_string(c.floor_rotation) + (c.sense_false ? "_senseF" : "_senseT");
  if (*c.flipped != '\0') name += std::string("_flip") + (c.flipped + 1);
  return name;
}

std::string Rotated(const std::vector<std::string>& list, int by) {
  std::string text;
  for (std::size_t k = 0; k < list.size(); ++k) text += (k ? "," : "") + list[(k + by) % list.size()];
  return text;
}

std::string PocketVariant(std::string text, const PocketCase& c) {
  const std::string edge = "#486 = EDGE_CURVE('',#413,#411,#487,.T.);";
  text = Replaced(text, edge,
                  std::string("#486 = EDGE_CURVE('',") + (c.swapped ? "#411,#413" : "#413,#411") + ",#487," +
                      (c.sense_false ? ".F." : ".T.") + ");");
  if (c.sense_false) text = Replaced(text, "#491 = DIRECTION('',(-0.,1.,0.));", "#491 = DIRECTION('',(0.,-1.,0.));");
  text = Replaced(text, "#484 = EDGE_LOOP('',(#485,#507,#508,#509));",
                  "#484 = EDGE_LOOP('',(" + Rotated({"#485", "#507", "#508", "#509"}, c.wall_rotation) + "));");
  text = Replaced(text, "#512 = EDGE_LOOP('',(#513,#514));",
                  "#512 = EDGE_LOOP('',(" + Rotated({"#513", "#514"}, c.floor_rotation) + "));");
  if (*c.flipped != '\0') {
    const std::regex use(std::string("(\n") + c.flipped + R"( = ORIENTED_EDGE\('',\*,\*,#\d+,)\.([TF])\.\);)");
    std::smatch match;
    if (!std::regex_search(text, match, use)) return "";
    text = match.prefix().str() + match[1].str() + (match[2] == "T" ? ".F." : ".T.") + ");" + match.suffix().str();
  }
  return text;
}

std::vector<PocketCase> PocketCases() {
  std::vector<PocketCase> cases;
  for (const bool swapped : {false, true})
    for (int wall = 0; wall < 4; ++wall)
      for (int floor = 0; floor < 2; ++floor)
        for (const bool sense_false : {false, true})
          // The arc's use in the wall and in the floor, and another edge of the wall.
          for (const char* flipped : {"", "#485", "#513", "#509"})
            cases.push_back({swapped, wall, floor, sense_false, flipped});
  return cases;
}

// One fault (the arc's ends swapped, or one oriented edge turned), or the
// arc's ends swapped and another edge of the wall turned, give the intended
// solid wherever each loop's list starts, each mend told in both logs; no
// fault gives it untold. The arc's ends swapped and one of its own uses
// turned leave one loop joined and the other not, which the loops cannot
// tell from a single turned use: a mend is still told, and the mends do not
// depend on where the lists start (the kernel may still make the face that
// stays wrong differently).
TEST(EdgeUseJoins, ThePocketIsReadAsIntendedWhereverItsLoopsStart) {
  const std::string text = ReadText(PocketSource());
  if (text.empty()) SHARED_DATA_ABSENT() << PocketSource();
  const double volume = PocketVolume(text);
  ASSERT_NEAR(volume, 533.588, 1e-3);
  std::map<std::string, std::vector<std::string>> mends_of_first_rotation;
  for (const PocketCase& c : PocketCases()) {
    SCOPED_TRACE(PocketName(c));
    const std::string variant = PocketVariant(text, c);
    ASSERT_FALSE(variant.empty());
    ScratchFolder folder;
    const RoundTrip trip = RunBothWays(folder, variant);
    const bool flipped = *c.flipped != '\0';
    const std::string swap_text =
        "edge_curve #486 meets neither of its two loops where they use it: its ends are swapped: read from #413 to "
        "#411";
    const std::string turn_text = std::string("oriented_edge ") + c.flipped + " of edge_loop #";
    const bool arc_use_flipped = std::string(c.flipped) == "#485" || std::string(c.flipped) == "#513";
    if (c.swapped && arc_use_flipped) {
      EXPECT_FALSE(trip.Mends().empty()) << trip.console;
    } else {
      EXPECT_TRUE(trip.shape.valid);
      EXPECT_NEAR(trip.shape.volume, volume, 1e-6 * volume);
      EXPECT_EQ(trip.shape.counts, (std::array<int, 5>{1, 1, 9, 18, 12}));
      EXPECT_EQ(trip.Told(swap_text), c.swapped) << trip.console;
      EXPECT_EQ(trip.ToldAnywhere("runs against its loop"), flipped) << trip.console;
      if (flipped) {
        EXPECT_TRUE(trip.Told(turn_text)) << trip.console;
      }
      if (!c.swapped && !flipped) {
        EXPECT_EQ(trip.console.find("WARNING"), std::string::npos) << trip.console;
      }
    }
    // Wherever the lists start, the same uses are turned.
    const std::string key = std::string(c.swapped ? "s" : "") + (c.sense_false ? "F" : "T") + c.flipped;
    const auto [earlier, first] = mends_of_first_rotation.emplace(key, trip.Mends());
    if (!first) {
      EXPECT_EQ(trip.Mends(), earlier->second);
    }
  }
}

// ---------------------------------------------------------------------------
// Generated prisms: a convex polygon, one of its sides bulging out as a half
// circle, extruded, placed anywhere in any direction; one edge's ends
// swapped and each loop listed from a random edge.

using Point = std::array<double, 3>;

struct PrismCase {
  int sides;
  int arc_side;  // the side that is a half circle
  double radius_mm, height_mm;
  Point at;                    // where the base's centre is
  std::array<Point, 3> axes;   // the prism's frame: x, y and the extrusion
  int swapped_edge;            // bottom sides, then top sides, then verticals
  std::vector<int> rotations;  // per face
  double volume_mm3;           // from the profile's own figures
};

// A STEP text of the prism, its edges numbered in the order above.
struct PrismText {
  std::string text;
  std::vector<int> edge_ids;
  std::vector<std::array<int, 2>> edge_vertices;  // as intended
};

// A STEP real: always with its point.
std::string Real(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17G", value);
  std::string text = buffer;
  if (text.find('.') == std::string::npos) text.insert(std::min(text.find('E'), text.size()), ".");
  return text;
}

class StepText {
 public:
  int Add(const std::string& record) {
    lines_ += "#" + std::to_string(++last_) + "=" + record + ";\n";
    return last_;
  }
  int AddPoint(const Point& p) { return Add("CARTESIAN_POINT(''," + Triple(p) + ")"); }
  int AddDirection(const Point& d) { return Add("DIRECTION(''," + Triple(d) + ")"); }
  int AddPlacement(const Point& at, const Point& z, const Point& x) {
    const int o = AddPoint(at);
    const int zd = AddDirection(z);
    const int xd = AddDirection(x);
    return Add("AXIS2_PLACEMENT_3D(''," + Ref(o) + "," + Ref(zd) + "," + Ref(xd) + ")");
  }
  static std::string Ref(int id) { return "#" + std::to_string(id); }
  const std::string& Lines() const { return lines_; }

 private:
  static std::string Triple(const Point& p) { return "(" + Real(p[0]) + "," + Real(p[1]) + "," + Real(p[2]) + ")"; }
  std::string lines_;
  int last_ = 0;
};

Point Add(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Point Scale(const Point& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

PrismText WritePrism(const PrismCase& c) {
  // Profile in the frame's x, y; the polygon counterclockwise about z.
  std::vector<std::array<double, 2>> corners;
  for (int k = 0; k < c.sides; ++k) {
    const double angle = 2.0 * M_PI * k / c.sides;
    corners.push_back({c.radius_mm * std::cos(angle), c.radius_mm * std::sin(angle)});
  }
  const auto place = [&](double x, double y, double z) {
    return Add(c.at, Add(Scale(c.axes[0], x), Add(Scale(c.axes[1], y), Scale(c.axes[2], z))));
  };
  const auto in_frame = [&](double x, double y, double z) {
    return Add(Scale(c.axes[0], x), Add(Scale(c.axes[1], y), Scale(c.axes[2], z)));
  };
  StepText s;
  const int n = c.sides;
  std::vector<int> bottom(n), top(n);
  for (int k = 0; k < n; ++k) {
    bottom[k] = s.Add("VERTEX_POINT(''," + StepText::Ref(s.AddPoint(place(corners[k][0], corners[k][1], 0))) + ")");
    top[k] =
        s.Add("VERTEX_POINT(''," + StepText::Ref(s.AddPoint(place(corners[k][0], corners[k][1], c.height_mm))) + ")");
  }
  PrismText prism;
  // Edges: bottom side k from corner k to k + 1, top side likewise, vertical
  // k from bottom to top.
  const auto side_curve = [&](int k, double z) {
    const auto& p = corners[k];
    const auto& q = corners[(k + 1) % n];
    if (k != c.arc_side) {
      const Point d = in_frame(q[0] - p[0], q[1] - p[1], 0);
      const int v = s.Add("VECTOR(''," + StepText::Ref(s.AddDirection(d)) + ",1.)");
      return s.Add("LINE(''," + StepText::Ref(s.AddPoint(place(p[0], p[1], z))) + "," + StepText::Ref(v) + ")");
    }
    const double mx = 0.5 * (p[0] + q[0]), my = 0.5 * (p[1] + q[1]);
    const double r = 0.5 * std::hypot(q[0] - p[0], q[1] - p[1]);
    // From p counterclockwise about z: outward of the polygon.
    const int frame = s.AddPlacement(place(mx, my, z), c.axes[2], in_frame((p[0] - mx) / r, (p[1] - my) / r, 0));
    return s.Add("CIRCLE(''," + StepText::Ref(frame) + "," + Real(r) + ")");
  };
  const auto edge = [&](int from, int to, int curve) {
    prism.edge_vertices.push_back({from, to});
    const int id =
        s.Add("EDGE_CURVE(''," + StepText::Ref(from) + "," + StepText::Ref(to) + "," + StepText::Ref(curve) + ",.T.)");
    prism.edge_ids.push_back(id);
    return id;
  };
  for (int k = 0; k < n; ++k) edge(bottom[k], bottom[(k + 1) % n], side_curve(k, 0));
  for (int k = 0; k < n; ++k) edge(top[k], top[(k + 1) % n], side_curve(k, c.height_mm));
  for (int k = 0; k < n; ++k) {
    const int v = s.Add("VECTOR(''," + StepText::Ref(s.AddDirection(c.axes[2])) + ",1.)");
    const int line = s.Add("LINE(''," + StepText::Ref(s.AddPoint(place(corners[k][0], corners[k][1], 0))) + "," +
                           StepText::Ref(v) + ")");
    edge(bottom[k], top[k], line);
  }
  // Each face's uses, counterclockwise about its outward normal.
  std::vector<std::vector<std::pair<int, bool>>> loops;
  std::vector<std::pair<int, bool>> base, lid;
  for (int k = n - 1; k >= 0; --k) base.push_back({k, false});
  for (int k = 0; k < n; ++k) lid.push_back({n + k, true});
  loops.push_back(base);
  loops.push_back(lid);
  for (int k = 0; k < n; ++k)
    loops.push_back({{k, true}, {2 * n + (k + 1) % n, true}, {n + k, false}, {2 * n + k, false}});
  std::vector<int> faces;
  for (std::size_t f = 0; f < loops.size(); ++f) {
    std::string list;
    const auto& uses = loops[f];
    for (std::size_t u = 0; u < uses.size(); ++u) {
      const auto& [index, along] = uses[(u + c.rotations[f]) % uses.size()];
      const int use =
          s.Add("ORIENTED_EDGE('',*,*," + StepText::Ref(prism.edge_ids[index]) + "," + (along ? ".T." : ".F.") + ")");
      list += (u ? "," : "") + StepText::Ref(use);
    }
    const int loop = s.Add("EDGE_LOOP('',(" + list + "))");
    const int bound = s.Add("FACE_OUTER_BOUND(''," + StepText::Ref(loop) + ",.T.)");
    int surface = 0;
    if (f < 2) {
      const Point normal = Scale(c.axes[2], f == 0 ? -1.0 : 1.0);
      surface = s.Add("PLANE(''," +
                      StepText::Ref(s.AddPlacement(place(0, 0, f == 0 ? 0 : c.height_mm), normal, c.axes[0])) + ")");
    } else {
      const int k = static_cast<int>(f) - 2;
      const auto& p = corners[k];
      const auto& q = corners[(k + 1) % n];
      if (k == c.arc_side) {
        const double mx = 0.5 * (p[0] + q[0]), my = 0.5 * (p[1] + q[1]);
        const double r = 0.5 * std::hypot(q[0] - p[0], q[1] - p[1]);
        const int frame = s.AddPlacement(place(mx, my, 0), c.axes[2], in_frame((p[0] - mx) / r, (p[1] - my) / r, 0));
        surface = s.Add("CYLINDRICAL_SURFACE(''," + StepText::Ref(frame) + "," + Real(r) + ")");
      } else {
        const double length = std::hypot(q[0] - p[0], q[1] - p[1]);
        const Point along = in_frame((q[0] - p[0]) / length, (q[1] - p[1]) / length, 0);
        const Point outward = in_frame((q[1] - p[1]) / length, -(q[0] - p[0]) / length, 0);
        surface = s.Add("PLANE(''," + StepText::Ref(s.AddPlacement(place(p[0], p[1], 0), outward, along)) + ")");
      }
    }
    faces.push_back(s.Add("ADVANCED_FACE('',(" + StepText::Ref(bound) + ")," + StepText::Ref(surface) + ",.T.)"));
  }
  std::string face_list;
  for (std::size_t f = 0; f < faces.size(); ++f) face_list += (f ? "," : "") + StepText::Ref(faces[f]);
  const int shell = s.Add("CLOSED_SHELL('',(" + face_list + "))");
  const int solid = s.Add("MANIFOLD_SOLID_BREP('prism'," + StepText::Ref(shell) + ")");
  const int length = s.Add("(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.))");
  const int angle = s.Add("(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.))");
  const int solid_angle = s.Add("(NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT())");
  const int uncertainty = s.Add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + StepText::Ref(length) +
                                ",'distance_accuracy_value','')");
  const int context =
      s.Add("(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" + StepText::Ref(uncertainty) +
            ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" + StepText::Ref(length) + "," + StepText::Ref(angle) + "," +
            StepText::Ref(solid_angle) + ")) REPRESENTATION_CONTEXT('',''))");
  const int origin = s.AddPlacement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const int representation = s.Add("ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + StepText::Ref(origin) + "," +
                                   StepText::Ref(solid) + ")," + StepText::Ref(context) + ")");
  const int application = s.Add("APPLICATION_CONTEXT('core data for automotive mechanical design processes')");
  s.Add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," +
        StepText::Ref(application) + ")");
  const int product_context = s.Add("PRODUCT_CONTEXT(''," + StepText::Ref(application) + ",'mechanical')");
  const int product = s.Add("PRODUCT('prism','prism','',(" + StepText::Ref(product_context) + "))");
  const int formation = s.Add("PRODUCT_DEFINITION_FORMATION('',''," + StepText::Ref(product) + ")");
  const int definition_context =
      s.Add("PRODUCT_DEFINITION_CONTEXT('part definition'," + StepText::Ref(application) + ",'design')");
  const int definition = s.Add("PRODUCT_DEFINITION('design',''," + StepText::Ref(formation) + "," +
                               StepText::Ref(definition_context) + ")");
  const int shape = s.Add("PRODUCT_DEFINITION_SHAPE('',''," + StepText::Ref(definition) + ")");
  s.Add("SHAPE_DEFINITION_REPRESENTATION(" + StepText::Ref(shape) + "," + StepText::Ref(representation) + ")");
  prism.text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('prism','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
      s.Lines() + "ENDSEC;\nEND-ISO-10303-21;\n";
  return prism;
}

// The text with the ends of one edge given in each other's place.
std::string WithEndsSwapped(const PrismText& prism, int edge) {
  const std::string id = StepText::Ref(prism.edge_ids[edge]);
  const std::string from = StepText::Ref(prism.edge_vertices[edge][0]);
  const std::string to = StepText::Ref(prism.edge_vertices[edge][1]);
  return Replaced(prism.text, id + "=EDGE_CURVE(''," + from + "," + to + ",",
                  id + "=EDGE_CURVE(''," + to + "," + from + ",");
}

std::vector<PrismCase> PrismCases(unsigned seed, int count) {
  std::mt19937 random(seed);
  const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<>(low, high)(random); };
  const auto pick = [&](int below) { return std::uniform_int_distribution<>(0, below - 1)(random); };
  std::vector<PrismCase> cases;
  for (int k = 0; k < count; ++k) {
    PrismCase c;
    c.sides = 3 + pick(4);
    c.arc_side = pick(c.sides);
    c.radius_mm = std::pow(10.0, uniform(-2, 3));
    c.height_mm = c.radius_mm * uniform(0.1, 3);
    // Every third at the origin: a bound relative to a coordinate vanishes there.
    c.at = k % 3 == 0 ? Point{0, 0, 0} : Point{uniform(-1e3, 1e3), uniform(-1e3, 1e3), uniform(-1e3, 1e3)};
    // A random frame: an axis and an angle (Rodrigues).
    Point axis{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    axis = Scale(axis, 1.0 / norm);
    const double angle = uniform(0, 2 * M_PI);
    const double cs = std::cos(angle), sn = std::sin(angle), t = 1 - cs;
    const auto& [x, y, z] = axis;
    c.axes = {Point{t * x * x + cs, t * x * y + sn * z, t * x * z - sn * y},
              Point{t * x * y - sn * z, t * y * y + cs, t * y * z + sn * x},
              Point{t * x * z + sn * y, t * y * z - sn * x, t * z * z + cs}};
    c.swapped_edge = pick(3 * c.sides);
    for (int f = 0; f < c.sides + 2; ++f) c.rotations.push_back(pick(f < 2 ? c.sides : 4));
    // The polygon's area, and the half disc over one side.
    const double side = 2 * c.radius_mm * std::sin(M_PI / c.sides);
    const double polygon = 0.5 * c.sides * c.radius_mm * c.radius_mm * std::sin(2 * M_PI / c.sides);
    c.volume_mm3 = c.height_mm * (polygon + 0.5 * M_PI * (side / 2) * (side / 2));
    cases.push_back(c);
  }
  return cases;
}

// Any one edge of a prism with its ends swapped (a side of the half circle
// among them, whose curve then runs the other half) gives the intended
// prism, told in both logs with the edge's ends as read.
TEST(EdgeUseJoins, AGeneratedPrismWithOneEdgesEndsSwappedIsReadAsIntended) {
  for (const PrismCase& c : PrismCases(93, 24)) {
    const PrismText prism = WritePrism(c);
    SCOPED_TRACE(::testing::Message() << c.sides << " sides, half circle on side " << c.arc_side << ", radius "
                                      << c.radius_mm << " mm, edge " << c.swapped_edge << " swapped");
    const std::string source = WithEndsSwapped(prism, c.swapped_edge);
    ASSERT_FALSE(source.empty());
    ScratchFolder folder;
    const RoundTrip trip = RunBothWays(folder, source);
    EXPECT_TRUE(trip.shape.valid);
    EXPECT_NEAR(trip.shape.volume, c.volume_mm3, 1e-6 * c.volume_mm3);
    EXPECT_EQ(trip.shape.counts, (std::array<int, 5>{1, 1, c.sides + 2, 3 * c.sides, 2 * c.sides}));
    const auto& ends = prism.edge_vertices[c.swapped_edge];
    EXPECT_TRUE(trip.Told("edge_curve " + StepText::Ref(prism.edge_ids[c.swapped_edge]) +
                          " meets neither of its two loops where they use it: its ends are swapped: read from " +
                          StepText::Ref(ends[0]) + " to " + StepText::Ref(ends[1])))
        << trip.console;
    EXPECT_FALSE(trip.ToldAnywhere("runs against its loop")) << trip.console;
  }
}

// The generator's own prisms, untouched, read as intended and untold: the
// oracle and the text agree before any fault is made.
TEST(EdgeUseJoins, AGeneratedPrismAsWrittenIsReadAsIntended) {
  for (const PrismCase& c : PrismCases(93, 6)) {
    ScratchFolder folder;
    const RoundTrip trip = RunBothWays(folder, WritePrism(c).text);
    EXPECT_TRUE(trip.shape.valid);
    EXPECT_NEAR(trip.shape.volume, c.volume_mm3, 1e-6 * c.volume_mm3);
    EXPECT_EQ(trip.console.find("WARNING"), std::string::npos) << trip.console;
  }
}

}  // namespace edge_use_joins
