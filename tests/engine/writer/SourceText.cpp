#include "SourceText.h"

#include <array>
#include <cctype>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace writer_test {
// Named, not anonymous: the test's other files share its unity build.
namespace from_text {

// The parameters of one record of an instance, split at its top level; a
// nested list stays one parameter, with its parentheses.
using Parameters = std::vector<std::string>;

// Each instance's records by entity name: one for a simple instance, one per
// part of a complex one.
using Instances = std::map<long, std::map<std::string, Parameters>>;

// The text from `at` (on an opening parenthesis) to its closing one, split at
// its top-level commas; `at` ends after the closing parenthesis.
Parameters SplitList(const std::string& text, std::size_t& at) {
  Parameters parameters(1);
  int depth = 0;
  bool quoted = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '(' && ++depth == 1) continue;
    if (!quoted && c == ')' && --depth == 0) {
      ++at;
      break;
    }
    if (!quoted && c == ',' && depth == 1) {
      parameters.emplace_back();
    } else if (quoted || !std::isspace(static_cast<unsigned char>(c))) {
      parameters.back() += c;
    }
  }
  return parameters;
}

// One record after `at`: its entity name and parameters; false when none.
bool NextRecord(const std::string& text, std::size_t& at, std::string& name, Parameters& parameters) {
  while (at < text.size() && !std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
  const std::size_t start = at;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
  if (at == start) return false;
  name = text.substr(start, at - start);
  while (at < text.size() && text[at] != '(') ++at;
  if (at == text.size()) return false;
  parameters = SplitList(text, at);
  return true;
}

Instances ReadInstances(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Instances instances;
  std::size_t start = file.find("DATA;");
  if (start == std::string::npos) return instances;
  bool quoted = false;
  for (std::size_t k = start; k < file.size(); ++k) {
    if (file[k] == '\'') quoted = !quoted;
    if (quoted || file[k] != ';') continue;
    const std::string statement = file.substr(start, k - start);
    start = k + 1;
    const std::size_t hash = statement.find('#'), equals = statement.find('=');
    if (hash == std::string::npos || equals == std::string::npos || equals < hash) continue;
    const long id = std::strtol(statement.c_str() + hash + 1, nullptr, 10);
    std::size_t at = equals + 1;
    std::string name;
    Parameters parameters;
    while (NextRecord(statement, at, name, parameters)) instances[id][name] = parameters;
  }
  return instances;
}

long Reference(const std::string& parameter) {
  return parameter.size() > 1 && parameter[0] == '#' ? std::strtol(parameter.c_str() + 1, nullptr, 10) : 0;
}

std::vector<std::string> ListOf(const std::string& parameter) {
  std::size_t at = 0;
  return parameter.empty() || parameter[0] != '(' ? std::vector<std::string>{} : SplitList(parameter, at);
}

std::string Unquoted(const std::string& parameter) {
  return parameter.size() >= 2 && parameter.front() == '\'' ? parameter.substr(1, parameter.size() - 2) : std::string();
}

const Parameters* Record(const Instances& instances, long id, const std::string& name) {
  const auto instance = instances.find(id);
  if (instance == instances.end()) return nullptr;
  const auto record = instance->second.find(name);
  return record != instance->second.end() ? &record->second : nullptr;
}

using Matrix = std::array<double, 16>;  // row by row, the last row 0 0 0 1

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) out[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
  return out;
}

// The inverse of a rigid motion: the rotation transposed.
Matrix RigidInverse(const Matrix& m) {
  Matrix out = kIdentity;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out[row * 4 + column] = m[column * 4 + row];
    out[row * 4 + 3] = -(m[row] * m[3] + m[4 + row] * m[7] + m[8 + row] * m[11]);
  }
  return out;
}

