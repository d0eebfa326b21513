// Progress lines and meters of the writer, and its failure log.
#include <cstdio>
#include <deque>

#include "core/KernelList.h"
#include "core/Messages.h"
#include "writer/VOD2STEP.h"
#include "writer/WriteProgress.h"

namespace {

// Gives -1 when the kernel cannot report the element's type.
int ElementKind(dv_Handle element) {
  int kind = -1;
  if (dv_GetElementType(element, &kind) != 0) kind = -1;
  return kind;
}

// Gives -1 for a null element or one whose index cannot be read, so the failure line still has a
// number to print.
int ElementIndex(dv_Handle element) {
  int index = -1;
  if (element == nullptr || dv_getidx(element, &index) != 0) index = -1;
  return index;
}

// Kinds whose failures are reported against a body; any other kind, including -1 from a failed
// query, is reported against the model.
bool IsBodyElementKind(int kind) {
  switch (kind) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9: return true;
    default: return false;
  }
}

}  // namespace

// Clamps to 0..100 and truncates: 37 of 200 gives 18; a total of zero or less counts as done.
int WorkPercent(std::int64_t count, std::int64_t total) {
  if (total <= 0 || count >= total) return 100;
  if (count <= 0) return 0;
  return static_cast<int>(count * 100 / total);
}

// Prints a status line and moves both meters only when the percentage rises past the last one
// shown, so repeated counts cost nothing.
void ReportWriteProgress(WriteProgress& progress, bool toolkit, int count) {
  const std::int64_t margin = toolkit ? 100 : 1;
  int percent;
  // The toolkit's hook comes every 100 entities, so a count within 100 of the total is taken as
  // done: 950 of 1000 shows 100.
  if (progress.WorkTotal - count < margin || WorkPercent(count, progress.WorkTotal) >= 100) {
    percent = 100;
    // A second report at 100 after the line was ended prints nothing; clearing LastPercent lets
    // the next lower percentage show again.
    if (progress.Finished) {
      progress.LastPercent = -1;
      return;
    }
  } else {
    percent = WorkPercent(count, progress.WorkTotal);
    // Clearing Finished lets a later run reach 100 and end its line again.
    progress.Finished = false;
  }
  if (percent <= progress.LastPercent) return;
  progress.LastPercent = percent;
  char text[64];
  if (toolkit)
    std::snprintf(text, sizeof text, "STATUS : Wrote %3d%c of STEP file    ", percent, '%');
  else
    std::snprintf(text, sizeof text, "STATUS : Translated %3d%c of GAV file", percent, '%');
  ShowProgress(text);
  int main_value = progress.MainMeterOverride;
  // Translation fills the main meter from 25 to 50, toolkit writing from 50 to 95: 40% gives 35
  // and 68 respectively.
  if (main_value < 0) main_value = toolkit ? 9 * percent / 20 + 50 : percent / 4 + 25;
  // Ending at 100 resets LastPercent, so the next pass starts printing from 0.
  if (percent == 100) {
    EndProgressLine();
    progress.LastPercent = -1;
    progress.Finished = true;
  }
  std::fflush(stdout);
  dv_ActivateProcessMeterMain(1);
  dv_SetProcessMeterMain(main_value);
  dv_ActivateProcessMeterMain(0);
  dv_ActivateProcessMeterSub(1);
  dv_SetProcessMeterSub(percent);
  dv_ActivateProcessMeterSub(0);
  return;
}

void TickWriteProgress(WriteProgress& progress) {
  // Only every hundredth tick reports, keeping the per-element cost to one increment.
  if (++progress.TickCount < 100) return;
  progress.TickCount = 0;
  const std::int64_t written = progress.VolumeCount + progress.FaceCount + progress.EdgeCount + progress.OtherCount;
  // The hook takes an int; the percentage is what matters, so a count past
  // its range is shown as done.
  ReportWriteProgress(progress, false, written > 0x7fffffff ? 0x7fffffff : static_cast<int>(written));
}

void ReportWriteFailure(dv_Handle body, dv_Handle element, const char* what, const char* name, int code) {
  // A null element gives no line at all.
  if (element == nullptr) return;
  const int kind = ElementKind(element);
  const int index = ElementIndex(element);
  char line[260];
  dv_Handle elements[1] = {element};
  if (IsBodyElementKind(kind)) {
    dv_Handle owner = body;
    // With no body given, the element's own body is asked; if that fails the line shows body id -1
    // and the report has no owner.
    if (owner == nullptr && dv_GetElementBody(element, &owner) != 0) owner = nullptr;
    std::snprintf(line, sizeof line, " failed to convert %s id=%5d, name=%s [body id=%5d], iRc=%5d\n", what ? what : "",
                  index, name ? name : "", ElementIndex(owner), code);
    ReportError(owner, kInternalCategory, 1, elements, line);
  } else {
    std::snprintf(line, sizeof line, " failed to convert %s id=%5d, name=%s, iRc=%5d\n", what ? what : "", index,
                  name ? name : "", code);
    ReportError(dv_GetModel(), kOutsideBodyCategory, 1, elements, line);
  }
}

// Clears WorkTotal but appends to weights without clearing, one entry per body in order; a null
// body list leaves the total at zero.
void EstimateBodyWork(WriteProgress& progress, int count, const dv_Handle* bodies, std::deque<int>& weights) {
  progress.WorkTotal = 0;
  for (int i = 0; i < count && bodies != nullptr; ++i) {
    dv_Handle body = bodies[i];
    int edges = 0, faces = 0, volumes = 0;
    if (dv_GetBodyEdgeNum(body, &edges) != 0) edges = 0;
    if (dv_GetBodyFaceNum(body, &faces) != 0) faces = 0;
    if (dv_GetBodyVolumeNum(body, &volumes) != 0) volumes = 0;
    // Each body weighs its edges, faces and volumes plus the faces of every polygon volume whose
    // set's vertex and polygon indices can be read.
    std::int64_t weight = static_cast<std::int64_t>(edges) + faces + volumes;

    KernelList<dv_Handle> reps;
    if (g3_GetBodyAllCompRep(body, &reps.count, &reps.items) == 0 && reps.count > 0) {
      for (int r = 0; r < reps.count; ++r) {
        dv_Handle polygon_rep = g3_CastCompRepToPolygonRep(reps.items[r]);
        if (polygon_rep == nullptr) continue;
        KernelList<dv_Handle> polygon_volumes;
        if (g3_GetPolygonRepAllVolume(polygon_rep, &polygon_volumes.count, &polygon_volumes.items) != 0) continue;
        for (int v = 0; v < polygon_volumes.count; ++v) {
          dv_Handle set = nullptr;
          if (g3_GetPolygonVolumePolygonSet(polygon_volumes.items[v], &set) != 0) continue;
          KernelList<g3_Index> vertices;
          KernelList<g3_Index> polygons;
          if (g3_GetPolygonSetAllVertexIndex(set, &vertices.count, &vertices.items) != 0) continue;
          if (g3_GetPolygonSetAllPolygonIndex(set, &polygons.count, &polygons.items) != 0) continue;
          KernelList<dv_Handle> polygon_faces;
          if (g3_GetPolygonVolumeAllFace(polygon_volumes.items[v], &polygon_faces.count, &polygon_faces.items) == 0)
            weight += polygon_faces.count;
        }
      }
    }
    // Each body is clamped to int range before it is added to the total.
    const int clamped = weight > 0x7fffffff ? 0x7fffffff : static_cast<int>(weight);
    weights.push_back(clamped);
    progress.WorkTotal += clamped;
  }
}
