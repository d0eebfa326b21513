// Healing, loop and seam operations over the whole model (docs/dravon-healing.md).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravon/dravon.h"
#include "geometry.hpp"
#include "units.hpp"

using namespace dravon;

namespace {
// Healing switches (dv_SetSwitch numbers) and their defaults.
constexpr int kSwitchMergeVertices = 1;
constexpr int kSwitchRemoveEmptyLoops = 2;
constexpr int kSwitchTypeLoops = 3;
constexpr int kHealingSwitches[] = {kSwitchMergeVertices, kSwitchRemoveEmptyLoops, kSwitchTypeLoops};

bool SwitchOn(int number) {
  int value = 1;
  dv_GetSwitch(number, &value);
  return value != 0;
}

void Report(const std::string& line) { dv_ShowMessageInStatusLog(line.c_str()); }

template <class T>
std::vector<T*> Live(const std::vector<T*>& list) {
  std::vector<T*> out;
  for (T* e : list)
    if (e->alive) out.push_back(e);
  return out;
}

// Vertices closer than tol become one: a hash grid of cell size tol, so the pass is linear.
int MergeVertices(Body& b, double tol) {
  if (!(tol > 0.0)) return 0;
  struct Key {
    long long x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<long long>()(k.x * 73856093LL ^ k.y * 19349663LL ^ k.z * 83492791LL);
    }
  };
  std::unordered_map<Key, std::vector<Vertex*>, Hash> grid;
  std::unordered_map<Vertex*, Vertex*> replaced;
  auto cell = [&](double v) { return static_cast<long long>(std::floor(v / tol)); };
  for (Vertex* v : Live(b.vertices)) {
    if (!(std::fabs(v->xyz[0]) < 1e15 && std::fabs(v->xyz[1]) < 1e15 && std::fabs(v->xyz[2]) < 1e15)) continue;
    const Key k{cell(v->xyz[0]), cell(v->xyz[1]), cell(v->xyz[2])};
    Vertex* keep = nullptr;
    for (long long dx = -1; dx <= 1 && !keep; ++dx)
      for (long long dy = -1; dy <= 1 && !keep; ++dy)
        for (long long dz = -1; dz <= 1 && !keep; ++dz) {
          auto it = grid.find(Key{k.x + dx, k.y + dy, k.z + dz});
          if (it == grid.end()) continue;
          for (Vertex* w : it->second) {
            const double d[3] = {w->xyz[0] - v->xyz[0], w->xyz[1] - v->xyz[1], w->xyz[2] - v->xyz[2]};
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= tol * tol) {
              keep = w;
              break;
            }
          }
        }
    if (keep == nullptr)
      grid[k].push_back(v);
    else
      replaced[v] = keep;
  }
  if (replaced.empty()) return 0;
  for (Edge* e : Live(b.edges)) {
    for (Vertex** end : {&e->start, &e->end}) {
      auto it = *end ? replaced.find(*end) : replaced.end();
      if (it == replaced.end()) continue;
      --(*end)->edge_refs;
      *end = it->second;
      ++(*end)->edge_refs;
    }
  }
  for (auto& [gone, keep] : replaced) {
    // A merged vertex lives on only when something other than edges still names it.
    if (gone->notes.empty()) {
      gone->alive = false;
      GeometryChanged(&b);
      if (gone->point != nullptr) gone->point->alive = false;
      b.vertex_ids.Replace(gone->id, gone, keep);
    }
  }
  return static_cast<int>(replaced.size());
}

// A loop's boundary in the face's parameter space, sampled along each use's uv curve; empty
// when a use has no uv curve.
std::vector<std::array<double, 2>> UvPolygon(const Loop& l) {
  std::vector<std::array<double, 2>> polygon;
  for (EdgeUse* u : l.uses) {
    if (!u->alive) continue;
    if (u->uv == nullptr) return {};
    double t0, t1;
    ac_GetNbcStartParam(u->uv, &t0);
    ac_GetNbcEndParam(u->uv, &t1);
    constexpr int kSamples = 16;
    for (int i = 0; i < kSamples; ++i) {
      const double s = static_cast<double>(i) / kSamples;
      const double t = u->sense > 0 ? t0 + (t1 - t0) * s : t1 - (t1 - t0) * s;
      double p[3];
      if (nwGtPtVc(nullptr, 0, t, u->uv, p, nullptr, nullptr) != 0) return {};
      polygon.push_back({p[0], p[1]});
    }
  }
  return polygon;
}