std::array<double, 3> Coordinates(const Instances& instances, long id, std::array<double, 3> fallback) {
  const Parameters* record = Record(instances, id, "CARTESIAN_POINT");
  if (record == nullptr) record = Record(instances, id, "DIRECTION");
  if (record == nullptr || record->size() < 2) return fallback;
  const std::vector<std::string> values = ListOf((*record)[1]);
  std::array<double, 3> result{};
  for (std::size_t k = 0; k < 3 && k < values.size(); ++k) result[k] = std::stod(values[k]);
  return result;
}

std::array<double, 3> Unit(std::array<double, 3> v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (double& c : v) c /= length;
  return v;
}

// An axis2_placement_3d as a matrix: its axes as columns, its location last.
Matrix PlacementMatrix(const Instances& instances, long id) {
  const Parameters* record = Record(instances, id, "AXIS2_PLACEMENT_3D");
  if (record == nullptr || record->size() < 4) return kIdentity;
  const std::array<double, 3> origin = Coordinates(instances, Reference((*record)[1]), {0, 0, 0});
  const std::array<double, 3> z = Unit(Coordinates(instances, Reference((*record)[2]), {0, 0, 1}));
  std::array<double, 3> x = Coordinates(instances, Reference((*record)[3]), {1, 0, 0});
  const double along = x[0] * z[0] + x[1] * z[1] + x[2] * z[2];
  for (int k = 0; k < 3; ++k) x[k] -= along * z[k];
  x = Unit(x);
  const std::array<double, 3> y{z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  Matrix m = kIdentity;
  for (int row = 0; row < 3; ++row) {
    m[row * 4] = x[row];
    m[row * 4 + 1] = y[row];
    m[row * 4 + 2] = z[row];
    m[row * 4 + 3] = origin[row];
  }
  return m;
}

// Millimetres per length unit of the file: that of the first length unit a
// context assigns (or the first there is), an SI unit with its prefix or a
// unit converted from one.
double LengthUnitMm(const Instances& instances) {
  const std::map<std::string, double> prefixes{{"$", 1e3},      {".KILO.", 1e6}, {".DECI.", 1e2},
                                               {".CENTI.", 10}, {".MILLI.", 1},  {".MICRO.", 1e-3}};
  const auto si = [&](const std::map<std::string, Parameters>& records) {
    const auto unit = records.find("SI_UNIT");
    if (unit == records.end() || unit->second.size() < 2) return 0.0;
    const auto prefix = prefixes.find(unit->second[0]);
    return prefix != prefixes.end() ? prefix->second : 0.0;
  };
  std::vector<long> units;
  for (const auto& [id, records] : instances)
    if (const auto context = records.find("GLOBAL_UNIT_ASSIGNED_CONTEXT");
        context != records.end() && !context->second.empty())
      for (const std::string& unit : ListOf(context->second[0])) units.push_back(Reference(unit));
  for (const auto& [id, records] : instances) units.push_back(id);
  for (long id : units) {
    const auto found = instances.find(id);
    if (found == instances.end()) continue;
    const auto& records = found->second;
    if (records.count("LENGTH_UNIT") == 0) continue;
    if (const double mm = si(records); mm != 0.0) return mm;
    const auto converted = records.find("CONVERSION_BASED_UNIT");
    if (converted == records.end() || converted->second.size() < 2) continue;
    const auto measure = instances.find(Reference(converted->second[1]));
    if (measure == instances.end() || measure->second.empty()) continue;
    const Parameters& value = measure->second.begin()->second;  // (LENGTH_MEASURE(25.4), #unit)
    const std::size_t open = value.empty() ? std::string::npos : value[0].find('(');
    const auto base = value.size() >= 2 ? instances.find(Reference(value[1])) : instances.end();
    if (open == std::string::npos || base == instances.end()) continue;
    if (const double mm = si(base->second); mm != 0.0) return std::stod(value[0].substr(open + 1)) * mm;
  }
  return 1.0;
}

struct Assemblies {
  const Instances& instances;
  std::map<long, std::vector<long>> usages;  // by the relating product definition
  std::map<long, long> definition_shape;     // product definition or usage -> its product_definition_shape
  std::map<long, long> shape_of;             // product_definition_shape -> its shape representation
  std::map<long, long> dependent_of;         // product_definition_shape -> a context dependent representation

  explicit Assemblies(const Instances& all) : instances(all) {
    for (const auto& [id, records] : instances) {
      if (const auto usage = records.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE");
          usage != records.end() && usage->second.size() >= 5)
        usages[Reference(usage->second[3])].push_back(id);
      if (const auto shape = records.find("PRODUCT_DEFINITION_SHAPE");
          shape != records.end() && shape->second.size() >= 3)
        definition_shape[Reference(shape->second[2])] = id;
      if (const auto link = records.find("SHAPE_DEFINITION_REPRESENTATION");
          link != records.end() && link->second.size() >= 2)
        shape_of.emplace(Reference(link->second[0]), Reference(link->second[1]));
      if (const auto dependent = records.find("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION");
          dependent != records.end() && dependent->second.size() >= 2)
        dependent_of[Reference(dependent->second[1])] = Reference(dependent->second[0]);
    }
  }

  long Found(const std::map<long, long>& table, long key) const {
    const auto found = table.find(key);
    return found != table.end() ? found->second : 0;
  }

  bool Holds(long representation, long item) const {
    for (const auto& [name, parameters] :
         instances.count(representation) ? instances.at(representation) : std::map<std::string, Parameters>{})
      if (parameters.size() >= 2 && name.find("REPRESENTATION") != std::string::npos)
        for (const std::string& held : ListOf(parameters[1]))
          if (Reference(held) == item) return true;
    return false;
  }

  // Where a usage places its child in its parent's coordinates.
  Matrix UsagePlacement(long usage, long child) const {
    const long relation = Found(dependent_of, Found(definition_shape, usage));
    const Parameters* sides = Record(instances, relation, "REPRESENTATION_RELATIONSHIP");
    const Parameters* with = Record(instances, relation, "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION");
    if (sides == nullptr || sides->size() < 4 || with == nullptr || with->empty()) return kIdentity;
    const Parameters* defined = Record(instances, Reference((*with)[0]), "ITEM_DEFINED_TRANSFORMATION");
    if (defined == nullptr || defined->size() < 4) return kIdentity;
    const long first_item = Reference((*defined)[2]), second_item = Reference((*defined)[3]);
    const Matrix carried =
        Product(PlacementMatrix(instances, second_item), RigidInverse(PlacementMatrix(instances, first_item)));
    const long child_shape = Found(shape_of, Found(definition_shape, child));
    const long first = Reference((*sides)[2]), second = Reference((*sides)[3]);
    const long placed = Holds(second, first_item) && !Holds(first, first_item) ? second : first;
    // Without the child's shape among the two, the first is taken for it.
    const bool child_placed = child_shape == first || child_shape == second ? placed == child_shape : placed == first;
    return child_placed ? carried : RigidInverse(carried);
  }

  std::string ProductName(long definition) const {
    const Parameters* record = Record(instances, definition, "PRODUCT_DEFINITION");
    if (record == nullptr || record->size() < 3) return {};
    const long formation = Reference((*record)[2]);
    const auto found = instances.find(formation);
    if (found == instances.end() || found->second.empty()) return {};
    const Parameters& version = found->second.begin()->second;
    const Parameters* product = version.size() >= 3 ? Record(instances, Reference(version[2]), "PRODUCT") : nullptr;
    return product != nullptr && product->size() >= 2 ? Unquoted((*product)[1]) : std::string();
  }

  void Place(long definition, const Matrix& placement, int depth, std::vector<PlacedPart>& parts) const {
    constexpr int kDeepest = 64;  // a cycle of assemblies is no model
    const auto children = usages.find(definition);
    if (children == usages.end() || depth > kDeepest) {
      PlacedPart part{ProductName(definition), {}};
      for (int k = 0; k < 12; ++k) part.placement[k] = placement[k];
      parts.push_back(part);
      return;
    }
    for (long usage : children->second) {
      const long child = Reference(instances.at(usage).at("NEXT_ASSEMBLY_USAGE_OCCURRENCE")[4]);
      Place(child, Product(placement, UsagePlacement(usage, child)), depth + 1, parts);
    }
  }
};

// ---- Spherical faces ----------------------------------------------------------------------------

using Point = std::array<double, 3>;

Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::vector<double> Numbers(const std::string& parameter) {
  std::vector<double> values;
  for (const std::string& value : ListOf(parameter)) values.push_back(std::stod(value));
  return values;
}

// A curve sampled from one of its points to another (the whole curve for a
// b-spline, whose ends are the edge's vertices), in the curve's own sense.
struct CurveSampler {
  const Instances& instances;
  static constexpr int kSamples = 4096;

  // Empty when the curve is of a kind not sampled here.
  std::vector<Point> Sample(long curve, const Point& from, const Point& to) const {
    const auto found = instances.find(curve);
    if (found == instances.end()) return {};
    const auto& records = found->second;
    for (const char* wrapper : {"SURFACE_CURVE", "SEAM_CURVE"})
      if (const auto record = records.find(wrapper); record != records.end() && !record->second.empty())
        return Sample(Reference(record->second[1]), from, to);
    if (const auto circle = records.find("CIRCLE"); circle != records.end() && circle->second.size() >= 3) {
      const double radius = std::stod(circle->second[2]);
      return Ellipse(PlacementMatrix(instances, Reference(circle->second[1])), radius, radius, from, to);
    }
    if (const auto ellipse = records.find("ELLIPSE"); ellipse != records.end() && ellipse->second.size() >= 4)
      return Ellipse(PlacementMatrix(instances, Reference(ellipse->second[1])), std::stod(ellipse->second[2]),
                     std::stod(ellipse->second[3]), from, to);
    if (records.count("LINE") != 0) {
      std::vector<Point> points;
      for (int k = 0; k <= kSamples; ++k) {
        const double t = static_cast<double>(k) / kSamples;
        points.push_back(
            {from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), from[2] + t * (to[2] - from[2])});
      }
      return points;
    }
    if (records.count("B_SPLINE_CURVE_WITH_KNOTS") != 0) return BSpline(records);
    return {};
  }

  // A circle is an ellipse of equal semi-axes.
  std::vector<Point> Ellipse(const Matrix& frame, double a, double b, const Point& from, const Point& to) const {
    const Point centre{frame[3], frame[7], frame[11]};
    const auto angle = [&](const Point& p) {
      const Point d = Minus(p, centre);
      return std::atan2((d[0] * frame[1] + d[1] * frame[5] + d[2] * frame[9]) / b,
                        (d[0] * frame[0] + d[1] * frame[4] + d[2] * frame[8]) / a);
    };
    const double start = angle(from);
    double sweep = angle(to) - start;
    while (sweep <= 1e-12) sweep += 2 * M_PI;  // the same point twice: the whole circle
    std::vector<Point> points;
    for (int k = 0; k <= kSamples; ++k) {
      const double t = start + sweep * k / kSamples, c = a * std::cos(t), s = b * std::sin(t);
      points.push_back({centre[0] + c * frame[0] + s * frame[1], centre[1] + c * frame[4] + s * frame[5],
                        centre[2] + c * frame[8] + s * frame[9]});
    }
    return points;
  }

  // A simple or complex b-spline curve, rational or not, by de Boor's algorithm.
  std::vector<Point> BSpline(const std::map<std::string, Parameters>& records) const {
    const auto simple = records.find("B_SPLINE_CURVE_WITH_KNOTS");
    const Parameters* curve = &simple->second;  // degree and points first when simple
    std::size_t at = 1;
    if (const auto base = records.find("B_SPLINE_CURVE"); base != records.end()) curve = &base->second, at = 0;
    const Parameters& knotted = simple->second;
    const std::size_t k0 = knotted.size() - 3;  // multiplicities, knots, knot type last
    if (curve->size() < at + 2 || knotted.size() < 3) return {};
    const int degree = std::stoi((*curve)[at]);
    std::vector<Point> poles;
    for (const std::string& pole : ListOf((*curve)[at + 1]))
      poles.push_back(Coordinates(instances, Reference(pole), {}));
    std::vector<double> weights(poles.size(), 1.0);
    if (const auto rational = records.find("RATIONAL_B_SPLINE_CURVE"); rational != records.end())
      weights = Numbers(rational->second[0]);
    const std::vector<double> multiplicities = Numbers(knotted[k0]), values = Numbers(knotted[k0 + 1]);
    std::vector<double> knots;
    for (std::size_t i = 0; i < values.size() && i < multiplicities.size(); ++i)
      knots.insert(knots.end(), static_cast<std::size_t>(multiplicities[i]), values[i]);
    if (weights.size() != poles.size() || knots.size() != poles.size() + degree + 1) return {};
    const double first = knots[degree], last = knots[poles.size()];
    std::vector<Point> points;
    for (int k = 0; k <= kSamples; ++k) {
      const double t = first + (last - first) * k / kSamples;
      std::size_t span = static_cast<std::size_t>(degree);
      while (span + 1 < poles.size() && knots[span + 1] <= t) ++span;
      std::vector<std::array<double, 4>> d;
      for (std::size_t j = span - degree; j <= span; ++j)
        d.push_back({poles[j][0] * weights[j], poles[j][1] * weights[j], poles[j][2] * weights[j], weights[j]});
      for (int r = 1; r <= degree; ++r)
        for (int j = degree; j >= r; --j) {
          const std::size_t i = span - degree + static_cast<std::size_t>(j);
          const double span_length = knots[i + degree + 1 - r] - knots[i];
          const double alpha = span_length > 0 ? (t - knots[i]) / span_length : 0.0;
          for (int c = 0; c < 4; ++c) d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
        }
      points.push_back({d[degree][0] / d[degree][3], d[degree][1] / d[degree][3], d[degree][2] / d[degree][3]});
    }
    return points;
  }
};

