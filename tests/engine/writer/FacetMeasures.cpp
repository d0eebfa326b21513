/*
 * Reads the data section of a STEP file into instances by number, and measures faceted and
 * tessellated geometry from them: facet count, area and signed volume. A small parser keeps each
 * statement's byte span and each parameter's text, and Model resolves references between
 * instances. Each planar facet adds its vector area's length to the area and point·(vector area)/3
 * to the volume, so a closed, outward-wound surface sums to the volume it encloses.
 * MeasureFacetsInText applies this to representation items, WithFacesOnTheirLoopPlanes rewrites
 * faceted faces whose loop points leave their plane, EntityCounts tallies types, and
 * MeasureKernelPolygons does the same sums over the polygon sets reached through dv_GetModel.
 */
#include "FacetMeasures.h"

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "dravon/dravon.h"
#include "dravon/g3.h"

namespace writer_test {

namespace {

using Vec = std::array<double, 3>;

// A parameter: a number, a reference (#n), a string, an enumeration, $ or *;
// a list; or a typed value (its type as atom, its arguments as list).
struct Parameter {
  std::string atom;
  std::vector<Parameter> list;
  bool is_list = false;
  // Answers 0 for anything that is not '#' followed by at least one character, e.g. "#42" gives 42
  // and "$" gives 0, so Get then finds nothing unless some instance is numbered 0.
  long Reference() const { return atom.size() > 1 && atom[0] == '#' ? std::stol(atom.substr(1)) : 0; }
  // std::stod throws on an atom that is not numeric, such as "$" or an enumeration.
  double Number() const { return std::stod(atom); }
};

struct Instance {
  std::string type;  // empty for a complex instance, whose parameters are not read
  std::vector<Parameter> parameters;
  std::vector<std::string> texts;  // each parameter as written
  std::size_t begin = 0, end = 0;  // the statement's bytes, ';' included
};

// Holds only a reference to the text, so the string must outlive the parser; at_ is the single
// read position that every method advances.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  // The instances of the data section by number; malformed text ends it.
  std::map<long, Instance> Instances() {
    std::map<long, Instance> instances;
    at_ = text_.find("DATA;");
    if (at_ == std::string::npos) return instances;
    // Steps past the five characters of "DATA;".
    at_ += 5;
    for (;;) {
      SkipSpace();
      // The first statement not opening with '#' ends the reading; normally this is ENDSEC.
      if (at_ >= text_.size() || text_[at_] != '#') break;
      const std::size_t begin = at_++;
      // Word reads the digits after '#'; std::stol throws when there are none.
      const long id = std::stol(Word());
      SkipSpace();
      if (!Take('=')) break;
      SkipSpace();
      Instance instance;
      instance.begin = begin;
      // A complex instance such as "#5=(LENGTH_UNIT() NAMED_UNIT(*) ...)" is skipped whole,
      // keeping an empty type and no parameters.
      if (at_ < text_.size() && text_[at_] == '(') {
        SkipBalanced();
      } else {
        instance.type = Word();
        SkipSpace();
        if (!Take('(')) break;
        for (;;) {
          SkipSpace();
          if (Take(')')) break;
          const std::size_t start = at_;
          instance.parameters.push_back(Value());
          // The exact text is kept so that a statement can be rewritten reusing its untouched
          // parameters.
          instance.texts.push_back(text_.substr(start, at_ - start));
          SkipSpace();
          // The comma is optional, so the closing ')' and the last parameter need no special case.
          Take(',');
        }
      }
      SkipSpace();
      if (!Take(';')) break;
      // end lies just past ';', so [begin, end) covers the whole statement.
      instance.end = at_;
      // A repeated number replaces the earlier instance.
      instances[id] = std::move(instance);
    }
    return instances;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size()) {
      if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
        ++at_;
      } else if (text_.compare(at_, 2, "/*") == 0) {
        const std::size_t close = text_.find("*/", at_ + 2);
        at_ = close == std::string::npos ? text_.size() : close + 2;
      } else {
        return;
      }
    }
  }
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  std::string Word() {
    const std::size_t start = at_;
    // Digits, letters, '_', '.', '+' and '-' are taken in one run, so "-1.5E+02", ".T." and type
    // names each come out as one word.
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                  text_[at_] == '.' || text_[at_] == '+' || text_[at_] == '-'))
      ++at_;
    return text_.substr(start, at_ - start);
  }
  void SkipBalanced() {
    int depth = 0;
    bool quoted = false;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      // A doubled quote toggles twice and leaves the state unchanged, so parentheses inside
      // strings are never counted.
      if (c == '\'') quoted = !quoted;
      if (quoted) continue;
      if (c == '(') ++depth;
      // Returns just past the ')' that closes the first '('.
      if (c == ')' && --depth == 0) {
        ++at_;
        return;
      }
    }
  }
  Parameter Value() {
    SkipSpace();
    Parameter value;
    if (at_ >= text_.size()) return value;
    const char c = text_[at_];
    if (c == '(') {
      ++at_;
      value.is_list = true;
      for (;;) {
        SkipSpace();
        // The end-of-text check keeps an unclosed list from looping forever.
        if (at_ >= text_.size() || Take(')')) break;
        value.list.push_back(Value());
        SkipSpace();
        Take(',');
      }
    } else if (c == '\'') {
      // The atom keeps its quotes: 'it''s' is taken whole, all seven characters, because a doubled
      // quote advances two and only a single quote stops the scan.
      const std::size_t start = at_++;
      // A doubled quote stands for one inside the string.
      while (at_ < text_.size() && !(text_[at_] == '\'' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\'')))
        at_ += text_[at_] == '\'' ? 2 : 1;
      ++at_;
      value.atom = text_.substr(start, at_ - start);
    } else if (c == '#') {
      ++at_;
      value.atom = "#" + Word();
    } else if (c == '$' || c == '*') {
      ++at_;
      value.atom = std::string(1, c);
    } else {
      value.atom = Word();
      SkipSpace();
      // A typed value such as LENGTH_MEASURE(1.E-07) keeps its type as atom and its arguments as
      // list; the letter test keeps a number followed by '(' from being read this way.
      if (at_ < text_.size() && text_[at_] == '(' && std::isalpha(static_cast<unsigned char>(value.atom[0])))
        value.list = Value().list;
      if (value.atom.empty()) ++at_;  // a character no value starts with
    }
    return value;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