double SignedArea(const std::vector<std::array<double, 2>>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& q = p[i];
    const auto& r = p[(i + 1) % p.size()];
    a += q[0] * r[1] - r[0] * q[1];
  }
  return 0.5 * a;
}

bool Inside(const std::vector<std::array<double, 2>>& polygon, const std::array<double, 2>& point) {
  bool in = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const auto& a = polygon[i];
    const auto& b = polygon[j];
    if ((a[1] > point[1]) != (b[1] > point[1]) && point[0] < (b[0] - a[0]) * (point[1] - a[1]) / (b[1] - a[1]) + a[0])
      in = !in;
  }
  return in;
}

// Loops of type -1 get a type: the loop enclosing the largest area in parameter space is the
// outer one, the others are inner. Returns the number of loops typed.
int TypeLoops(Face& f) {
  auto loops = Live(f.loops);
  bool undetermined = false;
  for (Loop* l : loops) undetermined |= l->loop_type == -1;
  if (!undetermined) return 0;
  Loop* outer = nullptr;
  for (Loop* l : loops)
    if (l->loop_type == 0) outer = l;
  if (outer == nullptr) {
    double best = -1;
    for (Loop* l : loops) {
      const double area = std::fabs(SignedArea(UvPolygon(*l)));
      if (area > best) best = area, outer = l;
    }
  }
  int typed = 0;
  for (Loop* l : loops)
    if (l->loop_type == -1) {
      l->loop_type = l == outer ? 0 : 1;
      ++typed;
    }
  return typed;
}

// A face with several outer loops becomes one face per outer loop; each inner loop goes to the
// face whose outer loop contains it in parameter space. Returns the number of faces added.
int SplitOuterLoops(Face& f) {
  auto loops = Live(f.loops);
  std::vector<Loop*> outers, inners;
  for (Loop* l : loops) (l->loop_type == 0 ? outers : inners).push_back(l);
  if (outers.size() < 2) return 0;
  std::vector<std::vector<std::array<double, 2>>> polygons;
  for (Loop* l : outers) {
    polygons.push_back(UvPolygon(*l));
    if (polygons.back().size() < 3) return 0;  // no parameter-space boundary: leave the face whole
  }
  Model& m = TheModel();
  std::vector<Face*> faces{&f};
  for (size_t k = 1; k < outers.size(); ++k) {
    Face* g = m.Make<Face>();
    g->body = f.body;
    g->id = -1;
    g->tsur = f.tsur;
    g->direction = f.direction;
    g->display = f.display;
    ++f.tsur->face_refs;
    f.body->faces.push_back(g);
    for (FaceUse* u : f.uses)
      if (u->alive) AddFaceUse(g, u->shell, u->direction);
    faces.push_back(g);
  }
  for (Face* g : faces) g->loops.clear();
  for (size_t k = 0; k < outers.size(); ++k) {
    outers[k]->face = faces[k];
    faces[k]->loops.push_back(outers[k]);
  }
  for (Loop* l : inners) {
    auto polygon = UvPolygon(*l);
    size_t owner = 0;
    if (!polygon.empty())
      for (size_t k = 0; k < outers.size(); ++k)
        if (Inside(polygons[k], polygon.front())) owner = k;
    l->face = faces[owner];
    faces[owner]->loops.push_back(l);
  }
  return static_cast<int>(outers.size() - 1);
}

template <class Action>
int ForEachFace(Action action) {
  int changed = 0;
  for (Body* b : TheModel().bodies)
    for (Face* f : Live(b->faces)) changed += action(*f);
  return changed;
}
}  // namespace

int dv_SetDefaultSwitch() {
  for (int number : kHealingSwitches) dv_SetSwitch(number, 1);
  return dv_OK;
}

