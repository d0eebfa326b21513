// Internal representation of curves, surfaces and analytic objects.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "nimbrel/geometry_types.h"
#include "vec3.h"

// Analytic kinds of AcGeom.
enum AcKind : int {
  kAcNone = 0,
  kAcLine,
  kAcCircle,
  kAcEllipse,
  kAcParabola,
  kAcHyperbola,
  kAcPlane,
  kAcInfinitePlane,
  kAcCylinder,
  kAcCone,
  kAcSphere,
  kAcTorus,
  kAcRevolution,
  kAcTabCyl,
};

// Plain data so that free() releases objects made by ac_Create...; only a
// revolution / tabulated cylinder made by a constructor owns `curve`.
//   line       o, x = unit direction, p0 s, p1 e
//   circle     o, x, y, p0 r, p1 a0, p2 a1
//   ellipse    o, x, y, p0 a, p1 b, p2 a0, p3 a1
//   parabola   o = vertex, x = tangent axis, y = symmetry axis, p0 k, p1 s, p2 e
//   hyperbola  o, x, y, p0 a, p1 b, p2 s, p3 e
//   surfaces   o, x, y, z, ranges p0..p3 = umin umax vmin vmax, then
//              cylinder p4 R; cone p4 semi-angle; sphere p4 R; torus p4 R, p5 r
//   revolution o = axis point, z = axis, x, y; ranges; curve = profile
//   tabcyl     x = extrusion direction; p0 s0, p1 s1, p2 t0, p3 t1; curve = directrix
struct AcGeom {
  int kind = kAcNone;
  double o[3] = {0, 0, 0}, x[3] = {0, 0, 0}, y[3] = {0, 0, 0}, z[3] = {0, 0, 0};
  double p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  NbcCurve* curve = nullptr;
  // Set by the ac_GetNbf... queries: the surface the description belongs to,
  // from which the profile or directrix is taken.
  const NbfSurface* owner = nullptr;
};

// A curve's or surface's analytic description, held apart from the shape:
// most curves (polylines, free-form b-splines) have none, and the description
// is larger than the rest of their record. Reading an absent one gives the
// empty description; writing through it makes one.
class AnalyticSlot {
 public:
  AnalyticSlot() = default;
  AnalyticSlot(const AnalyticSlot& other) : geom_(other.geom_ ? std::make_unique<AcGeom>(*other.geom_) : nullptr) {}
  AnalyticSlot& operator=(const AnalyticSlot& other) {
    if (this != &other) *this = static_cast<const AcGeom&>(other);
    return *this;
  }
  AnalyticSlot(AnalyticSlot&&) noexcept = default;
  AnalyticSlot& operator=(AnalyticSlot&&) noexcept = default;
  // The empty description frees the slot.
  AnalyticSlot& operator=(const AcGeom& geom) {
    if (IsEmpty(geom)) {
      geom_.reset();
    } else if (geom_ != nullptr) {
      *geom_ = geom;
    } else {
      geom_ = std::make_unique<AcGeom>(geom);
    }
    return *this;
  }

  operator const AcGeom&() const { return geom_ != nullptr ? *geom_ : Empty(); }
  const AcGeom* operator->() const { return &static_cast<const AcGeom&>(*this); }
  AcGeom* operator->() { return &get(); }
  AcGeom& get() {
    if (geom_ == nullptr) geom_ = std::make_unique<AcGeom>();
    return *geom_;
  }

 private:
  static const AcGeom& Empty() {
    static const AcGeom empty{};
    return empty;
  }
  static bool IsEmpty(const AcGeom& g) {
    const AcGeom& e = Empty();
    return g.kind == e.kind && g.curve == nullptr && g.owner == nullptr && std::equal(g.o, g.o + 3, e.o) &&
           std::equal(g.x, g.x + 3, e.x) && std::equal(g.y, g.y + 3, e.y) && std::equal(g.z, g.z + 3, e.z) &&
           std::equal(g.p, g.p + 8, e.p);
  }

  std::unique_ptr<AcGeom> geom_;
};