class Model {
 public:
  // Parses the whole text once, at construction.
  explicit Model(const std::string& text) : instances_(Parser(text).Instances()) {}

  const std::map<long, Instance>& Instances() const { return instances_; }

  const Instance* Get(long id) const {
    const auto found = instances_.find(id);
    return found != instances_.end() ? &found->second : nullptr;
  }
  // A parameter that is not a reference becomes Get(0).
  const Instance* Get(const Parameter& reference) const { return Get(reference.Reference()); }

  // Missing coordinates stay 0 and any beyond three are ignored: (1.,2.) gives {1,2,0}.
  static Vec Triple(const Parameter& list) {
    Vec v{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 3 && k < list.list.size(); ++k) v[k] = list.list[k].Number();
    return v;
  }
  Vec Point(const Parameter& reference) const {
    const Instance* point = Get(reference);
    // Coordinates are parameter 1 of the named point, after its name; a missing point or
    // coordinate list gives the origin.
    return point != nullptr && point->parameters.size() > 1 ? Triple(point->parameters[1]) : Vec{};
  }

  // The triangles of a tessellated face or surface set, by point: listed,
  // in strips (every other one turned) and in fans. Triangles with a
  // repeated point (strip restarts) cover nothing and are left out.
  std::vector<std::array<Vec, 3>> Triangles(const Instance& item) const {
    std::vector<std::array<Vec, 3>> out;
    const bool face = item.type == "TRIANGULATED_FACE" || item.type == "COMPLEX_TRIANGULATED_FACE";
    const bool complex = item.type.rfind("COMPLEX_", 0) == 0;
    // Listed triangles are at index_at + 1; for complex items, strips are at index_at + 1 and fans
    // at index_at + 2.
    const std::size_t index_at = face ? 5 : 4;  // a face has its geometric link before
    if (item.parameters.size() < index_at + (complex ? 3 : 2)) return out;
    const Instance* coordinates = Get(item.parameters[1]);
    if (coordinates == nullptr || coordinates->parameters.size() < 3) return out;
    // The positions are parameter 2 of the coordinate list that parameter 1 refers to.
    const std::vector<Parameter>& positions = coordinates->parameters[2].list;
    const std::vector<Parameter>& index = item.parameters[index_at].list;
    const auto point = [&](const Parameter& number) {
      long k = std::stol(number.atom);
      // Numbers are 1-based; with a non-empty index list a number goes through it first, so with
      // index (7,3,9) the number 2 selects position 3. at() throws when a number is out of range.
      if (!index.empty()) k = std::stol(index.at(k - 1).atom);
      return Triple(positions.at(k - 1));
    };
    const auto add = [&](const Parameter& a, const Parameter& b, const Parameter& c) {
      // The atoms are compared as text, so the strip restart "1,1,2" is dropped.
      if (a.atom != b.atom && b.atom != c.atom && a.atom != c.atom) out.push_back({point(a), point(b), point(c)});
    };
    if (!complex) {
      for (const Parameter& t : item.parameters[index_at + 1].list)
        if (t.list.size() == 3) add(t.list[0], t.list[1], t.list[2]);
      return out;
    }
    for (const Parameter& strip : item.parameters[index_at + 1].list)
      for (std::size_t j = 0; j + 2 < strip.list.size(); ++j) {
        // On odd steps the first two points swap so every strip triangle keeps one winding: strip
        // (1,2,3,4) gives (1,2,3) and then (3,2,4).
        if (j % 2 == 0)
          add(strip.list[j], strip.list[j + 1], strip.list[j + 2]);
        else
          add(strip.list[j + 1], strip.list[j], strip.list[j + 2]);
      }
    // Fan (1,2,3,4) gives (1,2,3) and (1,3,4).
    for (const Parameter& fan : item.parameters[index_at + 2].list)
      for (std::size_t j = 1; j + 1 < fan.list.size(); ++j) add(fan.list[0], fan.list[j], fan.list[j + 1]);
    return out;
  }

