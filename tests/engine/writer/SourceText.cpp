/*
 * Reads the DATA section of a STEP exchange file as plain text into a map from instance id to its
 * records by entity name, then answers geometric and presentation questions from that map without
 * a CAD kernel. Placements become 4x4 matrices, and CurveSampler turns lines, circles, ellipses
 * and b-splines into point runs. FaceLoops chains those runs into oriented loops, which give areas
 * of spherical, conical, flat and extruded faces. Assemblies walks usage occurrences to place each
 * leaf part, and PresentationOf counts products, named items, layers and colours. Each public
 * function reads the file anew and scales lengths to millimetres by the file's length unit.
 */
#include "SourceText.h"

#include <array>
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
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
  // The list starts with one empty parameter so the first character has somewhere to go; "()"
  // therefore gives one empty string, not an empty list. Example: "(#1,(2.,3.),'a b')" gives "#1",
  // "(2.,3.)" and "'a b'".
  Parameters parameters(1);
  // Parenthesis depth outside strings; `at` must start on the opening parenthesis, which brings it
  // to 1.
  int depth = 0;
  bool quoted = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    // A doubled quote inside a string toggles twice and so leaves the string open. Quote
    // characters are kept, so strings stay quoted in their parameter.
    if (c == '\'') quoted = !quoted;
    // Only the outermost opening parenthesis is dropped; deeper ones stay part of the nested
    // parameter.
    if (!quoted && c == '(' && ++depth == 1) continue;
    // The closing parenthesis that brings depth back to zero ends the list, and `at` is moved past
    // it for the caller.
    if (!quoted && c == ')' && --depth == 0) {
      ++at;
      break;
    }
    // Only commas at depth 1 split; commas inside nested lists or strings stay in the current
    // parameter.
    if (!quoted && c == ',' && depth == 1) {
      parameters.emplace_back();
    } else if (quoted ? c != '\r' && c != '\n' : !std::isspace(static_cast<unsigned char>(c))) {
      // A line break inside a string is no part of it.
      parameters.back() += c;
    }
  }
  // Unbalanced text runs to the end of `text`, and whatever was gathered so far is returned.
  return parameters;
}

// One record after `at`: its entity name and parameters; false when none.
bool NextRecord(const std::string& text, std::size_t& at, std::string& name, Parameters& parameters) {
  while (at < text.size() && !std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
  // Skipping every non-letter passes over the '(' that opens a complex instance and the whitespace
  // between its parts. This lets each call pick up the next part.
  const std::size_t start = at;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
  // No name left means the statement has no further records.
  if (at == start) return false;
  name = text.substr(start, at - start);
  while (at < text.size() && text[at] != '(') ++at;
  // A name with no parameter list after it is not a record.
  if (at == text.size()) return false;
  // SplitList leaves `at` after the record's closing parenthesis, ready for the next part of a
  // complex instance.
  parameters = SplitList(text, at);
  return true;
}

// A file that cannot be opened, or has no "DATA;", gives an empty map, and every query then finds
// nothing.
Instances ReadInstances(const std::string& path) {
  // The whole file is read at once, and statements are cut at each semicolon outside strings.
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Instances instances;
  // Scanning starts at the DATA section, so header statements are never read. The first statement
  // cut is "DATA" itself, which has no '#' and is dropped at the check below.
  std::size_t start = file.find("DATA;");
  if (start == std::string::npos) return instances;
  // Quote tracking keeps a semicolon inside a string from ending a statement.
  bool quoted = false;
  for (std::size_t k = start; k < file.size(); ++k) {
    if (file[k] == '\'') quoted = !quoted;
    if (quoted || file[k] != ';') continue;
    // The statement runs from just after the previous semicolon up to this one, without the
    // semicolon.
    const std::string statement = file.substr(start, k - start);
    start = k + 1;
    const std::size_t hash = statement.find('#'), equals = statement.find('=');
    // Only statements of the form "#id = ..." are instances; ENDSEC and similar statements are
    // skipped.
    if (hash == std::string::npos || equals == std::string::npos || equals < hash) continue;
    // The id is the number right after '#'.
    const long id = std::strtol(statement.c_str() + hash + 1, nullptr, 10);
    std::size_t at = equals + 1;
    std::string name;
    Parameters parameters;
    while (NextRecord(statement, at, name, parameters)) instances[id][name] = parameters;
  }
  return instances;
}

// A parameter "#12" gives 12. Anything else, such as "$", "*", a string or a bare "#", gives 0,
// which callers treat as no reference.
long Reference(const std::string& parameter) {
  return parameter.size() > 1 && parameter[0] == '#' ? std::strtol(parameter.c_str() + 1, nullptr, 10) : 0;
}

// A parameter that is not a parenthesised list, such as "$", gives an empty list.
std::vector<std::string> ListOf(const std::string& parameter) {
  std::size_t at = 0;
  return parameter.empty() || parameter[0] != '(' ? std::vector<std::string>{} : SplitList(parameter, at);
}

// Only the outer quotes are removed, and doubled quotes inside are left as they are. A parameter
// that is not quoted, such as "$", gives an empty string.
std::string Unquoted(const std::string& parameter) {
  return parameter.size() >= 2 && parameter.front() == '\'' ? parameter.substr(1, parameter.size() - 2) : std::string();
}

// Null when the instance does not exist or has no record of that entity.
const Parameters* Record(const Instances& instances, long id, const std::string& name) {
  const auto instance = instances.find(id);
  if (instance == instances.end()) return nullptr;
  const auto record = instance->second.find(name);
  return record != instance->second.end() ? &record->second : nullptr;
}

using Matrix = std::array<double, 16>;  // row by row, the last row 0 0 0 1

// Placement matrices store axes as columns: entries 0, 4, 8 are the x axis, 1, 5, 9 the y axis, 2,
// 6, 10 the z axis, and 3, 7, 11 the origin.
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The plain 4x4 product a times b; applied to a point, b acts first.
Matrix Product(const Matrix& a, const Matrix& b) {
  // Zero-initialised because the loop below accumulates with +=.
  Matrix out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) out[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
  return out;
}

// The inverse of a rigid motion: the rotation transposed.
Matrix RigidInverse(const Matrix& m) {
  // Starting from identity keeps the last row 0 0 0 1.
  Matrix out = kIdentity;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out[row * 4 + column] = m[column * 4 + row];
    // m[row], m[4 + row] and m[8 + row] are column `row` of the rotation, that is, row `row` of
    // its transpose, dotted with the translation (m[3], m[7], m[11]).
    out[row * 4 + 3] = -(m[row] * m[3] + m[4 + row] * m[7] + m[8 + row] * m[11]);
  }
  return out;
}

// Reads CARTESIAN_POINT or DIRECTION, whose second parameter is the coordinate list. Missing
// components stay 0, so a 2D point (1.,2.) gives (1, 2, 0), and `fallback` is used only when there
// is no such record at all.
std::array<double, 3> Coordinates(const Instances& instances, long id, std::array<double, 3> fallback) {
  const Parameters* record = Record(instances, id, "CARTESIAN_POINT");
  if (record == nullptr) record = Record(instances, id, "DIRECTION");
  if (record == nullptr || record->size() < 2) return fallback;
  const std::vector<std::string> values = ListOf((*record)[1]);
  std::array<double, 3> result{};
  for (std::size_t k = 0; k < 3 && k < values.size(); ++k) result[k] = std::stod(values[k]);
  return result;
}

// Expects a non-zero vector.
std::array<double, 3> Unit(std::array<double, 3> v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (double& c : v) c /= length;
  return v;
}