int dv_SetSwitchByEnv() {
  // DV_SWITCH_<n>=0|1 overrides healing switch n.
  for (int number : kHealingSwitches) {
    const char* value = std::getenv(("DV_SWITCH_" + std::to_string(number)).c_str());
    if (value != nullptr && (value[0] == '0' || value[0] == '1') && value[1] == '\0')
      dv_SetSwitch(number, value[0] - '0');
  }
  return dv_OK;
}

int dv_chkswt() {
  double merge = 0;
  dv_GetTolByIndex(6, &merge);
  int merged = 0, emptied = 0, typed = 0;
  for (Body* b : TheModel().bodies) {
    // Tolerances are millimetres; a body still in its file unit is compared in that unit.
    if (SwitchOn(kSwitchMergeVertices)) merged += MergeVertices(*b, b->geometry_in_mm ? merge : merge / b->org_unit_mm);
    if (SwitchOn(kSwitchRemoveEmptyLoops))
      for (Face* f : Live(b->faces))
        for (Loop* l : Live(f->loops))
          if (Live(l->uses).empty()) dv_dellop(0, l), ++emptied;
  }
  if (SwitchOn(kSwitchTypeLoops)) typed = ForEachFace([](Face& f) { return TypeLoops(f); });
  Report("Healing: " + std::to_string(merged) + " vertices merged, " + std::to_string(emptied) +
         " empty loops removed, " + std::to_string(typed) + " loops typed.");
  return dv_OK;
}

int dv_ckstal3(int, int) {
  // Every face must stand on a surface that has its shape.
  int broken = 0;
  ForEachFace([&](Face& f) {
    if (f.tsur == nullptr || !f.tsur->alive || f.tsur->surface == nullptr || f.tsur->surface->shape == nullptr)
      ++broken;
    return 0;
  });
  return broken == 0 ? dv_OK : dv_ErrState;
}

int dv_crdgcv(const dv_Tolerance*) {
  // Curves whose control polygon is shorter than the short-curve tolerance are marked degenerate.
  double short_curve = 0;
  dv_GetTolByIndex(5, &short_curve);
  int marked = 0;
  for (Body* b : TheModel().bodies) {
    const double limit = b->geometry_in_mm ? short_curve : short_curve / b->org_unit_mm;
    for (Curve* c : b->curves) {
      int count = 0;
      if (!c->alive || c->degenerate || c->shape == nullptr || ac_GetNbcNumCpt(c->shape, &count) != 0) continue;
      // The polygon's length only as far as it decides: a model holds many long curves.
      double length = 0;
      double before[3], before_w = 1, at[3], at_w = 1;
      if (count > 0) ac_GetNbcCptHom(c->shape, 0, before, &before_w);
      for (int i = 1; i < count && !(length >= limit); ++i) {
        ac_GetNbcCptHom(c->shape, i, at, &at_w);
        double s = 0;
        for (int k = 0; k < 3; ++k) {
          const double x = at[k] / at_w - before[k] / before_w;
          s += x * x;
        }
        length += std::sqrt(s);
        std::copy(at, at + 3, before);
        before_w = at_w;
      }
      if (length < limit) c->degenerate = 1, ++marked;
    }
  }
  if (marked > 0) Report("Degenerate curves marked: " + std::to_string(marked) + ".");
  return dv_OK;
}

int dv_SeparateOuterLoops() {
  const int typed = ForEachFace([](Face& f) { return TypeLoops(f); });
  const int added = ForEachFace([](Face& f) { return SplitOuterLoops(f); });
  Report("Loops typed: " + std::to_string(typed) + ", faces split: " + std::to_string(added) + ".");
  return dv_OK;
}