// The solid angle (steradians, signed: positive counter-clockwise about the
// outward normal) that a closed polygon of unit vectors encloses, as a fan of
// triangles from a fixed direction (Van Oosterom and Strackee).
double SolidAngle(const std::vector<Point>& directions) {
  constexpr Point apex{0.2672612419124244, 0.5345224838248488, 0.8017837257372732};  // (1, 2, 3), on no axis
  double total = 0.0;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    const Point& a = directions[i];
    const Point& b = directions[(i + 1) % directions.size()];
    total += 2 * std::atan2(Dot(apex, Cross(a, b)), 1 + Dot(apex, a) + Dot(a, b) + Dot(b, apex));
  }
  return total;
}

// A face's edge loops, each a polygon sampled along its edges, run with the
// face on its left as the face's normal sees it when the face's sense is
// true; vertex loops are left out. Empty, with *ok false, where a record or a
// curve is not of the kinds sampled.
std::vector<std::vector<Point>> FaceLoops(const Instances& instances, const Parameters& face, bool* ok) {
  *ok = false;
  const CurveSampler sampler{instances};
  std::vector<std::vector<Point>> loops;
  for (const std::string& bound_text : ListOf(face[1])) {
    const long bound = Reference(bound_text);
    const Parameters* face_bound = Record(instances, bound, "FACE_OUTER_BOUND");
    if (face_bound == nullptr) face_bound = Record(instances, bound, "FACE_BOUND");
    if (face_bound == nullptr || face_bound->size() < 3) return {};
    const Parameters* loop = Record(instances, Reference((*face_bound)[1]), "EDGE_LOOP");
    if (loop == nullptr) continue;  // a vertex loop
    std::vector<Point> polygon;
    for (const std::string& use_text : ListOf((*loop)[1])) {
      const Parameters* use = Record(instances, Reference(use_text), "ORIENTED_EDGE");
      const Parameters* edge =
          use != nullptr && use->size() >= 5 ? Record(instances, Reference((*use)[3]), "EDGE_CURVE") : nullptr;
      if (edge == nullptr || edge->size() < 5) return {};
      const auto vertex = [&](const std::string& text) {
        const Parameters* point = Record(instances, Reference(text), "VERTEX_POINT");
        return point != nullptr && point->size() >= 2 ? Coordinates(instances, Reference((*point)[1]), {}) : Point{};
      };
      const Point start = vertex((*edge)[1]), end = vertex((*edge)[2]);
      const bool same_sense = (*edge)[4] == ".T.";
      std::vector<Point> points = same_sense ? sampler.Sample(Reference((*edge)[3]), start, end)
                                             : sampler.Sample(Reference((*edge)[3]), end, start);
      if (points.empty()) return {};
      if (!same_sense) std::reverse(points.begin(), points.end());
      if ((*use)[4] == ".F.") std::reverse(points.begin(), points.end());
      polygon.insert(polygon.end(), points.begin(), points.end());
    }
    if ((*face_bound)[2] == ".F.") std::reverse(polygon.begin(), polygon.end());
    loops.push_back(std::move(polygon));
  }
  *ok = true;
  return loops;
}