// An axis2_placement_3d as a matrix: its axes as columns, its location last.
Matrix PlacementMatrix(const Instances& instances, long id) {
  // The record's parameters are name, location, axis and ref_direction; without them the placement
  // is the identity.
  const Parameters* record = Record(instances, id, "AXIS2_PLACEMENT_3D");
  if (record == nullptr || record->size() < 4) return kIdentity;
  // An omitted ("$") axis or ref_direction gives reference 0, so Coordinates falls back to +z or
  // +x as the standard defaults.
  const std::array<double, 3> origin = Coordinates(instances, Reference((*record)[1]), {0, 0, 0});
  const std::array<double, 3> z = Unit(Coordinates(instances, Reference((*record)[2]), {0, 0, 1}));
  std::array<double, 3> x = Coordinates(instances, Reference((*record)[3]), {1, 0, 0});
  // The reference direction is made orthogonal to z before normalising. Example: z = (0, 0, 1) and
  // ref_direction (1, 0, 1) give along = 1, x = (1, 0, 0) and y = (0, 1, 0).
  const double along = x[0] * z[0] + x[1] * z[1] + x[2] * z[2];
  for (int k = 0; k < 3; ++k) x[k] -= along * z[k];
  x = Unit(x);
  // y = z cross x, giving a right-handed frame.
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
  // Millimetres per SI length unit by prefix; "$" is the plain metre, 1000 mm. A prefix not listed
  // counts as not SI, and the unit is then tried as a converted one.
  const std::map<std::string, double> prefixes{{"$", 1e3},      {".KILO.", 1e6}, {".DECI.", 1e2},
                                               {".CENTI.", 10}, {".MILLI.", 1},  {".MICRO.", 1e-3}};
  // Returns 0 for "no SI length here", so a zero result never counts as found.
  const auto si = [&](const std::map<std::string, Parameters>& records) {
    const auto unit = records.find("SI_UNIT");
    if (unit == records.end() || unit->second.size() < 2) return 0.0;
    const auto prefix = prefixes.find(unit->second[0]);
    return prefix != prefixes.end() ? prefix->second : 0.0;
  };
  // Units that contexts assign come first, then every instance in id order. Each candidate is
  // tested below, so a duplicate only repeats a test.
  std::vector<long> units;
  for (const auto& [id, records] : instances)
    if (const auto context = records.find("GLOBAL_UNIT_ASSIGNED_CONTEXT");
        context != records.end() && !context->second.empty())
      for (const std::string& unit : ListOf(context->second[0])) units.push_back(Reference(unit));
  // Fallback candidates when no context assigns a length unit or none of its units resolve.
  for (const auto& [id, records] : instances) units.push_back(id);
  for (long id : units) {
    const auto found = instances.find(id);
    if (found == instances.end()) continue;
    const auto& records = found->second;
    // Only instances that are length units are considered. Such a unit is usually a complex
    // instance holding LENGTH_UNIT with SI_UNIT or CONVERSION_BASED_UNIT.
    if (records.count("LENGTH_UNIT") == 0) continue;
    if (const double mm = si(records); mm != 0.0) return mm;
    const auto converted = records.find("CONVERSION_BASED_UNIT");
    // CONVERSION_BASED_UNIT's parameters are name and the measure that defines it.
    if (converted == records.end() || converted->second.size() < 2) continue;
    const auto measure = instances.find(Reference(converted->second[1]));
    if (measure == instances.end() || measure->second.empty()) continue;
    // The measure's first record holds the value as written, with its type, and the unit it is in.
    const Parameters& value = measure->second.begin()->second;  // (LENGTH_MEASURE(25.4), #unit)
    const std::size_t open = value.empty() ? std::string::npos : value[0].find('(');
    const auto base = value.size() >= 2 ? instances.find(Reference(value[1])) : instances.end();
    if (open == std::string::npos || base == instances.end()) continue;
    // stod reads the number after '(' and stops at ')'. Example: an inch as 25.4 of a millimetre
    // gives 25.4 mm, and 0.0254 of a metre gives 0.0254 times 1000, also 25.4.
    if (const double mm = si(base->second); mm != 0.0) return std::stod(value[0].substr(open + 1)) * mm;
  }
  // A file with no resolvable length unit is taken to be in millimetres.
  return 1.0;
}

// Indexes of the assembly structure built once from the instances; `instances` is held by
// reference, so the map must outlive this object.
struct Assemblies {
  const Instances& instances;
  std::map<long, std::vector<long>> usages;  // by the relating product definition
  std::map<long, long> definition_shape;     // product definition or usage -> its product_definition_shape
  std::map<long, long> shape_of;             // product_definition_shape -> its shape representation
  std::map<long, long> dependent_of;         // product_definition_shape -> a context dependent representation

  // The tables hold instance ids and are filled in id order. definition_shape and dependent_of
  // keep the last entry for a key, and shape_of keeps the first.
  explicit Assemblies(const Instances& all) : instances(all) {
    for (const auto& [id, records] : instances) {
      // NEXT_ASSEMBLY_USAGE_OCCURRENCE's parameters are id, name, description, relating and
      // related product definitions, and reference designator.
      if (const auto usage = records.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE");
          usage != records.end() && usage->second.size() >= 5)
        usages[Reference(usage->second[3])].push_back(id);
      // PRODUCT_DEFINITION_SHAPE's third parameter is what it defines: a product definition, or an
      // occurrence whose placement it carries.
      if (const auto shape = records.find("PRODUCT_DEFINITION_SHAPE");
          shape != records.end() && shape->second.size() >= 3)
        definition_shape[Reference(shape->second[2])] = id;
      // SHAPE_DEFINITION_REPRESENTATION links a product_definition_shape (first) to its
      // representation (second).
      if (const auto link = records.find("SHAPE_DEFINITION_REPRESENTATION");
          link != records.end() && link->second.size() >= 2)
        shape_of.emplace(Reference(link->second[0]), Reference(link->second[1]));
      // CONTEXT_DEPENDENT_SHAPE_REPRESENTATION names the representation relationship first and the
      // occurrence's product_definition_shape second.
      if (const auto dependent = records.find("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION");
          dependent != records.end() && dependent->second.size() >= 2)
        dependent_of[Reference(dependent->second[1])] = Reference(dependent->second[0]);
    }
  }

  // 0 for a missing key, which later lookups also treat as missing.
  long Found(const std::map<long, long>& table, long key) const {
    const auto found = table.find(key);
    return found != table.end() ? found->second : 0;
  }

