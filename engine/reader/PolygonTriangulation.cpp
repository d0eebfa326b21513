// Ear clipping of a polygon with holes, in the plane of its outer ring. Holes
// are first joined to the outer ring by bridges to a vertex they can see, so
// that one ring describes the whole face; ears are then cut around that ring,
// with a grid of the vertices answering "is any vertex inside this ear".
#include "reader/PolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The ring as a double-linked list of nodes; a bridge repeats two vertices,
// so a vertex may stand at several nodes.
struct Nodes {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::uint32_t> vertex;
  std::vector<std::uint32_t> prev;
  std::vector<std::uint32_t> next;
  std::vector<char> removed;

  std::uint32_t Add(double px, double py, std::uint32_t v) {
    const auto node = static_cast<std::uint32_t>(x.size());
    x.push_back(px);
    y.push_back(py);
    vertex.push_back(v);
    prev.push_back(node);
    next.push_back(node);
    removed.push_back(0);
    return node;
  }
  std::uint32_t Copy(std::uint32_t node) { return Add(x[node], y[node], vertex[node]); }
  double Turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    return Cross(x[a], y[a], x[b], y[b], x[c], y[c]);
  }
  bool SamePlace(std::uint32_t a, std::uint32_t b) const { return x[a] == x[b] && y[a] == y[b]; }
  void Remove(std::uint32_t node) {
    removed[node] = 1;
    next[prev[node]] = next[node];
    prev[next[node]] = prev[node];
  }
};

// A closed ring of the given points (2D), appended as nodes in the given
// order or reversed; gives its first node.
std::uint32_t LinkRing(Nodes* nodes, const std::vector<std::array<double, 2>>& points, std::uint32_t first_vertex,
                       bool reversed) {
  const auto count = static_cast<std::uint32_t>(points.size());
  std::uint32_t first = kNone;
  std::uint32_t last = kNone;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t i = reversed ? count - 1 - k : k;
    const std::uint32_t node = nodes->Add(points[i][0], points[i][1], first_vertex + i);
    if (first == kNone) {
      first = node;
    } else {
      nodes->next[last] = node;
      nodes->prev[node] = last;
    }
    last = node;
  }
  nodes->next[last] = first;
  nodes->prev[first] = last;
  return first;
}

double SignedArea(const std::vector<std::array<double, 2>>& points) {
  double sum = 0.0;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    sum += (points[j][0] - points[i][0]) * (points[j][1] + points[i][1]);
  return sum / 2.0;
}

// True when the direction from node a toward (bx, by) runs into the polygon's
// inside at a (the ring runs counter-clockwise around its inside).
bool LocallyInside(const Nodes& n, std::uint32_t a, double bx, double by) {
  const std::uint32_t p = n.prev[a];
  const std::uint32_t q = n.next[a];
  const double toward_next = Cross(n.x[a], n.y[a], n.x[q], n.y[q], bx, by);
  const double toward_prev = Cross(n.x[p], n.y[p], n.x[a], n.y[a], bx, by);
  if (n.Turn(p, a, q) > 0.0) return toward_next >= 0.0 && toward_prev >= 0.0;
  return toward_next > 0.0 || toward_prev > 0.0;
}

bool InsideOrOn(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
  const double d1 = Cross(ax, ay, bx, by, px, py);
  const double d2 = Cross(bx, by, cx, cy, px, py);
  const double d3 = Cross(cx, cy, ax, ay, px, py);
  const bool negative = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
  const bool positive = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
  return !(negative && positive);
}