const Parameters* FaceRecord(const Instances& instances, long face) {
  const Parameters* record = Record(instances, face, "ADVANCED_FACE");
  if (record == nullptr) record = Record(instances, face, "FACE_SURFACE");
  return record != nullptr && record->size() >= 4 ? record : nullptr;
}

double SphericalFaceArea(const std::string& path, long face) {
  const Instances instances = ReadInstances(path);
  const Parameters* record = FaceRecord(instances, face);
  if (record == nullptr) return NAN;
  const Parameters* sphere = Record(instances, Reference((*record)[2]), "SPHERICAL_SURFACE");
  if (sphere == nullptr || sphere->size() < 3) return NAN;
  const Matrix frame = PlacementMatrix(instances, Reference((*sphere)[1]));
  const Point centre{frame[3], frame[7], frame[11]};
  const double radius = std::stod((*sphere)[2]);
  bool ok = false;
  const std::vector<std::vector<Point>> loops = FaceLoops(instances, *record, &ok);
  if (!ok) return NAN;
  double enclosed = 0.0;
  for (const std::vector<Point>& loop : loops) {
    std::vector<Point> directions;
    for (const Point& p : loop) {
      const Point d = Minus(p, centre);
      const double length = std::sqrt(Dot(d, d));
      directions.push_back({d[0] / length, d[1] / length, d[2] / length});
    }
    enclosed += SolidAngle(directions);
  }
  if ((*record)[3] == ".F.") enclosed = -enclosed;  // the face's normal points inwards
  enclosed = std::fmod(enclosed, 4 * M_PI);
  if (enclosed < 0) enclosed += 4 * M_PI;
  const double unit_mm = LengthUnitMm(instances);
  return enclosed * radius * radius * unit_mm * unit_mm;
}