  // True when any record of the representation whose entity name contains "REPRESENTATION" lists
  // the item among its items. Complex instances are covered because every record is tried.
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
    // usage to its product_definition_shape to the relationship carrying the transformation. Each
    // step yields 0 when absent, ending in identity below.
    const long relation = Found(dependent_of, Found(definition_shape, usage));
    // The relationship must be a complex instance holding both records:
    // representation_relationship gives the two representations, the _WITH_TRANSFORMATION part the
    // transformation.
    const Parameters* sides = Record(instances, relation, "REPRESENTATION_RELATIONSHIP");
    const Parameters* with = Record(instances, relation, "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION");
    // A relationship that cannot be read leaves the child where its parent is.
    if (sides == nullptr || sides->size() < 4 || with == nullptr || with->empty()) return kIdentity;
    // ITEM_DEFINED_TRANSFORMATION's third and fourth parameters are the two placements it relates.
    const Parameters* defined = Record(instances, Reference((*with)[0]), "ITEM_DEFINED_TRANSFORMATION");
    if (defined == nullptr || defined->size() < 4) return kIdentity;
    // carried = P2 times P1 inverse maps the coordinates of the representation holding the first
    // item onto those of the representation holding the second. Example: P1 the identity and P2 at
    // (10, 0, 0) gives a shift of 10 along x.
    const long first_item = Reference((*defined)[2]), second_item = Reference((*defined)[3]);
    const Matrix carried =
        Product(PlacementMatrix(instances, second_item), RigidInverse(PlacementMatrix(instances, first_item)));
    const long child_shape = Found(shape_of, Found(definition_shape, child));
    const long first = Reference((*sides)[2]), second = Reference((*sides)[3]);
    // The representation holding the first item is the one that carried moves; the first side is
    // assumed unless only the second holds it.
    const long placed = Holds(second, first_item) && !Holds(first, first_item) ? second : first;
    // Without the child's shape among the two, the first is taken for it.
    const bool child_placed = child_shape == first || child_shape == second ? placed == child_shape : placed == first;
    // The result always maps the child's coordinates into the parent's, inverting carried when the
    // child is the side it moves onto.
    return child_placed ? carried : RigidInverse(carried);
  }

  // Follows product definition (third parameter, its formation) to formation (third parameter, its
  // product) to product (second parameter, its name). Any broken link gives an empty name.
  std::string ProductName(long definition) const {
    const Parameters* record = Record(instances, definition, "PRODUCT_DEFINITION");
    if (record == nullptr || record->size() < 3) return {};
    const long formation = Reference((*record)[2]);
    const auto found = instances.find(formation);
    if (found == instances.end() || found->second.empty()) return {};
    // The formation is read from its first record whatever its entity, so both kinds of formation
    // are accepted.
    const Parameters& version = found->second.begin()->second;
    const Parameters* product = version.size() >= 3 ? Record(instances, Reference(version[2]), "PRODUCT") : nullptr;
    return product != nullptr && product->size() >= 2 ? Unquoted((*product)[1]) : std::string();
  }

  // Depth-first walk. A definition with no usages is a leaf and becomes one part; a child used
  // twice yields two parts with their own placements.
  void Place(long definition, const Matrix& placement, int depth, std::vector<PlacedPart>& parts) const {
    constexpr int kDeepest = 64;  // a cycle of assemblies is no model
    const auto children = usages.find(definition);
    // Past the depth limit a definition is taken as a leaf, so a cycle of usages ends instead of
    // recursing without bound.
    if (children == usages.end() || depth > kDeepest) {
      PlacedPart part{ProductName(definition), {}};
      // Only the top three rows, 12 values, are kept; the last row is always 0 0 0 1.
      for (int k = 0; k < 12; ++k) part.placement[k] = placement[k];
      parts.push_back(part);
      return;
    }
    for (long usage : children->second) {
      // The related definition is the occurrence's fifth parameter. at() cannot fail, since usages
      // holds only ids that have this record.
      const long child = Reference(instances.at(usage).at("NEXT_ASSEMBLY_USAGE_OCCURRENCE")[4]);
      // Composing on the right: the parent's placement in the world, then the child's in the
      // parent.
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

// Each list element must parse as a number, since stod throws otherwise; a non-list parameter
// gives an empty vector.
std::vector<double> Numbers(const std::string& parameter) {
  std::vector<double> values;
  for (const std::string& value : ListOf(parameter)) values.push_back(std::stod(value));
  return values;
}

// A curve sampled from one of its points to another (the whole curve for a
// b-spline, whose ends are the edge's vertices), in the curve's own sense.
struct CurveSampler {
  const Instances& instances;
  // Runs have kSamples + 1 points, both ends included.
  static constexpr int kSamples = 4096;

  // Empty when the curve is of a kind not sampled here.
  std::vector<Point> Sample(long curve, const Point& from, const Point& to) const {
    // A curve id with no instance gives an empty run, which callers treat as unsampled.
    const auto found = instances.find(curve);
    if (found == instances.end()) return {};
    const auto& records = found->second;
    // A surface or seam curve is sampled through its 3D curve, its second parameter.
    for (const char* wrapper : {"SURFACE_CURVE", "SEAM_CURVE"})
      if (const auto record = records.find(wrapper); record != records.end() && !record->second.empty())
        return Sample(Reference(record->second[1]), from, to);
    // CIRCLE's parameters are name, position and radius.
    if (const auto circle = records.find("CIRCLE"); circle != records.end() && circle->second.size() >= 3) {
      const double radius = std::stod(circle->second[2]);
      return Ellipse(PlacementMatrix(instances, Reference(circle->second[1])), radius, radius, from, to);
    }
    // ELLIPSE's parameters are name, position and the two semi-axes.
    if (const auto ellipse = records.find("ELLIPSE"); ellipse != records.end() && ellipse->second.size() >= 4)
      return Ellipse(PlacementMatrix(instances, Reference(ellipse->second[1])), std::stod(ellipse->second[2]),
                     std::stod(ellipse->second[3]), from, to);
    // A line is sampled straight between the two points given, not from its own point and vector.
    if (records.count("LINE") != 0) {
      std::vector<Point> points;
      for (int k = 0; k <= kSamples; ++k) {
        const double t = static_cast<double>(k) / kSamples;
        points.push_back(
            {from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), from[2] + t * (to[2] - from[2])});
      }
      return points;
    }
    // A b-spline ignores `from` and `to` and is sampled over its whole parameter range.
    if (records.count("B_SPLINE_CURVE_WITH_KNOTS") != 0) return BSpline(records);
    return {};
  }

  // A circle is an ellipse of equal semi-axes.
  std::vector<Point> Ellipse(const Matrix& frame, double a, double b, const Point& from, const Point& to) const {
    // The frame's origin is the centre; its x and y columns span the plane.
    const Point centre{frame[3], frame[7], frame[11]};
    const auto angle = [&](const Point& p) {
      const Point d = Minus(p, centre);
      // The point's parametric angle, projected onto the frame's x and y axes and scaled by each
      // semi-axis. Points off the plane are projected onto it.
      return std::atan2((d[0] * frame[1] + d[1] * frame[5] + d[2] * frame[9]) / b,
                        (d[0] * frame[0] + d[1] * frame[4] + d[2] * frame[8]) / a);
    };
    // The run always goes counter-clockwise about the frame's z axis, with a sweep in (0, 2 pi].
    const double start = angle(from);
    // Example: start at pi/2 and end at 0 give a sweep of -pi/2, which becomes 3 pi/2 after one
    // turn is added.
    double sweep = angle(to) - start;
    while (sweep <= 1e-12) sweep += 2 * M_PI;  // the same point twice: the whole circle
    std::vector<Point> points;
    for (int k = 0; k <= kSamples; ++k) {
      // Parametric points centre + a cos t x + b sin t y, so the last sample lands on `to` and a
      // full sweep returns to `from`.
      const double t = start + sweep * k / kSamples, c = a * std::cos(t), s = b * std::sin(t);
      points.push_back({centre[0] + c * frame[0] + s * frame[1], centre[1] + c * frame[4] + s * frame[5],
                        centre[2] + c * frame[8] + s * frame[9]});
    }
    return points;
  }

  // A simple or complex b-spline curve, rational or not, by de Boor's algorithm.
  std::vector<Point> BSpline(const std::map<std::string, Parameters>& records) const {
    const auto simple = records.find("B_SPLINE_CURVE_WITH_KNOTS");
    // The simple form's parameters are name, degree, control points, curve form, closed,
    // self-intersect, multiplicities, knots and knot type.
    const Parameters* curve = &simple->second;  // degree and points first when simple
    std::size_t at = 1;
    // A complex curve carries degree and control points in its B_SPLINE_CURVE part, starting at
    // index 0.
    if (const auto base = records.find("B_SPLINE_CURVE"); base != records.end()) curve = &base->second, at = 0;
    const Parameters& knotted = simple->second;
    // In both forms the knot data are the last three parameters of the _WITH_KNOTS record.
    const std::size_t k0 = knotted.size() - 3;  // multiplicities, knots, knot type last
    if (curve->size() < at + 2 || knotted.size() < 3) return {};
    const int degree = std::stoi((*curve)[at]);
    std::vector<Point> poles;
    for (const std::string& pole : ListOf((*curve)[at + 1]))
      poles.push_back(Coordinates(instances, Reference(pole), {}));
    std::vector<double> weights(poles.size(), 1.0);
    // In the complex form the weights are the first parameter of RATIONAL_B_SPLINE_CURVE;
    // otherwise every weight is 1.
    if (const auto rational = records.find("RATIONAL_B_SPLINE_CURVE"); rational != records.end())
      weights = Numbers(rational->second[0]);
    // Knots are expanded by their multiplicities: values (0, 1) with multiplicities (2, 2) give 0
    // 0 1 1.
    const std::vector<double> multiplicities = Numbers(knotted[k0]), values = Numbers(knotted[k0 + 1]);
    std::vector<double> knots;
    for (std::size_t i = 0; i < values.size() && i < multiplicities.size(); ++i)
      knots.insert(knots.end(), static_cast<std::size_t>(multiplicities[i]), values[i]);
    // The knot count must be poles + degree + 1 and the weight count the pole count; otherwise the
    // curve counts as unsampled.
    if (weights.size() != poles.size() || knots.size() != poles.size() + degree + 1) return {};
    // The valid range runs from knot[degree] to knot[poles]. Example: degree 1, two poles and
    // knots 0 0 1 1 give 0 to 1, a straight segment.
    const double first = knots[degree], last = knots[poles.size()];
    std::vector<Point> points;
    for (int k = 0; k <= kSamples; ++k) {
      const double t = first + (last - first) * k / kSamples;
      std::size_t span = static_cast<std::size_t>(degree);
      while (span + 1 < poles.size() && knots[span + 1] <= t) ++span;
      // The degree + 1 poles of this span in homogeneous form, with coordinates times weight and
      // the weight fourth.
      std::vector<std::array<double, 4>> d;
      for (std::size_t j = span - degree; j <= span; ++j)
        d.push_back({poles[j][0] * weights[j], poles[j][1] * weights[j], poles[j][2] * weights[j], weights[j]});
      for (int r = 1; r <= degree; ++r)
        for (int j = degree; j >= r; --j) {
          const std::size_t i = span - degree + static_cast<std::size_t>(j);
          const double span_length = knots[i + degree + 1 - r] - knots[i];
          // A zero-length span, from repeated knots, takes alpha 0 rather than dividing by zero.
          const double alpha = span_length > 0 ? (t - knots[i]) / span_length : 0.0;
          for (int c = 0; c < 4; ++c) d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
        }
      // Dividing by the blended weight returns from homogeneous to Cartesian coordinates.
      points.push_back({d[degree][0] / d[degree][3], d[degree][1] / d[degree][3], d[degree][2] / d[degree][3]});
    }
    return points;
  }
};

// The solid angle (steradians, signed: positive counter-clockwise about the
// outward normal) that a closed polygon of unit vectors encloses, as a fan of
// triangles from a fixed direction (Van Oosterom and Strackee).
double SolidAngle(const std::vector<Point>& directions) {
  // The shared apex of every triangle in the fan.
  constexpr Point apex{0.2672612419124244, 0.5345224838248488, 0.8017837257372732};  // (1, 2, 3), on no axis
  double total = 0.0;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    const Point& a = directions[i];
    const Point& b = directions[(i + 1) % directions.size()];
    // Each edge a to b forms a triangle with the apex; this is twice the arctangent of the triple
    // product over 1 + a.b + b.c + c.a. The sum is the enclosed solid angle up to whole turns,
    // which SphericalFaceArea removes modulo 4 pi.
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
  // Face parameters are name, bounds, surface and same_sense; only the bounds are used here.
  const CurveSampler sampler{instances};
  std::vector<std::vector<Point>> loops;
  for (const std::string& bound_text : ListOf(face[1])) {
    const long bound = Reference(bound_text);
    const Parameters* face_bound = Record(instances, bound, "FACE_OUTER_BOUND");
    if (face_bound == nullptr) face_bound = Record(instances, bound, "FACE_BOUND");
    // A bound's parameters are name, loop and orientation; a bound that is not a face bound fails
    // the whole face.
    if (face_bound == nullptr || face_bound->size() < 3) return {};
    const Parameters* loop = Record(instances, Reference((*face_bound)[1]), "EDGE_LOOP");
    if (loop == nullptr) continue;  // a vertex loop
    std::vector<Point> polygon;
    // ORIENTED_EDGE's fourth parameter is its edge and fifth its orientation; EDGE_CURVE's are
    // name, start, end, curve and same_sense.
    for (const std::string& use_text : ListOf((*loop)[1])) {
      const Parameters* use = Record(instances, Reference(use_text), "ORIENTED_EDGE");
      const Parameters* edge =
          use != nullptr && use->size() >= 5 ? Record(instances, Reference((*use)[3]), "EDGE_CURVE") : nullptr;
      if (edge == nullptr || edge->size() < 5) return {};
      const auto vertex = [&](const std::string& text) {
        const Parameters* point = Record(instances, Reference(text), "VERTEX_POINT");
        // A missing vertex position is taken as the origin.
        return point != nullptr && point->size() >= 2 ? Coordinates(instances, Reference((*point)[1]), {}) : Point{};
      };
      const Point start = vertex((*edge)[1]), end = vertex((*edge)[2]);
      const bool same_sense = (*edge)[4] == ".T.";
      // Sampling always runs in the curve's own sense, so the end vertex comes first when the edge
      // is reversed on its curve.
      std::vector<Point> points = same_sense ? sampler.Sample(Reference((*edge)[3]), start, end)
                                             : sampler.Sample(Reference((*edge)[3]), end, start);
      if (points.empty()) return {};
      // This reversal makes the run go from the edge's start to its end.
      if (!same_sense) std::reverse(points.begin(), points.end());
      // An edge used backwards in the loop runs from its end to its start.
      if ((*use)[4] == ".F.") std::reverse(points.begin(), points.end());
      // Runs are appended one after another, so each shared vertex appears twice. The repeated
      // point adds nothing to the area sums that use the loops.
      polygon.insert(polygon.end(), points.begin(), points.end());
    }
    // A bound with orientation .F. runs the other way round the face.
    if ((*face_bound)[2] == ".F.") std::reverse(polygon.begin(), polygon.end());
    loops.push_back(std::move(polygon));
  }
  *ok = true;
  return loops;
}

// Only the two face entities with parameters name, bounds, surface and same_sense are accepted.
const Parameters* FaceRecord(const Instances& instances, long face) {
  const Parameters* record = Record(instances, face, "ADVANCED_FACE");
  if (record == nullptr) record = Record(instances, face, "FACE_SURFACE");
  return record != nullptr && record->size() >= 4 ? record : nullptr;
}

// NaN when the face is not on a SPHERICAL_SURFACE or its loops cannot be sampled. Otherwise the
// area is the enclosed solid angle times the radius squared.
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
      // Each loop point becomes a unit direction from the sphere's centre, as SolidAngle requires.
      directions.push_back({d[0] / length, d[1] / length, d[2] / length});
    }
    // Inner loops run the other way and subtract their solid angle.
    enclosed += SolidAngle(directions);
  }
  if ((*record)[3] == ".F.") enclosed = -enclosed;  // the face's normal points inwards
  // Brought into [0, 4 pi). Example: a hemisphere bounded by its equator, run counter-clockwise
  // seen from outside, gives 2 pi and an area of 2 pi r squared.
  enclosed = std::fmod(enclosed, 4 * M_PI);
  if (enclosed < 0) enclosed += 4 * M_PI;
  const double unit_mm = LengthUnitMm(instances);
  // The radius is in file units, so the area is scaled by the square of millimetres per unit; a
  // file in metres multiplies by 1e6.
  return enclosed * radius * radius * unit_mm * unit_mm;
}