  // The points of each loop of a faceted face, a loop bounding against its
  // poly loop reversed.
  std::vector<std::vector<Vec>> Loops(const Instance& face) const {
    std::vector<std::vector<Vec>> loops;
    if (face.parameters.size() < 2) return loops;
    for (const Parameter& reference : face.parameters[1].list) {
      const Instance* bound = Get(reference);
      // A bound's parameters are its name, its loop and its orientation flag.
      if (bound == nullptr || bound->parameters.size() < 3) continue;
      const Instance* loop = Get(bound->parameters[1]);
      // Only poly loops give points; bounds with other loop types are skipped.
      if (loop == nullptr || loop->type != "POLY_LOOP" || loop->parameters.size() < 2) continue;
      std::vector<Vec> points;
      for (const Parameter& point : loop->parameters[1].list) points.push_back(Point(point));
      if (bound->parameters[2].atom == ".F.") points.assign(points.rbegin(), points.rend());
      loops.push_back(points);
    }
    return loops;
  }

  // The plane a faceted face names: a point and its normal.
  bool Plane(const Instance& face, Vec* location, Vec* normal) const {
    // Parameters are name, bounds, surface and a sense flag; the sense flag is not applied to the
    // normal.
    if (face.type != "FACE_SURFACE" || face.parameters.size() < 3) return false;
    const Instance* plane = Get(face.parameters[2]);
    if (plane == nullptr || plane->type != "PLANE" || plane->parameters.size() < 2) return false;
    const Instance* position = Get(plane->parameters[1]);
    if (position == nullptr || position->parameters.size() < 3) return false;
    *location = Point(position->parameters[1]);
    *normal = {0.0, 0.0, 1.0};
    if (const Instance* axis = Get(position->parameters[2]); axis != nullptr && axis->parameters.size() > 1)
      *normal = Triple(axis->parameters[1]);
    // A zero-length normal is refused, so OffItsPlane never divides by zero.
    return Length(*normal) > 0.0;
  }