// A curve's points and knots share one block: 4 * count homogeneous values,
// then count + order knots. Only set_shape changes order, count or the block.
// A curve made by make_block or copy holds its block in the same allocation,
// right behind it (one allocation per curve instead of two: a model holds
// many small ones); the block moves out to its own allocation only when a
// shape is set anew or the curve is moved from.
struct NbcCurve {
  int order = 0;
  int count = 0;
  int tag = kNbcFreeForm;
  bool closed = false;
  bool has_analytic = false;

 private:
  bool inline_block_ = false;  // the block follows this object (make_block)

 public:
  AnalyticSlot analytic;  // curve member unused

  NbcCurve() = default;
  NbcCurve(const NbcCurve& other) : NbcCurve(other, Header{}) {
    if (other.data_ != nullptr) data_ = copy_block(other.data_.get(), other.block_size());
  }
  NbcCurve& operator=(const NbcCurve& other) {
    if (this != &other) *this = NbcCurve(other);
    return *this;
  }
  NbcCurve(NbcCurve&& other) noexcept { *this = std::move(other); }
  NbcCurve& operator=(NbcCurve&& other) noexcept {
    if (this == &other) return *this;
    drop_block();
    order = other.order;
    count = other.count;
    tag = other.tag;
    closed = other.closed;
    has_analytic = other.has_analytic;
    analytic = std::move(other.analytic);
    if (other.inline_block_) {
      // The block lives in the other curve's allocation: this one takes a copy.
      data_ = copy_block(other.data_.get(), other.block_size());
      other.drop_block();
    } else {
      data_ = std::move(other.data_);
    }
    return *this;
  }
  ~NbcCurve() { drop_block(); }

  // A curve of `order` and `count` whose block (left unset) follows it in one allocation.
  static NbcCurve* make_block(int new_order, int new_count) {
    const size_t doubles = 5 * static_cast<size_t>(new_count) + new_order;
    void* memory = ::operator new(sizeof(NbcCurve) + doubles * sizeof(double));
    auto* c = new (memory) NbcCurve;
    c->order = new_order;
    c->count = new_count;
    c->data_.reset(reinterpret_cast<double*>(static_cast<char*>(memory) + sizeof(NbcCurve)));
    c->inline_block_ = true;
    return c;
  }
  // A deep copy of `other` in one allocation.
  static NbcCurve* copy(const NbcCurve& other) {
    if (other.data_ == nullptr) return new NbcCurve(other);
    NbcCurve* c = make_block(other.order, other.count);
    c->tag = other.tag;
    c->closed = other.closed;
    c->has_analytic = other.has_analytic;
    try {
      c->analytic = other.analytic;
    } catch (...) {
      delete c;
      throw;
    }
    std::copy_n(other.data_.get(), other.block_size(), c->data_.get());
    return c;
  }
  // Curves made by make_block end with their allocation: the size of the
  // object alone does not tell how much that was.
  static void operator delete(void* p) { ::operator delete(p); }

  std::span<double> hom() { return {data_.get(), 4 * static_cast<size_t>(count)}; }
  std::span<const double> hom() const { return {data_.get(), 4 * static_cast<size_t>(count)}; }
  std::span<double> knots() { return {data_.get() + 4 * static_cast<size_t>(count), knot_count()}; }
  std::span<const double> knots() const { return {data_.get() + 4 * static_cast<size_t>(count), knot_count()}; }

  // Copies 4 * count values from hom and count + order from knots.
  void set_shape(int new_order, int new_count, const double* hom, const double* knots) {
    auto block = std::make_unique_for_overwrite<double[]>(5 * static_cast<size_t>(new_count) + new_order);
    std::copy_n(hom, 4 * static_cast<size_t>(new_count), block.get());
    std::copy_n(knots, static_cast<size_t>(new_count) + new_order, block.get() + 4 * static_cast<size_t>(new_count));
    drop_block();
    order = new_order;
    count = new_count;
    data_ = std::move(block);
  }

  double start() const { return knots()[order - 1]; }
  double end() const { return knots()[count]; }