// The ring node that hole vertex m is to be bridged to: the ring is crossed
// by a ray from m toward +x; the nearest crossing's edge gives a vertex that m
// sees unless a ring vertex stands inside the triangle between them, and then
// the one of those closest in angle to the ray does. Every candidate must face
// m from the inside of its corner, which also picks the right one of two
// nodes at the same place. Nodes behind m are ignored; with no crossing at all
// (a hole outside the bound) the nearest node is taken.
std::uint32_t FindBridgeVertex(const Nodes& n, std::uint32_t start, std::uint32_t m) {
  const double mx = n.x[m];
  const double my = n.y[m];
  double hit_x = std::numeric_limits<double>::infinity();
  std::uint32_t edge = kNone;
  std::uint32_t p = start;
  do {
    const std::uint32_t q = n.next[p];
    if (n.y[p] <= my && n.y[q] >= my && n.y[q] != n.y[p]) {
      const double x = n.x[p] + (my - n.y[p]) * (n.x[q] - n.x[p]) / (n.y[q] - n.y[p]);
      if (x >= mx && x < hit_x) {
        hit_x = x;
        edge = p;
      }
    }
    p = q;
  } while (p != start);

  if (edge == kNone) {
    std::uint32_t nearest = start;
    double best = std::numeric_limits<double>::infinity();
    p = start;
    do {
      const double d = std::hypot(n.x[p] - mx, n.y[p] - my);
      if (d < best) {
        best = d;
        nearest = p;
      }
      p = n.next[p];
    } while (p != start);
    return nearest;
  }

  const std::uint32_t q = n.next[edge];
  const std::uint32_t far = n.x[edge] > n.x[q] ? edge : q;
  std::uint32_t best = kNone;
  double best_tan = std::numeric_limits<double>::infinity();
  double best_distance = std::numeric_limits<double>::infinity();
  p = start;
  do {
    const double px = n.x[p];
    const double py = n.y[p];
    if (px >= mx && InsideOrOn(mx, my, hit_x, my, n.x[far], n.y[far], px, py) && LocallyInside(n, p, mx, my)) {
      const double dx = px - mx;
      const double dy = std::fabs(py - my);
      const double tan = dx > 0.0 ? dy / dx : (dy == 0.0 ? 0.0 : std::numeric_limits<double>::infinity());
      const double distance = std::hypot(dx, dy);
      if (tan < best_tan || (tan == best_tan && distance < best_distance)) {
        best = p;
        best_tan = tan;
        best_distance = distance;
      }
    }
    p = n.next[p];
  } while (p != start);
  return best != kNone ? best : far;
}

// Joins the hole whose node m stands in it into the ring at node r:
// ..., r, m, around the hole, m', r', ...
void Bridge(Nodes* n, std::uint32_t r, std::uint32_t m) {
  const std::uint32_t r2 = n->Copy(r);
  const std::uint32_t m2 = n->Copy(m);
  const std::uint32_t r_next = n->next[r];
  const std::uint32_t m_prev = n->prev[m];
  n->next[r] = m;
  n->prev[m] = r;
  n->next[m_prev] = m2;
  n->prev[m2] = m_prev;
  n->next[m2] = r2;
  n->prev[r2] = m2;
  n->next[r2] = r_next;
  n->prev[r_next] = r2;
}

// Uniform grid over the nodes, so that an ear test looks only at the nodes
// near the ear. Removed nodes stay listed and are passed over.
class NodeGrid {
 public:
  explicit NodeGrid(const Nodes& n) {
    const std::size_t count = n.x.size();
    min_x_ = *std::min_element(n.x.begin(), n.x.end());
    min_y_ = *std::min_element(n.y.begin(), n.y.end());
    const double width = *std::max_element(n.x.begin(), n.x.end()) - min_x_;
    const double height = *std::max_element(n.y.begin(), n.y.end()) - min_y_;
    // About one node per cell, cells as square as the box allows.
    const double cells = static_cast<double>(count);
    if (width > 0.0 && height > 0.0) {
      columns_ = static_cast<int>(std::clamp(std::sqrt(cells * width / height), 1.0, cells));
      rows_ = static_cast<int>(std::clamp(cells / columns_, 1.0, cells));
    } else if (width > 0.0) {
      columns_ = static_cast<int>(std::max(1.0, cells));
    } else if (height > 0.0) {
      rows_ = static_cast<int>(std::max(1.0, cells));
    }
    scale_x_ = width > 0.0 ? columns_ / width : 0.0;
    scale_y_ = height > 0.0 ? rows_ / height : 0.0;
    start_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    for (std::size_t i = 0; i < count; ++i) ++start_[Cell(n.x[i], n.y[i]) + 1];
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    members_.resize(count);
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < count; ++i) members_[fill[Cell(n.x[i], n.y[i])]++] = static_cast<std::uint32_t>(i);
  }

  // Calls visit(node) for the nodes in the cells that the box touches, until it answers false.
  template <typename Visit>
  bool EachNear(double x0, double y0, double x1, double y1, Visit visit) const {
    const int c0 = Column(x0);
    const int c1 = Column(x1);
    const int r0 = Row(y0);
    const int r1 = Row(y1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
        for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k)
          if (!visit(members_[k])) return false;
      }
    return true;
  }

 private:
  int Column(double x) const { return std::clamp(static_cast<int>((x - min_x_) * scale_x_), 0, columns_ - 1); }
  int Row(double y) const { return std::clamp(static_cast<int>((y - min_y_) * scale_y_), 0, rows_ - 1); }
  std::size_t Cell(double x, double y) const { return static_cast<std::size_t>(Row(y)) * columns_ + Column(x); }

  double min_x_ = 0.0;
  double min_y_ = 0.0;
  double scale_x_ = 0.0;
  double scale_y_ = 0.0;
  int columns_ = 1;
  int rows_ = 1;
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> members_;
};