  // The faces of a faceted brep, through its outer shell, by number.
  std::vector<long> Faces(const Instance& brep) const {
    std::vector<long> faces;
    // The shell is parameter 1 of the brep and its faces are parameter 1 of the shell; references
    // to absent instances are dropped.
    const Instance* shell = brep.parameters.size() > 1 ? Get(brep.parameters[1]) : nullptr;
    if (shell == nullptr || shell->parameters.size() < 2) return faces;
    for (const Parameter& reference : shell->parameters[1].list)
      if (Get(reference) != nullptr) faces.push_back(reference.Reference());
    return faces;
  }

 private:
  std::map<long, Instance> instances_;
};

// Half the sum of the cross products of successive points: the loop's
// vector area, along its normal by its winding.
Vec VectorArea(const std::vector<Vec>& points) {
  Vec sum{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    // For a closed loop the sum does not depend on the origin: the unit square
    // (0,0,0),(1,0,0),(1,1,0),(0,1,0) gives (0,0,1).
    const Vec c = Cross(points[i], points[(i + 1) % points.size()]);
    for (int k = 0; k < 3; ++k) sum[k] += 0.5 * c[k];
  }
  return sum;
}

// Adds a planar facet of the vector area through the point; answers the
// volume it adds.
double AddFacet(const Vec& point, const Vec& vector_area, FacetMeasures* measures) {
  ++measures->facets;
  measures->area += Length(vector_area);
  // The cone from the origin over the facet has signed volume point·A/3; a facet at z = 2 with
  // vector area (0,0,3) adds 2.
  const double volume = Dot(point, vector_area) / 3.0;
  measures->volume += volume;
  return volume;
}

const std::set<std::string> kTessellatedFaces = {"TRIANGULATED_FACE", "COMPLEX_TRIANGULATED_FACE",
                                                 "TRIANGULATED_SURFACE_SET", "COMPLEX_TRIANGULATED_SURFACE_SET"};

bool OffItsPlane(const Model& model, const Instance& face) {
  Vec location{}, normal{};
  if (!model.Plane(face, &location, &normal)) return false;
  for (const std::vector<Vec>& loop : model.Loops(face))
    for (const Vec& point : loop)
      if (std::fabs(Dot(Minus(point, location), normal)) / Length(normal) > 1e-6) return true;
  return false;
}

}  // namespace