 private:
  struct Header {};
  // The fields of `other` without its block.
  NbcCurve(const NbcCurve& other, Header)
      : order(other.order),
        count(other.count),
        tag(other.tag),
        closed(other.closed),
        has_analytic(other.has_analytic),
        analytic(other.analytic) {}
  size_t knot_count() const { return static_cast<size_t>(count) + order; }
  size_t block_size() const { return 5 * static_cast<size_t>(count) + order; }
  static std::unique_ptr<double[]> copy_block(const double* from, size_t n) {
    auto block = std::make_unique_for_overwrite<double[]>(n);
    std::copy_n(from, n, block.get());
    return block;
  }
  // Frees a block of its own; a block in this allocation is only let go.
  void drop_block() {
    if (inline_block_) (void)data_.release();
    inline_block_ = false;
    data_.reset();
  }

  std::unique_ptr<double[]> data_;
};
static_assert(sizeof(NbcCurve) % alignof(double) == 0);

struct NbfSurface {
  int order[2] = {0, 0};
  int count[2] = {0, 0};
  std::vector<double> hom;       // 4 * count[0] * count[1], u rows
  std::vector<double> knots[2];  // count + order each
  int tag = kNbfNone;
  int closed[2] = {0, 0};
  int normal_direction = 1;  // 1: NURBS normal agrees with the analytic one
  int rotation_param = 1;    // 1: u runs with the analytic surface's own parameter
  bool has_analytic = false;
  AnalyticSlot analytic;

  double start(int d) const { return knots[d][order[d] - 1]; }
  double end(int d) const { return knots[d][count[d]]; }
  double* cp(int i, int j) { return &hom[4 * (static_cast<size_t>(i) * count[1] + j)]; }
  const double* cp(int i, int j) const { return &hom[4 * (static_cast<size_t>(i) * count[1] + j)]; }
};

namespace nimbrel {

// Process-wide tolerance record (nfSetTol).
const double* tolerances(const double* given);

// Checks of creation input; true when acceptable.
bool valid_knots(int order, int count, const double* knots);
bool valid_points(long count, const double* hom);

// Builders that validate their input; null when refused. The curve builder
// copies count points and count + order knots.
NbcCurve* make_curve(int order, int count, const double* hom, const double* knots);
NbcCurve* make_curve(int order, int count, const std::vector<double>& hom, const std::vector<double>& knots);
NbfSurface* make_surface(int ku, int kv, int nu, int nv, std::vector<double> hom, std::vector<double> uk,
                         std::vector<double> vk);

// Span index i with knots[i] <= t < knots[i+1] inside the range; `left`
// picks knots[i] < t <= knots[i+1] instead.
int find_span(int order, int count, const double* knots, double t, bool left);
// Basis functions and their derivatives up to nd at t in span i:
// ders[d * order + r] is the d-th derivative of N_{i-order+1+r}.
void basis_derivs(int order, const double* knots, int span, double t, int nd, double* ders);

// Homogeneous curve derivatives up to nd (<= 2): out[d] = (wx, wy, wz, w).
void curve_hom_derivs(const NbcCurve& c, double t, bool left, int nd, double out[][4]);
// Cartesian point and derivatives up to nd (<= 2).
void curve_derivs(const NbcCurve& c, double t, bool left, int nd, Vec3* out);
Vec3 curve_point(const NbcCurve& c, double t);
// Cartesian surface derivatives S^(a,b) for a + b <= nd (nd <= 2):
// out[a][b].
void surface_derivs(const NbfSurface& s, double u, double v, bool left, int nd, Vec3 out[3][3]);
Vec3 surface_point(const NbfSurface& s, double u, double v);
// The basis functions of one direction d of a surface at t (clamped to its
// range): for many points on a grid, each parameter's basis made once.
struct SurfaceBasis {
  int span = 0;
  double ders[3 * kNbMaxOrder];
};
void surface_basis(const NbfSurface& s, int d, double t, bool left, int nd, SurfaceBasis& out);
// The same as surface_derivs at the parameters the two bases were made at.
void surface_derivs(const NbfSurface& s, const SurfaceBasis& u, const SurfaceBasis& v, int nd, Vec3 out[3][3]);
Vec3 surface_point(const NbfSurface& s, const SurfaceBasis& u, const SurfaceBasis& v);

}  // namespace nimbrel
