#pragma once

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/KernelCalls.h"
#include "geometry/GeometryReading.h"
#include "nimbrel/geometry_types.h"
#include "reader/EdgeUseJoins.h"
#include "step_toolkit/step_toolkit.h"

struct ko_QnStepToGavOpt;

// Whether a line's two vertices (file units) are one point: nearer than the
// rounding of coordinates as large as the model's largest (a few units in the
// last place), or than a line the kernel hardly makes (1e-11). The model's
// magnitude, not the two points', keeps the bound where a point's coordinates
// are all near 0; a thousandth of the uncertainty caps it, far below any
// real edge (an edge shorter than the uncertainty still has length).
bool VerticesAtOnePoint(const double* p1, const double* p2, double model_magnitude, double uncertainty);

// Edges of the representation being read, made or converted once for all
// the faces that share them.
class EdgeCaches {
 public:
  EdgeCaches() = default;
  ~EdgeCaches() { ClearConvertedEdgeCurves(); }
  EdgeCaches(const EdgeCaches&) = delete;
  EdgeCaches& operator=(const EdgeCaches&) = delete;

  // Edges made for poly loops, by the instance numbers of their first and second point.
  std::map<std::pair<int, int>, dv_Handle> PolyLoopEdgeCache;

  // Box of the curve of a curved edge (false when it has none). The curve is
  // converted on the first ask only, in the units of reading: the box stays
  // for the edge's other faces, the curve waits for the edge loader.
  bool GetEdgeCurveBox(GeometryReading& reading, const ko_QnStepToGavOpt* options, stp_edge_curve* edge, double box[6]);
  // The curve converted for the edge's box, handed over to the caller (who
  // frees it); found false when the edge was never boxed.
  NbcHandle TakeConvertedEdgeCurve(const stp_edge_curve* edge, bool* found);
  void ClearConvertedEdgeCurves();

  // An edge's ends as the reader takes them, found on the first ask (each
  // edge is asked for from its faces' boxes, curve, vertices and loops);
  // cleared with the converted curves.
  const EdgeEndsAsRead& EndsOf(stp_edge* edge);
  // The senses that join a loop's uses (see JoinedSenses).
  std::vector<int> JoinedSensesOf(const std::vector<LoopUse>& uses, stp_edge_loop* loop, const SameVertex& same) {
    return JoinedSenses(uses, loop, same, loop_places_);
  }

  // The far end of an edge that starts and ends at one vertex on a curve
  // that does not close, where other edges of that vertex end: a vertex of
  // its own (the kernel's vertex of the edge's instance number).
  struct FarEnd {
    const stp_edge_curve* edge = nullptr;
    double point[3] = {0, 0, 0};  // file units
  };
  // The far ends of a vertex's edges, found on the first ask (file units,
  // cleared with the converted curves).
  std::unordered_map<const stp_vertex*, std::vector<FarEnd>> FarEnds;

  // The vertex that stands for each vertex joined to others by lines of no
  // length (cleared with the converted curves): all of them are one corner.
  std::unordered_map<const stp_vertex_point*, stp_vertex_point*> VertexStandIns;
  // Edges of no length already named as left out of their loops.
  std::unordered_set<const RoseObject*> ZeroLengthEdgesNamed;
  // The largest coordinate of the design's vertex points (file units), found
  // on the first ask; a design is forgotten before it is deleted.
  double VertexMagnitude(const RoseDesign* design);
  void ForgetDesign(const RoseDesign* design) { vertex_magnitudes_.erase(design); }
  void ForgetDesigns() { vertex_magnitudes_.clear(); }

  // An end of an edge's curve farther from its vertex than the tolerance in
  // force, after that tolerance was reset below the file's: the widest of
  // the edge's two (file units; cleared with the converted curves).
  struct EndGap {
    const RoseObject* edge = nullptr;
    const RoseObject* vertex = nullptr;
    double gap = 0.0;
  };
  std::unordered_map<const RoseObject*, EndGap> EndGaps;

 private:
  struct ConvertedEdgeCurve {
    NbcHandle curve = nullptr;  // owned until the edge loader takes it
    bool taken = false;
    bool has_box = false;
    double box[6] = {0, 0, 0, 0, 0, 0};
  };
  std::unordered_map<const RoseObject*, ConvertedEdgeCurve> converted_;
  std::unordered_map<const RoseObject*, EdgeEndsAsRead> ends_;
  LoopPlaces loop_places_;
  std::unordered_map<const RoseDesign*, double> vertex_magnitudes_;
};