TextFacets MeasureFacetsInText(const std::string& path) {
  TextFacets result;
  const Model model(FileText(path));
  // Items of representations, each once: supplemental when a constructive
  // geometry representation holds it.
  std::map<long, bool> items;
  for (const auto& [id, instance] : model.Instances()) {
    const std::string& type = instance.type;
    // Any type ending in REPRESENTATION qualifies, and its items are parameter 1.
    if (type.size() < 14 || type.compare(type.size() - 14, 14, "REPRESENTATION") != 0) continue;
    if (instance.parameters.size() < 2 || !instance.parameters[1].is_list) continue;
    const bool supplemental = type == "CONSTRUCTIVE_GEOMETRY_REPRESENTATION";
    // The map by number measures each item once; |= makes an item listed by both kinds count as
    // supplemental.
    for (const Parameter& item : instance.parameters[1].list) items[item.Reference()] |= supplemental;
  }
  for (const auto& [id, supplemental] : items) {
    const Instance* item = model.Get(id);
    if (item == nullptr) continue;
    FacetMeasures& measures = supplemental ? result.supplemental : result.shape;
    double enclosed = 0.0;
    const int facets_before = measures.facets;
    if (item->type == "FACETED_BREP") {
      for (const long face_id : model.Faces(*item)) {
        const Instance* face = model.Get(face_id);
        const std::vector<std::vector<Vec>> loops = model.Loops(*face);
        // Faces with no poly-loop points add nothing.
        if (loops.empty() || loops[0].empty()) continue;
        Vec area{0.0, 0.0, 0.0};
        for (const std::vector<Vec>& loop : loops) {
          const Vec a = VectorArea(loop);
          for (int k = 0; k < 3; ++k) area[k] += a[k];
        }
        // Summing every loop's vector area lets oppositely wound inner bounds subtract their
        // holes; the volume uses the first loop's first point, which lies on the facet only when
        // the face is planar.
        enclosed += AddFacet(loops[0][0], area, &measures);
        // The bool adds 0 or 1.
        result.faces_off_their_plane += OffItsPlane(model, *face);
      }
    } else {
      std::vector<const Instance*> faces;
      if (item->type == "TESSELLATED_SOLID" || item->type == "TESSELLATED_SHELL") {
        if (item->parameters.size() > 1)
          for (const Parameter& reference : item->parameters[1].list)
            if (const Instance* face = model.Get(reference)) faces.push_back(face);
      } else if (kTessellatedFaces.count(item->type) != 0) {
        faces.push_back(item);
      }
      for (const Instance* face : faces)
        for (const auto& t : model.Triangles(*face))
          enclosed += AddFacet(t[0], VectorArea({t[0], t[1], t[2]}), &measures);
    }
    // Only these two types count as closed; shells and surface sets add facets and area but no
    // closed volume.
    if (item->type == "FACETED_BREP" || item->type == "TESSELLATED_SOLID") {
      ++measures.closed_items;
      // facets_before isolates the facets this item added.
      measures.closed_facets += measures.facets - facets_before;
      measures.closed_volume += enclosed;
    }
  }
  return result;
}

std::string WithFacesOnTheirLoopPlanes(const std::string& path) {
  const std::string text = FileText(path);
  const Model model(text);
  // New instances get numbers above the highest existing one.
  long next = model.Instances().empty() ? 1 : model.Instances().rbegin()->first + 1;
  std::ostringstream added;
  // Seventeen significant digits let each double be read back exactly.
  added.precision(17);
  std::map<long, std::string> replaced;  // face statements by instance number
  for (const auto& [id, brep] : model.Instances()) {
    if (brep.type != "FACETED_BREP") continue;
    for (const long face_id : model.Faces(brep)) {
      const Instance* face = model.Get(face_id);
      if (!OffItsPlane(model, *face)) continue;
      const std::vector<std::vector<Vec>> loops = model.Loops(*face);
      // The first loop's vector area gives a normal along its winding.
      const Vec normal = VectorArea(loops[0]);
      const double length = Length(normal);
      const Instance* bound = model.Get(face->parameters[1].list[0]);
      const Instance* loop = model.Get(bound->parameters[1]);
      // The first poly loop's first point, reused by reference, becomes the new plane's location,
      // with no reference direction.
      const long plane = next++, position = next++, axis = next++;
      added << "#" << plane << "=PLANE('',#" << position << ");\n"
            << "#" << position << "=AXIS2_PLACEMENT_3D(''," << loop->parameters[1].list[0].atom << ",#" << axis
            << ",$);\n"
            << "#" << axis << "=DIRECTION('',(" << normal[0] / length << "," << normal[1] / length << ","
            << normal[2] / length << "));\n";
      // Keeps the original "#n=" text, the name, the bounds and the sense flag, and swaps only the
      // surface for the new plane; four parameters are needed.
      std::string statement = text.substr(face->begin, text.find('=', face->begin) + 1 - face->begin) + face->type +
                              "(" + face->texts[0] + "," + face->texts[1] + ",#" + std::to_string(plane) + "," +
                              face->texts[3] + ");";
      replaced[face_id] = statement;
    }
  }
  std::string out;
  std::size_t copied = 0;
  // Copies the text up to each replaced statement in number order, writes the new statement, and
  // resumes just past the old ';'.
  for (const auto& [id, statement] : replaced) {
    const Instance& face = *model.Get(id);
    out += text.substr(copied, face.begin - copied) + statement;
    copied = face.end;
  }
  const std::size_t data_end = text.find("ENDSEC;", text.find("DATA;"));
  // The new instances go just before the data section's ENDSEC.
  out += text.substr(copied, data_end - copied) + added.str() + text.substr(data_end);
  return out;
}