namespace {
// On a surface closed in u, a face bounded by two outer loops (a band) gets one loop:
// loop A, the seam edge up, loop B, the seam edge down. Each loop must pass through the seam
// line at a vertex; a face where that is not so is left alone and counted.
struct SeamResult {
  int imprinted = 0, skipped = 0;
};

bool OnSeam(const Vertex* v, const double a[3], double tol, const double b[3]) {
  // Distance from v to the segment a-b (the seam curve of a ruled band is straight enough for
  // the vertex search; the seam edge itself is the exact iso-curve).
  double ab[3], av[3];
  for (int k = 0; k < 3; ++k) ab[k] = b[k] - a[k], av[k] = v->xyz[k] - a[k];
  const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  double t = len2 > 0 ? (av[0] * ab[0] + av[1] * ab[1] + av[2] * ab[2]) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (av[k] - t * ab[k]) * (av[k] - t * ab[k]);
  return d2 <= tol * tol;
}

bool ImprintSeam(Face& f, double tol) {
  SurfaceData s;
  if (f.tsur == nullptr || !ReadSurface(f.tsur->surface->shape, s) || s.closed_u != 1) return false;
  auto loops = Live(f.loops);
  std::vector<Loop*> outers;
  for (Loop* l : loops)
    if (l->loop_type == 0) outers.push_back(l);
  if (outers.size() != 2) return false;
  // The seam: u at its start, v across: control points P(0, j) with the v knots.
  CurveData seam;
  seam.order = s.order_v;
  seam.count = s.count_v;
  seam.tag = s.count_v == 2 && s.order_v == 2 ? 1 : 0;
  seam.knots = s.knots_v;
  seam.points.assign(s.points.begin(), s.points.begin() + 4 * s.count_v);
  double a[3], b[3];
  NbcHandle shape = BuildCurve(seam);
  if (shape == nullptr || !CurveEnds(shape, a, b)) return nwFreNbs(&shape), false;
  // Rotate each loop to start at its vertex on the seam line.
  std::vector<Vertex*> anchors;
  for (Loop* l : outers) {
    auto uses = Live(l->uses);
    size_t start = uses.size();
    for (size_t i = 0; i < uses.size() && start == uses.size(); ++i) {
      Edge* e = uses[i]->edge;
      Vertex* v = uses[i]->sense > 0 ? e->start : e->end;
      if (v != nullptr && OnSeam(v, a, tol, b)) start = i;
    }
    if (start == uses.size()) return nwFreNbs(&shape), false;
    std::rotate(uses.begin(), uses.begin() + static_cast<long>(start), uses.end());
    l->uses = uses;
    anchors.push_back(uses[0]->sense > 0 ? uses[0]->edge->start : uses[0]->edge->end);
  }
  // Order the anchors so the seam runs from the first to the second.
  const double da = std::hypot(anchors[0]->xyz[0] - a[0], anchors[0]->xyz[1] - a[1], anchors[0]->xyz[2] - a[2]);
  const double db = std::hypot(anchors[0]->xyz[0] - b[0], anchors[0]->xyz[1] - b[1], anchors[0]->xyz[2] - b[2]);
  if (db < da) {
    std::swap(outers[0], outers[1]);
    std::swap(anchors[0], anchors[1]);
  }
  Curve* curve = MakeCurve(f.body, shape);
  curve->display = f.display;
  Edge* edge = TheModel().Make<Edge>();
  edge->body = f.body;
  edge->curve = curve;
  f.body->edges.push_back(edge);
  dv_AttachVertexToEdge(edge, anchors[0], anchors[1]);
  dv_Handle up = nullptr, down = nullptr;
  dv_adduv2(f.tsur, edge, 0, 1, -1, 0, -1, 0, nullptr, nullptr, &up);
  dv_adduv2(f.tsur, edge, 0, -1, -1, 0, -1, 0, nullptr, nullptr, &down);
  // One loop: A (from its anchor around), seam up, B (from its anchor around), seam down.
  Loop* merged = outers[0];
  std::vector<EdgeUse*> uses = merged->uses;
  uses.push_back(static_cast<EdgeUse*>(up));
  for (EdgeUse* u : outers[1]->uses) {
    u->loop = merged;
    uses.push_back(u);
  }
  uses.push_back(static_cast<EdgeUse*>(down));
  static_cast<EdgeUse*>(up)->loop = merged;
  static_cast<EdgeUse*>(down)->loop = merged;
  merged->uses = uses;
  outers[1]->uses.clear();
  dv_dellop(0, outers[1]);
  return true;
}

SeamResult ImprintSeams(double tol) {
  SeamResult r;
  ForEachFace([&](Face& f) {
    int outers = 0;
    for (Loop* l : Live(f.loops)) outers += l->loop_type == 0 ? 1 : 0;
    if (outers != 2) return 0;
    const double t = f.body->geometry_in_mm ? tol : tol / f.body->org_unit_mm;
    if (ImprintSeam(f, t))
      ++r.imprinted;
    else
      ++r.skipped;
    return 0;
  });
  Report("Seams imprinted: " + std::to_string(r.imprinted) + ", faces left without seam: " + std::to_string(r.skipped) +
         ".");
  if (r.skipped > 0) Warn(2, std::to_string(r.skipped) + " faces with two outer loops are left without a seam");
  return r;
}
}  // namespace