// True when one of the edges of node p, which stands on corner v of the ear
// whose sides at v run toward u and then (counter-clockwise) toward w, enters
// the ear.
bool EdgeEntersCorner(const Nodes& n, std::uint32_t p, std::uint32_t v, std::uint32_t u, std::uint32_t w) {
  for (const std::uint32_t other : {n.prev[p], n.next[p]}) {
    const double dx = n.x[other] - n.x[v];
    const double dy = n.y[other] - n.y[v];
    const double after_u = (n.x[u] - n.x[v]) * dy - (n.y[u] - n.y[v]) * dx;
    const double before_w = dx * (n.y[w] - n.y[v]) - dy * (n.x[w] - n.x[v]);
    if (after_u > 0.0 && before_w > 0.0) return true;
  }
  return false;
}

// b is an ear: a convex corner whose triangle holds no other node of the
// ring. A node at the place of a corner (the other end of a bridge) blocks
// only when one of its edges enters the ear.
bool IsEar(const Nodes& n, const NodeGrid& grid, std::uint32_t b) {
  const std::uint32_t a = n.prev[b];
  const std::uint32_t c = n.next[b];
  if (!(n.Turn(a, b, c) > 0.0)) return false;
  const double x0 = std::min({n.x[a], n.x[b], n.x[c]});
  const double x1 = std::max({n.x[a], n.x[b], n.x[c]});
  const double y0 = std::min({n.y[a], n.y[b], n.y[c]});
  const double y1 = std::max({n.y[a], n.y[b], n.y[c]});
  return grid.EachNear(x0, y0, x1, y1, [&](std::uint32_t p) {
    if (n.removed[p] != 0 || p == a || p == b || p == c) return true;
    const double px = n.x[p];
    const double py = n.y[p];
    if (px < x0 || px > x1 || py < y0 || py > y1) return true;
    if (!InsideOrOn(n.x[a], n.y[a], n.x[b], n.y[b], n.x[c], n.y[c], px, py)) return true;
    if (n.SamePlace(p, a)) return !EdgeEntersCorner(n, p, a, b, c);
    if (n.SamePlace(p, b)) return !EdgeEntersCorner(n, p, b, c, a);
    if (n.SamePlace(p, c)) return !EdgeEntersCorner(n, p, c, a, b);
    return false;
  });
}

// The plane of the outer ring: Newell's normal, and two unit axes in the
// plane that make a counter-clockwise ring around the normal run
// counter-clockwise in the plane's coordinates.
void PlaneAxes(const std::vector<std::vector<PolygonPoint>>& rings, double u[3], double v[3]) {
  double normal[3] = {0.0, 0.0, 0.0};
  for (const auto& ring : rings) {
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      normal[0] += (ring[j][1] - ring[i][1]) * (ring[j][2] + ring[i][2]);
      normal[1] += (ring[j][2] - ring[i][2]) * (ring[j][0] + ring[i][0]);
      normal[2] += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
    }
    // The outer ring decides; the holes only help when it has no area.
    if (std::hypot(normal[0], normal[1], normal[2]) > 0.0) break;
  }
  double length = std::hypot(normal[0], normal[1], normal[2]);
  if (!(length > 0.0) || !std::isfinite(length)) {
    normal[0] = normal[1] = 0.0;
    normal[2] = length = 1.0;
  }
  for (double& c : normal) c /= length;
  // Any axis not along the normal gives the plane's first axis.
  const int smallest = std::fabs(normal[0]) <= std::fabs(normal[1])
                           ? (std::fabs(normal[0]) <= std::fabs(normal[2]) ? 0 : 2)
                           : (std::fabs(normal[1]) <= std::fabs(normal[2]) ? 1 : 2);
  double axis[3] = {0.0, 0.0, 0.0};
  axis[smallest] = 1.0;
  // u = axis x normal, v = normal x u: then u x v = normal.
  u[0] = axis[1] * normal[2] - axis[2] * normal[1];
  u[1] = axis[2] * normal[0] - axis[0] * normal[2];
  u[2] = axis[0] * normal[1] - axis[1] * normal[0];
  const double u_length = std::hypot(u[0], u[1], u[2]);
  for (int i = 0; i < 3; ++i) u[i] /= u_length;
  v[0] = normal[1] * u[2] - normal[2] * u[1];
  v[1] = normal[2] * u[0] - normal[0] * u[2];
  v[2] = normal[0] * u[1] - normal[1] * u[0];
}

}  // namespace