// ---- Loops as flat polygons ---------------------------------------------------------------------

double LoopArea(const std::string& path, long face) {
  const Instances instances = ReadInstances(path);
  const Parameters* record = FaceRecord(instances, face);
  if (record == nullptr) return NAN;
  bool ok = false;
  const std::vector<std::vector<Point>> loops = FaceLoops(instances, *record, &ok);
  if (!ok) return NAN;
  Point twice{0.0, 0.0, 0.0};  // twice the vector area
  for (const std::vector<Point>& loop : loops)
    for (std::size_t k = 0; k < loop.size(); ++k) {
      // The sum of p_k cross p_k+1 round a closed loop is twice its vector area, whatever the
      // origin. Inner loops run the other way and subtract.
      const Point step = Cross(loop[k], loop[(k + 1) % loop.size()]);
      for (int c = 0; c < 3; ++c) twice[c] += step[c];
    }
  const double unit_mm = LengthUnitMm(instances);
  // Example: the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0, 0, 2), giving area 1.
  return 0.5 * std::sqrt(Dot(twice, twice)) * unit_mm * unit_mm;
}

// Finds edges whose start and end are the same vertex but whose curve, sampled from that vertex to
// itself, does not come back to it.
OpenCurveEdges EdgesOnOpenCurves(const std::string& path, double tolerance_mm) {
  const Instances instances = ReadInstances(path);
  const double unit_mm = LengthUnitMm(instances);
  const CurveSampler sampler{instances};
  OpenCurveEdges found;
  for (const auto& [id, records] : instances) {
    const auto edge = records.find("EDGE_CURVE");
    // Start and end are compared as parameter text, so "#5" and "#5" match; only edges closed on
    // one vertex entity are checked.
    if (edge == records.end() || edge->second.size() < 5 || edge->second[1] != edge->second[2]) continue;
    const Parameters* vertex = Record(instances, Reference(edge->second[1]), "VERTEX_POINT");
    if (vertex == nullptr || vertex->size() < 2) continue;
    const Point at = Coordinates(instances, Reference((*vertex)[1]), {});
    // A circle or ellipse sampled from a point to itself runs the whole way round, and a line
    // gives repeated copies of the point. Both close. A b-spline runs over its whole range, so its
    // own ends are compared.
    const std::vector<Point> points = sampler.Sample(Reference(edge->second[3]), at, at);
    if (points.size() < 2) continue;
    const Point gap = Minus(points.back(), points.front());
    // The gap between the run's ends, in millimetres, is compared with the tolerance.
    const double gap_mm = std::sqrt(Dot(gap, gap)) * unit_mm;
    if (gap_mm <= tolerance_mm) continue;
    // The first edge found sets the least gap; later ones can only lower it.
    found.least_gap_mm = found.edges == 0 ? gap_mm : std::min(found.least_gap_mm, gap_mm);
    found.largest_gap_mm = std::max(found.largest_gap_mm, gap_mm);
    ++found.edges;
  }
  return found;
}