int dv_CreateSeamForFaceWith2OuterLoop() {
  double tol = 0;
  dv_GetTolByIndex(0, &tol);
  ImprintSeams(tol);
  return dv_OK;
}

int dv_CreateSeamAll2(double seam_tolerance_mm) {
  if (!(seam_tolerance_mm > 0.0)) dv_GetTolByIndex(0, &seam_tolerance_mm);
  ImprintSeams(seam_tolerance_mm);
  return dv_OK;
}

int dv_AdjustSeamOfRevSrfAll() { return dv_AdjustSeamOfRevSrf2All(0); }

int dv_AdjustSeamOfRevSrf2All(int) {
  // Surfaces of revolution keep the seam they were made with; this pass only reports how many
  // there are, for the status log.
  int count = 0;
  for (Body* b : TheModel().bodies)
    for (Surface* s : Live(b->surfaces)) {
      int tag = -1;
      if (s->shape != nullptr && ac_GetNbfType(s->shape, &tag) == 0 && tag == 6) ++count;
    }
  if (count > 0) Report("Surfaces of revolution: " + std::to_string(count) + ".");
  return dv_OK;
}

int dv_CheckAndModifyBadTabCylSurfAll() {
  // A tabulated cylinder whose rows coincide has no extent along its direction: it cannot be
  // repaired here, so it is reported (non-zero result, a warning for the caller).
  int bad = 0;
  for (Body* b : TheModel().bodies)
    for (Surface* s : Live(b->surfaces)) {
      SurfaceData d;
      int tag = -1;
      if (s->shape == nullptr || ac_GetNbfType(s->shape, &tag) != 0 || tag != 7 || !ReadSurface(s->shape, d)) continue;
      // Extent along each parameter direction: the largest move between the first and last
      // control point of a row (along v) or of a column (along u).
      auto point = [&](int i, int j, int k) {
        const size_t at = (static_cast<size_t>(i) * d.count_v + j) * 4;
        return d.points[at + k] / d.points[at + 3];
      };
      double along_u = 0, along_v = 0;
      for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < d.count_u; ++i)
          along_v = std::max(along_v, std::fabs(point(i, d.count_v - 1, k) - point(i, 0, k)));
        for (int j = 0; j < d.count_v; ++j)
          along_u = std::max(along_u, std::fabs(point(d.count_u - 1, j, k) - point(0, j, k)));
      }
      const double extent = std::min(along_u, along_v);
      if (extent == 0.0) ++bad;
    }
  if (bad > 0) Warn(1, std::to_string(bad) + " tabulated cylinders without extent cannot be repaired");
  return bad == 0 ? dv_OK : dv_ErrState;
}

int dv_ModifyPlaneSizeAll(const dv_Tolerance*) {
  // Planes are stored with the extent they were made with; nothing needs resizing.
  return dv_OK;
}

int dv_CalcRoughMinMaxBoxInModel(double box[6]) {
  if (box == nullptr) return dv_ErrArgument;
  return ModelRoughBoxOf(TheModel(), box) ? dv_OK : dv_ErrNotFound;
}

int ko_CreateSkinGroups() {
  // Open volumes are the skins already; no group is needed for them.
  return dv_OK;
}