std::map<std::string, int> EntityCounts(const std::string& path) {
  std::map<std::string, int> counts;
  const Model model(FileText(path));
  // Complex instances count under the empty type.
  for (const auto& [id, instance] : model.Instances()) ++counts[instance.type];
  return counts;
}

FacetMeasures MeasureKernelPolygons() {
  FacetMeasures measures;
  int count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
  for (int b = 0; b < count; ++b) {
    int rep_count = 0;
    dv_Handle* reps = nullptr;
    // A nonzero status skips that body.
    if (g3_GetBodyAllCompRep(bodies[b], &rep_count, &reps) != 0) continue;
    for (int r = 0; r < rep_count; ++r) {
      // A representation that is not a polygon representation casts to null and is skipped.
      dv_Handle polygons = g3_CastCompRepToPolygonRep(reps[r]);
      int volume_count = 0;
      dv_Handle* volumes = nullptr;
      if (polygons == nullptr || g3_GetPolygonRepAllVolume(polygons, &volume_count, &volumes) != 0) continue;
      for (int v = 0; v < volume_count; ++v) {
        dv_Handle set = nullptr;
        int polygon_count = 0;
        g3_Index* polygon_list = nullptr;
        if (g3_GetPolygonVolumePolygonSet(volumes[v], &set) != 0 ||
            g3_GetPolygonSetAllPolygonIndex(set, &polygon_count, &polygon_list) != 0)
          continue;
        for (int p = 0; p < polygon_count; ++p) {
          int loop_count = 0;
          g3_Index* loops = nullptr;
          g3_GetPolygonSetAllLoopIndexInPolygon(set, polygon_list[p], &loop_count, &loops);
          Vec area{0.0, 0.0, 0.0}, first{0.0, 0.0, 0.0};
          for (int l = 0; l < loop_count; ++l) {
            int use_count = 0;
            g3_Index* uses = nullptr;
            g3_GetPolygonSetAllTVertexIndexInLoop(set, polygon_list[p], loops[l], &use_count, &uses);
            std::vector<Vec> points;
            for (int u = 0; u < use_count; ++u) {
              g3_Index vertex = 0;
              // Points whose index or coordinates cannot be read are left out of the loop.
              Vec xyz{};
              if (g3_GetPolygonSetTVertexVertexIndex(set, polygon_list[p], loops[l], uses[u], &vertex) == 0 &&
                  g3_GetPolygonSetVertexCoord(set, vertex, xyz.data()) == 0)
                points.push_back(xyz);
            }
            // Each array is freed through dv_free once read.
            dv_free(&uses);
            // As in the text measure, the facet's point is the first point of its first loop.
            if (l == 0 && !points.empty()) first = points[0];
            const Vec a = VectorArea(points);
            for (int k = 0; k < 3; ++k) area[k] += a[k];
          }
          dv_free(&loops);
          // The returned volume is not kept here, and no closed items are counted, unlike
          // MeasureFacetsInText.
          AddFacet(first, area, &measures);
        }
        dv_free(&polygon_list);
      }
      dv_free(&volumes);
    }
    dv_free(&reps);
  }
  dv_free(&bodies);
  return measures;
}

}  // namespace writer_test