// ---- Bands of extrusions -------------------------------------------------------------------------

double ExtrudedBandArea(const std::string& path, long face) {
  const Instances instances = ReadInstances(path);
  const Parameters* record = Record(instances, face, "ADVANCED_FACE");
  if (record == nullptr || record->size() < 4) return NAN;
  // SURFACE_OF_LINEAR_EXTRUSION's third parameter is a VECTOR whose second parameter is its
  // direction; the vector's magnitude plays no part.
  const Parameters* extrusion = Record(instances, Reference((*record)[2]), "SURFACE_OF_LINEAR_EXTRUSION");
  const Parameters* vector = extrusion != nullptr && extrusion->size() >= 3
                                 ? Record(instances, Reference((*extrusion)[2]), "VECTOR")
                                 : nullptr;
  const Parameters* direction =
      vector != nullptr && vector->size() >= 2 ? Record(instances, Reference((*vector)[1]), "DIRECTION") : nullptr;
  if (direction == nullptr || direction->size() < 2) return NAN;
  const std::vector<double> d = Numbers((*direction)[1]);
  if (d.size() != 3) return NAN;
  const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The extrusion direction as a unit vector.
  const Point along{d[0] / norm, d[1] / norm, d[2] / norm};
  // Each bound: one edge, closed on its vertex.
  std::vector<Point> vertices;
  std::vector<Point> first_loop;
  const CurveSampler sampler{instances};
  // Any bound that is not one closed edge makes the result NaN.
  for (const std::string& bound_text : ListOf((*record)[1])) {
    const long bound = Reference(bound_text);
    const Parameters* face_bound = Record(instances, bound, "FACE_OUTER_BOUND");
    if (face_bound == nullptr) face_bound = Record(instances, bound, "FACE_BOUND");
    const Parameters* loop = face_bound != nullptr && face_bound->size() >= 2
                                 ? Record(instances, Reference((*face_bound)[1]), "EDGE_LOOP")
                                 : nullptr;
    const std::vector<std::string> uses =
        loop != nullptr && loop->size() >= 2 ? ListOf((*loop)[1]) : std::vector<std::string>{};
    if (uses.size() != 1) return NAN;
    const Parameters* use = Record(instances, Reference(uses[0]), "ORIENTED_EDGE");
    const Parameters* edge =
        use != nullptr && use->size() >= 5 ? Record(instances, Reference((*use)[3]), "EDGE_CURVE") : nullptr;
    if (edge == nullptr || edge->size() < 5 || (*edge)[1] != (*edge)[2]) return NAN;
    const Parameters* vertex = Record(instances, Reference((*edge)[1]), "VERTEX_POINT");
    if (vertex == nullptr || vertex->size() < 2) return NAN;
    // One vertex per bound; their separation along the direction gives the band's height.
    vertices.push_back(Coordinates(instances, Reference((*vertex)[1]), {}));
    // The curve is taken from the first bound whose curve samples, and only that curve is
    // measured.
    if (first_loop.empty()) first_loop = sampler.Sample(Reference((*edge)[3]), vertices.back(), vertices.back());
  }
  // Exactly two bounds and a sampled curve of at least three points are needed.
  if (vertices.size() != 2 || first_loop.size() < 3) return NAN;
  // Its length across the direction, times the bounds' distance along it.
  double across = 0.0;
  for (std::size_t i = 0; i + 1 < first_loop.size(); ++i) {
    // Each step's length across the direction, |step cross along|, so a curve slanted to the
    // direction counts only its projection.
    const Point step = Cross(Minus(first_loop[i + 1], first_loop[i]), along);
    across += std::sqrt(Dot(step, step));
  }
  // Only the vertices' offset along the direction counts. Example: a circle of radius r across the
  // direction with bounds h apart gives 2 pi r times h.
  const double height = std::fabs(Dot(Minus(vertices[1], vertices[0]), along));
  const double unit_mm = LengthUnitMm(instances);
  return across * height * unit_mm * unit_mm;
}