std::vector<PolygonTriangle> TriangulatePolygon(const std::vector<std::vector<PolygonPoint>>& rings) {
  std::vector<PolygonTriangle> triangles;
  if (rings.empty() || rings[0].size() < 3) return triangles;

  double u[3];
  double v[3];
  PlaneAxes(rings, u, v);
  const PolygonPoint origin = rings[0][0];
  const auto flatten = [&](const std::vector<PolygonPoint>& ring) {
    std::vector<std::array<double, 2>> out(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const double d[3] = {ring[i][0] - origin[0], ring[i][1] - origin[1], ring[i][2] - origin[2]};
      out[i] = {d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2]};
    }
    return out;
  };

  std::size_t total = 0;
  std::size_t holes = 0;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    total += rings[r].size();
    if (r > 0 && !rings[r].empty()) ++holes;
  }
  Nodes nodes;
  nodes.x.reserve(total + 2 * holes);
  nodes.y.reserve(total + 2 * holes);

  // The outer ring runs counter-clockwise in the plane unless it has no area
  // (the plane was then guessed); triangles follow its given order.
  const std::vector<std::array<double, 2>> outer_points = flatten(rings[0]);
  const bool outer_reversed = SignedArea(outer_points) < 0.0;
  const std::uint32_t start = LinkRing(&nodes, outer_points, 0, outer_reversed);

  // Holes run clockwise; they are bridged from the one reaching furthest
  // along +x, so that each later bridge may cross the holes joined before.
  struct Hole {
    std::uint32_t rightmost;
    double x;
  };
  std::vector<Hole> hole_list;
  auto first_vertex = static_cast<std::uint32_t>(rings[0].size());
  for (std::size_t r = 1; r < rings.size(); ++r) {
    if (rings[r].empty()) continue;
    const std::vector<std::array<double, 2>> points = flatten(rings[r]);
    const std::uint32_t first = LinkRing(&nodes, points, first_vertex, SignedArea(points) > 0.0);
    first_vertex += static_cast<std::uint32_t>(points.size());
    std::uint32_t rightmost = first;
    for (std::uint32_t p = nodes.next[first]; p != first; p = nodes.next[p])
      if (nodes.x[p] > nodes.x[rightmost] || (nodes.x[p] == nodes.x[rightmost] && nodes.y[p] < nodes.y[rightmost]))
        rightmost = p;
    hole_list.push_back({rightmost, nodes.x[rightmost]});
  }
  std::stable_sort(hole_list.begin(), hole_list.end(), [](const Hole& a, const Hole& b) { return a.x > b.x; });
  for (const Hole& hole : hole_list) Bridge(&nodes, FindBridgeVertex(nodes, start, hole.rightmost), hole.rightmost);

  const NodeGrid grid(nodes);
  const auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (outer_reversed)
      triangles.push_back({nodes.vertex[c], nodes.vertex[b], nodes.vertex[a]});
    else
      triangles.push_back({nodes.vertex[a], nodes.vertex[b], nodes.vertex[c]});
  };
  std::size_t remaining = nodes.x.size();
  triangles.reserve(remaining - 2);
  std::uint32_t ear = start;
  std::size_t misses = 0;
  std::uint32_t flat = kNone;    // a corner without area met in this round
  std::uint32_t convex = kNone;  // a convex corner met in this round
  while (remaining > 3) {
    std::uint32_t cut = kNone;
    const std::uint32_t before = nodes.prev[ear];
    const std::uint32_t after = nodes.next[ear];
    const double turn = nodes.Turn(before, ear, after);
    // A spike or a repeated point covers nothing; it goes at once, as it
    // would make a convex corner next to it look like an ear.
    const bool spike = turn == 0.0 && (nodes.x[ear] - nodes.x[before]) * (nodes.x[after] - nodes.x[ear]) +
                                              (nodes.y[ear] - nodes.y[before]) * (nodes.y[after] - nodes.y[ear]) <=
                                          0.0;
    if (spike || IsEar(nodes, grid, ear)) {
      cut = ear;
    } else {
      if (turn == 0.0 && flat == kNone) flat = ear;
      if (turn > 0.0 && convex == kNone) convex = ear;
      if (++misses < remaining) {
        ear = nodes.next[ear];
        continue;
      }
      // A whole round without an ear: the ring touches itself or has spikes
      // and repeated points. A corner without area goes first (it covers
      // nothing); failing that, a convex one, so that the count stays whole.
      cut = flat != kNone ? flat : (convex != kNone ? convex : ear);
    }
    const std::uint32_t a = nodes.prev[cut];
    const std::uint32_t c = nodes.next[cut];
    emit(a, cut, c);
    nodes.Remove(cut);
    --remaining;
    ear = nodes.next[c];
    misses = 0;
    flat = kNone;
    convex = kNone;
  }
  emit(nodes.prev[ear], ear, nodes.next[ear]);
  return triangles;
}