// Radians per plane-angle unit of the file: that of a unit converted from
// the radian (a degree), else 1.
double AngleUnitRadians(const Instances& instances) {
  for (const auto& [id, records] : instances) {
    const auto converted = records.find("CONVERSION_BASED_UNIT");
    if (records.count("PLANE_ANGLE_UNIT") == 0 || converted == records.end() || converted->second.size() < 2) continue;
    const auto measure = instances.find(Reference(converted->second[1]));
    if (measure == instances.end() || measure->second.empty()) continue;
    const Parameters& value = measure->second.begin()->second;  // (PLANE_ANGLE_MEASURE(0.01745), #radian)
    const std::size_t open = value.empty() ? std::string::npos : value[0].find('(');
    if (open != std::string::npos) return std::stod(value[0].substr(open + 1));
  }
  return 1.0;
}

// On a cone sigma(u, v) = C + (R + v tan a)(cos u x + sin u y) + v z the area
// element is (R + v tan a) / cos a du dv, so by Green's theorem a region's
// area is the sum over its loops, run counter-clockwise in (u, v), of the
// integral of -G(v) du with G(v) = (R v + v^2 tan a / 2) / cos a. The
// parameters' own normal is the cone's, outward.
double ConicalFaceArea(const std::string& path, long face) {
  const Instances instances = ReadInstances(path);
  const Parameters* record = FaceRecord(instances, face);
  if (record == nullptr) return NAN;
  const Parameters* cone = Record(instances, Reference((*record)[2]), "CONICAL_SURFACE");
  if (cone == nullptr || cone->size() < 4) return NAN;
  const Matrix frame = PlacementMatrix(instances, Reference((*cone)[1]));
  const Point apex_frame{frame[3], frame[7], frame[11]};
  const double radius = std::stod((*cone)[2]);
  const double angle = std::stod((*cone)[3]) * AngleUnitRadians(instances);
  const double slope = std::tan(angle), stretch = 1.0 / std::cos(angle);
  const auto integral = [&](double v) { return (radius * v + 0.5 * slope * v * v) * stretch; };
  bool ok = false;
  const std::vector<std::vector<Point>> loops = FaceLoops(instances, *record, &ok);
  if (!ok) return NAN;
  double area = 0.0;
  for (const std::vector<Point>& loop : loops) {
    double previous_u = 0.0, previous_v = 0.0;
    for (std::size_t k = 0; k <= loop.size(); ++k) {
      const Point d = Minus(loop[k % loop.size()], apex_frame);
      const double x = d[0] * frame[0] + d[1] * frame[4] + d[2] * frame[8];
      const double y = d[0] * frame[1] + d[1] * frame[5] + d[2] * frame[9];
      const double v = d[0] * frame[2] + d[1] * frame[6] + d[2] * frame[10];
      double u = std::atan2(y, x);
      if (k > 0) {
        // The step in u taken the short way round, by the trapezoid rule.
        double du = u - std::remainder(previous_u, 2 * M_PI);
        du = std::remainder(du, 2 * M_PI);
        u = previous_u + du;
        area -= 0.5 * (integral(previous_v) + integral(v)) * du;
      }
      previous_u = u;
      previous_v = v;
    }
  }
  if ((*record)[3] == ".F.") area = -area;  // the face's normal points inwards
  const double unit_mm = LengthUnitMm(instances);
  return area * unit_mm * unit_mm;
}

std::vector<PlacedPart> PlacedParts(const std::string& path) {
  const Instances instances = ReadInstances(path);
  const Assemblies assemblies(instances);
  std::set<long> children;
  for (const auto& [parent, usages] : assemblies.usages)
    for (long usage : usages) children.insert(Reference(instances.at(usage).at("NEXT_ASSEMBLY_USAGE_OCCURRENCE")[4]));
  std::vector<PlacedPart> parts;
  for (const auto& [id, records] : instances)
    if (records.count("PRODUCT_DEFINITION") != 0 && children.count(id) == 0) assemblies.Place(id, kIdentity, 0, parts);
  const double unit_mm = LengthUnitMm(instances);
  for (PlacedPart& part : parts)
    for (int k : {3, 7, 11}) part.placement[k] *= unit_mm;
  return parts;
}

}  // namespace from_text

double SphericalFaceAreaFromText(const std::string& path, long face) {
  return from_text::SphericalFaceArea(path, face);
}

double ConicalFaceAreaFromText(const std::string& path, long face) { return from_text::ConicalFaceArea(path, face); }

std::vector<PlacedPart> PlacedPartsFromText(const std::string& path) { return from_text::PlacedParts(path); }

}  // namespace writer_test