// Radians per plane-angle unit of the file: that of a unit converted from
// the radian (a degree), else 1.
double AngleUnitRadians(const Instances& instances) {
  // The first plane-angle unit in id order that is converted from another unit gives its factor,
  // such as the radians in one degree.
  for (const auto& [id, records] : instances) {
    const auto converted = records.find("CONVERSION_BASED_UNIT");
    if (records.count("PLANE_ANGLE_UNIT") == 0 || converted == records.end() || converted->second.size() < 2) continue;
    const auto measure = instances.find(Reference(converted->second[1]));
    if (measure == instances.end() || measure->second.empty()) continue;
    const Parameters& value = measure->second.begin()->second;  // (PLANE_ANGLE_MEASURE(0.01745), #radian)
    const std::size_t open = value.empty() ? std::string::npos : value[0].find('(');
    // The factor is the number written inside the measure's parentheses.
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
  // The placement's origin is C, where the cone has radius R; v is measured along its z axis.
  const Point apex_frame{frame[3], frame[7], frame[11]};
  const double radius = std::stod((*cone)[2]);
  // The semi-angle is written in the file's angle unit and converted to radians.
  const double angle = std::stod((*cone)[3]) * AngleUnitRadians(instances);
  const double slope = std::tan(angle), stretch = 1.0 / std::cos(angle);
  // G(v) from the comment above.
  const auto integral = [&](double v) { return (radius * v + 0.5 * slope * v * v) * stretch; };
  bool ok = false;
  const std::vector<std::vector<Point>> loops = FaceLoops(instances, *record, &ok);
  if (!ok) return NAN;
  double area = 0.0;
  for (const std::vector<Point>& loop : loops) {
    double previous_u = 0.0, previous_v = 0.0;
    // k runs one past the end so that k % size brings the last step back to the loop's first
    // point.
    for (std::size_t k = 0; k <= loop.size(); ++k) {
      const Point d = Minus(loop[k % loop.size()], apex_frame);
      const double x = d[0] * frame[0] + d[1] * frame[4] + d[2] * frame[8];
      const double y = d[0] * frame[1] + d[1] * frame[5] + d[2] * frame[9];
      const double v = d[0] * frame[2] + d[1] * frame[6] + d[2] * frame[10];
      // u in (-pi, pi]; it is unwrapped below so that steps across the seam stay short.
      double u = std::atan2(y, x);
      if (k > 0) {
        // The step in u taken the short way round, by the trapezoid rule.
        double du = u - std::remainder(previous_u, 2 * M_PI);
        du = std::remainder(du, 2 * M_PI);
        u = previous_u + du;
        // Example with a semi-angle of 0 (a cylinder): a band from v = 0 to h has its top loop run
        // with u falling through 2 pi. That loop adds R h times 2 pi and the bottom loop adds 0,
        // giving 2 pi R h.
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

// Each product definition that is no occurrence's child is a root and is walked from the identity.
// A definition with no usages at all is its own root and leaf.
std::vector<PlacedPart> PlacedParts(const std::string& path) {
  const Instances instances = ReadInstances(path);
  const Assemblies assemblies(instances);
  // Every related definition of an occurrence, so a part used only inside an assembly is not also
  // placed at the origin.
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

// ---- What a file presents ------------------------------------------------------------------------

using Records = std::map<std::string, Parameters>;

bool HasAny(const Records& records, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (records.count(name) != 0) return true;
  return false;
}

// The kind of a representation item as its user knows it: body, shell,
// face, curve, placement, or its entity's name.
std::string ItemKind(const Records& records) {
  if (HasAny(records, {"MANIFOLD_SOLID_BREP", "BREP_WITH_VOIDS", "FACETED_BREP", "SHELL_BASED_SURFACE_MODEL",
                       "FACE_BASED_SURFACE_MODEL", "TESSELLATED_SOLID", "TESSELLATED_SHELL", "TESSELLATED_SURFACE_SET",
                       "TRIANGULATED_SURFACE_SET", "COMPLEX_TRIANGULATED_SURFACE_SET"}))
    return "body";
  if (HasAny(records, {"OPEN_SHELL", "CLOSED_SHELL", "ORIENTED_CLOSED_SHELL", "ORIENTED_OPEN_SHELL"})) return "shell";
  if (HasAny(records, {"ADVANCED_FACE", "FACE_SURFACE", "ORIENTED_FACE", "TRIANGULATED_FACE",
                       "COMPLEX_TRIANGULATED_FACE", "TESSELLATED_FACE"}))
    return "face";
  // Tested before curves because EDGE_CURVE also ends in "_CURVE".
  if (records.count("EDGE_CURVE") != 0) return "edge";
  // The entity must be longer than the ending, so an entity named exactly "_CURVE" would not
  // count.
  const auto any_ending = [&](const std::string& ending) {
    for (const auto& [entity, parameters] : records)
      if (entity.size() > ending.size() && entity.compare(entity.size() - ending.size(), ending.size(), ending) == 0)
        return true;
    return false;
  };
  // Endings catch b-spline, trimmed and surface curves; B_SPLINE_CURVE_WITH_KNOTS needs the second
  // ending.
  if (HasAny(records, {"LINE", "CIRCLE", "ELLIPSE", "PARABOLA", "HYPERBOLA", "POLYLINE", "PCURVE", "OFFSET_CURVE_3D",
                       "CURVE_REPLICA"}) ||
      any_ending("_CURVE") || any_ending("_CURVE_WITH_KNOTS"))
    return "curve";
  // Curves are tested first, so SURFACE_CURVE is a curve; endings then catch SPHERICAL_SURFACE,
  // B_SPLINE_SURFACE_WITH_KNOTS and the like.
  if (HasAny(records, {"PLANE", "SURFACE_OF_LINEAR_EXTRUSION", "SURFACE_OF_REVOLUTION", "OFFSET_SURFACE"}) ||
      any_ending("_SURFACE") || any_ending("_SURFACE_WITH_KNOTS"))
    return "surface";
  if (records.count("AXIS2_PLACEMENT_3D") != 0) return "placement";
  // Otherwise the first entity name, lowercased, such as "cartesian_point"; an instance with no
  // records is "nothing".
  std::string kind = records.empty() ? std::string("nothing") : records.begin()->first;
  std::transform(kind.begin(), kind.end(), kind.begin(), ::tolower);
  return kind;
}

// A name the user gave: neither empty, a single blank nor "NONE" (what
// writers put in a name they must give).
bool Named(const std::string& name) { return !name.empty() && name != " " && name != "NONE"; }

// Formats a component with three decimals, "0.5" becoming "0.500", so equal colours compare equal
// as text. stod throws on a non-number.
std::string Percent(const std::string& component) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", std::stod(component));
  return text;
}

// A colour entity as "r g b", empty for none.
std::string ColourOf(const Instances& instances, long id) {
  // COLOUR_RGB's parameters are name, red, green and blue.
  if (const Parameters* rgb = Record(instances, id, "COLOUR_RGB"); rgb != nullptr && rgb->size() >= 4)
    return Percent((*rgb)[1]) + " " + Percent((*rgb)[2]) + " " + Percent((*rgb)[3]);
  const Parameters* named = Record(instances, id, "DRAUGHTING_PRE_DEFINED_COLOUR");
  if (named == nullptr || named->empty()) return {};
  static const std::map<std::string, std::string> kNamed{
      {"black", "0.000 0.000 0.000"}, {"red", "1.000 0.000 0.000"},    {"green", "0.000 1.000 0.000"},
      {"blue", "0.000 0.000 1.000"},  {"yellow", "1.000 1.000 0.000"}, {"magenta", "1.000 0.000 1.000"},
      {"cyan", "0.000 1.000 1.000"},  {"white", "1.000 1.000 1.000"}};
  // A predefined colour is matched by its quoted name, case as written; a name not in the table
  // gives no colour.
  const auto found = kNamed.find(Unquoted((*named)[0]));
  return found != kNamed.end() ? found->second : std::string();
}

// The colours a style gives: a surface's fill, and its curves' (those of a
// curve style or of a surface's boundary) or a point's marker's.
struct StyleColours {
  // An empty string means no colour found yet; each slot keeps the first colour given to it.
  std::string fill, curve;
  bool boundary = false;  // the curve colour is a surface's boundary's
};

// Adds what one style gives to `colours` without overwriting, so it can be called for each style
// of an item in turn.
void TakeStyleColours(const Instances& instances, long style, StyleColours& colours) {
  const auto curve_style = [&](long id) {
    // CURVE_STYLE's fourth parameter is its colour.
    const Parameters* curve = Record(instances, id, "CURVE_STYLE");
    if (curve != nullptr && curve->size() >= 4 && colours.curve.empty())
      colours.curve = ColourOf(instances, Reference((*curve)[3]));
  };
  curve_style(style);
  // A point shows its marker's colour.
  if (const Parameters* point = Record(instances, style, "POINT_STYLE");
      point != nullptr && point->size() >= 4 && colours.curve.empty())
    colours.curve = ColourOf(instances, Reference((*point)[3]));
  // A surface style usage names a side and a SURFACE_SIDE_STYLE, whose second parameter lists its
  // styles.
  const Parameters* usage = Record(instances, style, "SURFACE_STYLE_USAGE");
  const Parameters* side = usage != nullptr && usage->size() >= 2
                               ? Record(instances, Reference((*usage)[1]), "SURFACE_SIDE_STYLE")
                               : nullptr;
  if (side == nullptr || side->size() < 2) return;
  for (const std::string& element : ListOf((*side)[1])) {
    // A boundary style gives its curve style's colour as the curve colour, unless one was already
    // found.
    if (const Parameters* boundary = Record(instances, Reference(element), "SURFACE_STYLE_BOUNDARY");
        boundary != nullptr && !boundary->empty() && colours.curve.empty()) {
      curve_style(Reference((*boundary)[0]));
      // Set only when the boundary actually supplied the curve colour.
      colours.boundary = !colours.curve.empty();
    }
    // Fill colour path: SURFACE_STYLE_FILL_AREA to FILL_AREA_STYLE to each FILL_AREA_STYLE_COLOUR.
    const Parameters* fill = Record(instances, Reference(element), "SURFACE_STYLE_FILL_AREA");
    const Parameters* area =
        fill != nullptr && !fill->empty() ? Record(instances, Reference((*fill)[0]), "FILL_AREA_STYLE") : nullptr;
    if (area == nullptr || area->size() < 2) continue;
    for (const std::string& fill_style : ListOf((*area)[1])) {
      const Parameters* colour = Record(instances, Reference(fill_style), "FILL_AREA_STYLE_COLOUR");
      if (colour != nullptr && colour->size() >= 2 && colours.fill.empty())
        colours.fill = ColourOf(instances, Reference((*colour)[1]));
    }
  }
}

// One pass collects assembly placements, shaped products and datums. A second pass counts
// products, named items, layers and styled colours; per-item colours are tallied last.
Presentation PresentationOf(const std::string& path) {
  const Instances instances = ReadInstances(path);
  Presentation presentation;

  // Placements of assemblies: the items their transformations and maps carry.
  std::set<long> assembly_placements;
  // These placements only position parts and representations, so they are never counted as named
  // coordinate systems.
  for (const auto& [id, records] : instances) {
    if (const auto* t = Record(instances, id, "ITEM_DEFINED_TRANSFORMATION"); t != nullptr && t->size() >= 4) {
      assembly_placements.insert(Reference((*t)[2]));
      assembly_placements.insert(Reference((*t)[3]));
    }
    if (const auto* map = Record(instances, id, "REPRESENTATION_MAP"); map != nullptr && !map->empty())
      assembly_placements.insert(Reference((*map)[0]));
    // MAPPED_ITEM's third parameter is its target placement.
    if (const auto* mapped = Record(instances, id, "MAPPED_ITEM"); mapped != nullptr && mapped->size() >= 3)
      assembly_placements.insert(Reference((*mapped)[2]));
  }

  // Parts and assemblies: products with a shape or in an assembly. Documents,
  // standards and materials a file names as products are neither.
  std::set<long> shaped_products;
  // Follows a product definition's third parameter to its formation and the formation's third to
  // its product, reading each from its first record.
  const auto product_of = [&](long definition) {
    const auto found = instances.find(definition);
    if (found == instances.end() || found->second.empty() || found->second.begin()->second.size() < 3) return;
    const auto formation = instances.find(Reference(found->second.begin()->second[2]));
    if (formation != instances.end() && !formation->second.empty() && formation->second.begin()->second.size() >= 3)
      shaped_products.insert(Reference(formation->second.begin()->second[2]));
  };
  // A product counts when some definition of it has a shape, or it relates or is related in an
  // assembly.
  for (const auto& [id, records] : instances) {
    if (const Parameters* shape = Record(instances, id, "PRODUCT_DEFINITION_SHAPE"); shape && shape->size() >= 3)
      product_of(Reference((*shape)[2]));
    if (const Parameters* usage = Record(instances, id, "NEXT_ASSEMBLY_USAGE_OCCURRENCE");
        usage && usage->size() >= 5) {
      product_of(Reference((*usage)[3]));
      product_of(Reference((*usage)[4]));
    }
  }

  // What the user sees of an item: a geometric set is its elements.
  const auto shown_items = [&](long id) {
    for (const char* set : {"GEOMETRIC_SET", "GEOMETRIC_CURVE_SET"})
      if (const Parameters* elements = Record(instances, id, set); elements != nullptr && elements->size() >= 2) {
        std::vector<long> held;
        for (const std::string& element : ListOf((*elements)[1])) held.push_back(Reference(element));
        return held;
      }
    return std::vector<long>{id};
  };

  // Datums: the placements and planes of constructive geometry.
  std::set<long> datums;
  // Only placements and planes listed directly by a constructive geometry representation are
  // datums.
  for (const auto& [id, records] : instances)
    if (const auto held = records.find("CONSTRUCTIVE_GEOMETRY_REPRESENTATION");
        held != records.end() && held->second.size() >= 2)
      for (const std::string& item : ListOf(held->second[1]))
        if (Record(instances, Reference(item), "AXIS2_PLACEMENT_3D") != nullptr ||
            Record(instances, Reference(item), "PLANE") != nullptr)
          datums.insert(Reference(item));

  // Each item's own colour: an over-riding style's where there is one.
  std::map<long, std::string> own_colours;

  // Each item is named at most once, however many representations or sets list it; this also ends
  // recursion through sets that list each other.
  std::set<long> seen;
  // A placement among a shape representation's own items is its frame; one
  // in constructive geometry or a geometric set is a coordinate system.
  std::function<void(long, bool, bool)> name_item = [&](long id, bool constructive, bool in_set) {
    const auto found = instances.find(id);
    if (found == instances.end() || !seen.insert(id).second) return;
    const Records& records = found->second;
    // Elements of a set are named as in a set. The set itself has kind "geometric_set" and so is
    // not counted.
    for (const char* set : {"GEOMETRIC_SET", "GEOMETRIC_CURVE_SET"})
      if (const auto elements = records.find(set); elements != records.end() && elements->second.size() >= 2)
        for (const std::string& element : ListOf(elements->second[1]))
          name_item(Reference(element), constructive, true);
    std::string kind = ItemKind(records);
    // A curve listed directly in constructive geometry counts as an axis.
    if (kind == "curve" && constructive && !in_set) kind = "axis";
    // A placement counts only in constructive geometry or a set, and never when it positions an
    // assembly.
    if (kind == "placement" && (assembly_placements.count(id) != 0 || !(constructive || in_set))) return;
    if (kind != "body" && kind != "curve" && kind != "axis" && kind != "placement") return;
    // The name is taken from the first parameter of the instance's first record by entity name.
    const std::string name = records.begin()->second.empty() ? std::string() : Unquoted(records.begin()->second[0]);
    // Counted by kind and name, for example "body 'Bracket'".
    if (Named(name)) ++presentation.names[kind + " '" + name + "'"];
  };

  for (const auto& [id, records] : instances) {
    if (const auto product = records.find("PRODUCT");
        product != records.end() && product->second.size() >= 2 && shaped_products.count(id) != 0) {
      // Product parameters are id and name. Each fills in for the other when unnamed, so
      // PRODUCT('', 'Bracket', ...) counts as "Bracket 'Bracket'".
      std::string id = Unquoted(product->second[0]), name = Unquoted(product->second[1]);
      if (!Named(id)) id = name;
      if (!Named(name)) name = id;
      ++presentation.products[id + " '" + name + "'"];
    }

    for (const auto& [entity, parameters] : records) {
      // Every entity ending in SHAPE_REPRESENTATION, the plain one included, whose 20 letters
      // match exactly.
      const bool shape = entity.size() >= 20 && entity.compare(entity.size() - 20, 20, "SHAPE_REPRESENTATION") == 0;
      const bool constructive = entity == "CONSTRUCTIVE_GEOMETRY_REPRESENTATION";
      if ((shape || constructive) && parameters.size() >= 2)
        for (const std::string& item : ListOf(parameters[1])) name_item(Reference(item), constructive, false);
    }

    // PRESENTATION_LAYER_ASSIGNMENT's parameters are name, description and assigned items;
    // assignments sharing a name add up.
    if (const auto layer = records.find("PRESENTATION_LAYER_ASSIGNMENT");
        layer != records.end() && layer->second.size() >= 3) {
      std::set<long> items;
      // An empty list (which the schema forbids, some writers write) holds nothing.
      for (const std::string& item : ListOf(layer->second[2]))
        if (Reference(item) != 0)
          for (long shown : shown_items(Reference(item))) items.insert(shown);
      // A surface model and its shell on one layer are one thing to the user.
      for (long item : std::set<long>(items))
        if (const Parameters* model = Record(instances, item, "SHELL_BASED_SURFACE_MODEL");
            model != nullptr && model->size() >= 2)
          for (const std::string& shell : ListOf((*model)[1])) items.erase(Reference(shell));
      // Items are a set, so one listed twice, or reached both directly and through a set, counts
      // once.
      presentation.layers[Unquoted(layer->second[0])] += static_cast<int>(items.size());
      const auto datum = [&](long item) { return datums.count(item) != 0; };
      // A layer counts as a datum layer only when it holds items and every one is a datum.
      if (!items.empty() && std::all_of(items.begin(), items.end(), datum)) ++presentation.datum_layers;
    }

    // STYLED_ITEM is preferred; only without it are the over-riding kinds looked for, and
    // over_riding marks that case.
    auto styled = records.find("STYLED_ITEM");
    bool over_riding = false;
    for (const char* entity : {"OVER_RIDING_STYLED_ITEM", "CONTEXT_DEPENDENT_OVER_RIDING_STYLED_ITEM"})
      if (styled == records.end()) styled = records.find(entity), over_riding = true;
    if (styled == records.end() || styled->second.size() < 3) continue;
    StyleColours colours;
    bool in_occurrence = false;
    // A style assignment by context marks the styled item as one shown in an assembly occurrence.
    for (const std::string& assignment : ListOf(styled->second[1])) {
      const Parameters* by_context = Record(instances, Reference(assignment), "PRESENTATION_STYLE_BY_CONTEXT");
      const Parameters* plain = Record(instances, Reference(assignment), "PRESENTATION_STYLE_ASSIGNMENT");
      const Parameters* styles = by_context != nullptr ? by_context : plain;
      if (styles == nullptr || styles->empty()) continue;
      in_occurrence = in_occurrence || by_context != nullptr;
      // All styles of all assignments feed one StyleColours, each slot keeping its first colour.
      for (const std::string& style : ListOf((*styles)[0])) TakeStyleColours(instances, Reference(style), colours);
    }
    // A style giving neither fill nor curve colour is counted and nothing else is recorded for it.
    if (colours.fill.empty() && colours.curve.empty()) {
      ++presentation.colourless_styles;
      continue;
    }
    ++presentation.coloured_styles;
    // STYLED_ITEM's third parameter is the item styled.
    if (datums.count(Reference(styled->second[2])) != 0) ++presentation.datum_styles;
    // What each item shows: a curve its curve colour, anything else its fill,
    // or its curves' colour without one.
    for (long shown : shown_items(Reference(styled->second[2]))) {
      const auto item = instances.find(shown);
      std::string kind = item != instances.end() ? ItemKind(item->second) : std::string("nothing");
      // Curves and edges take the curve colour; other items take the fill, or the curve colour
      // when there is no fill.
      const std::string colour =
          kind == "curve" || kind == "edge" || colours.fill.empty() ? colours.curve : colours.fill;
      if (colour.empty()) continue;
      // A styled edge shows its colour on its curve, where writers put it:
      // an edge and its curve styled alike are one colour shown.
      long holder = shown;
      if (kind == "edge") {
        kind = "curve";
        if (const Parameters* edge = Record(instances, shown, "EDGE_CURVE"); edge != nullptr && edge->size() >= 4)
          holder = Reference((*edge)[3]);
      }
      // A solid styled by a curve style alone shows the colour on its edges.
      if (kind == "body" && colours.fill.empty() && !colours.boundary) kind = "body edges";
      if (in_occurrence) {
        // Occurrence colours are counted each time, without merging per item.
        ++presentation.colours[kind + " in an occurrence " + colour];
      } else if (over_riding || own_colours.count(holder) == 0) {
        own_colours[holder] = kind + " " + colour;
      }
    }
  }
  // Each holder contributes its one final colour, as "kind r g b".
  for (const auto& [item, colour] : own_colours) ++presentation.colours[colour];
  return presentation;
}

}  // namespace from_text

// Every FromText function reads the file anew. An area result of NaN means the face is not of the
// kind handled or a record or curve on its loops could not be read.
double SphericalFaceAreaFromText(const std::string& path, long face) {
  return from_text::SphericalFaceArea(path, face);
}

double ExtrudedBandAreaFromText(const std::string& path, long face) { return from_text::ExtrudedBandArea(path, face); }

double ConicalFaceAreaFromText(const std::string& path, long face) { return from_text::ConicalFaceArea(path, face); }

double LoopAreaFromText(const std::string& path, long face) { return from_text::LoopArea(path, face); }

OpenCurveEdges EdgesOnOpenCurvesFromText(const std::string& path, double tolerance_mm) {
  return from_text::EdgesOnOpenCurves(path, tolerance_mm);
}

std::vector<PlacedPart> PlacedPartsFromText(const std::string& path) { return from_text::PlacedParts(path); }

Presentation PresentationFromText(const std::string& path) { return from_text::PresentationOf(path); }

}  // namespace writer_test
