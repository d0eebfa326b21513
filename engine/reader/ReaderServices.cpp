/*
 * Shared services for the STEP loaders. They tag kernel elements with their STEP instance number
 * and name through notes, and log entities that failed to convert against the body that holds
 * them. They print a debug tally of bodies, volumes and shells by walking kernel rings, pass
 * kernel tolerances on to the NURBS library and set a part's make-or-buy source. Small vector
 * tests (point in triangle, line curves between cartesian points) complete the set; the
 * anonymous-namespace helpers serve only these functions.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "core/Vector3.h"
#include "ferrik/Vectors.h"
#include "geometry/STEPPoint.h"
#include "nimbrel/curve_ops.h"
#include "nimbrel/tolerance.h"
#include "reader/STEP2VOD.h"

namespace {

// Used both as the normalisation tolerance for fkVecUnt and as the closeness margin in
// IsPointInTriangle.
constexpr double kVectorTolerance = 1e-6;

void Subtract(const double a[3], const double b[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
using vector3::Cross;
using vector3::Distance;

// Walks a kernel ring (first, next, ... until the first comes back or null).
template <typename Next, typename Visit>
void WalkRing(dv_Handle first, Next next, Visit visit) {
  // The element is visited before its successor is fetched, so the walk stops on a null start, on
  // a nonzero return from next, or when the ring returns to first: a ring A, B, C, A visits A, B
  // and C once each.
  for (dv_Handle element = first; element != nullptr;) {
    visit(element);
    dv_Handle following = nullptr;
    if (next(element, &following) != 0 || following == first) break;
    element = following;
  }
}

std::string Format(const char* format, long value) {
  char text[64];
  // snprintf truncates to 63 characters, so a long format loses its tail rather than overflowing.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void ShowSummaryLine(const std::string& text) { dv_ShowMessageString(kInfoMessage, 1, text.c_str()); }

}  // namespace

// Returns -1 for a null element or a negative instance number; otherwise it returns the first
// nonzero code of the note calls, or 0. An element with no body is noted on the model. Instance 42
// gives IGES_KEY "42", and ID is added only for a non-empty name.
long AttachEntityKey(long instance_number, const char* name, dv_Handle element) {
  if (element == nullptr || instance_number < 0) return -1;
  dv_Handle owner = nullptr;
  if (dv_GetElementBody(element, &owner) != 0 || owner == nullptr) owner = dv_GetModel();
  dv_Handle note = nullptr;
  if (const int result = dv_CreateNote2(-1, owner, 1, &element, &note); result != 0) return result;
  const std::string key = std::to_string(instance_number);
  if (const int result = dv_AddNoteProperty(note, "IGES_KEY", key.c_str()); result != 0) return result;
  if (name != nullptr && *name != '\0') return dv_AddNoteProperty(note, "ID", name);
  return 0;
}

void ReportEntityFailure(dv_Handle element, int category, const RoseObject* entity, const char* context) {
  // A null entity leaves type "Unknown" and an empty id; a known type name is cut to 127
  // characters.
  std::string type_text = "Unknown";
  std::string id_text;
  if (entity != nullptr) {
    id_text = std::to_string(static_cast<unsigned long>(entity->entityId()));
    if (entity->isTypeKnown() && entity->domain() != nullptr) type_text = entity->domain()->name().substr(0, 127);
  }
  const std::string text = "Failed to convert STEP entity. Entity Type : " + type_text + " / Entity ID : " + id_text;
  dv_ShowMessageString(kErrorMessage, 0, text.c_str());

  // Without an element the failure is logged against the model as a component; with one, edges,
  // faces, shells and volumes are logged under their body, a body under itself, and any other kind
  // with a null body.
  if (element == nullptr) {
    dv_LogC2EFailedComponent(dv_GetModel(), category, type_text.c_str(), id_text.c_str(), context);
    return;
  }
  int kind = -1;
  dv_GetElementType(element, &kind);
  dv_Handle body = nullptr;
  if (kind == dv_KindEdge || kind == dv_KindFace || kind == dv_KindShell || kind == dv_KindVolume) {
    dv_GetElementBody(element, &body);
  } else if (kind == dv_KindBody) {
    body = element;
  }
  dv_LogC2EFailedEntity(body, category, type_text.c_str(), id_text.c_str(), context);
}

void STEP2VOD::ReportBodySummary() {
  // Runs only at debug level 1 and above; an id is -1 when dv_getidx fails.
  if (Options->DebugLevel < 1) return;
  dv_Handle model = dv_GetModel();
  if (model == nullptr) return;
  dv_Handle first_body = nullptr;
  dv_GetModelFirstBody(model, &first_body);
  long body_count = 0;
  WalkRing(first_body, dv_GetBodyNext, [&](dv_Handle body) {
    ++body_count;
    std::string name;
    dv_GetBodyName(body, &name);
    int id = -1;
    if (dv_getidx(body, &id) != 0) id = -1;
    ShowSummaryLine("Body Name=" + name + Format(", Body ID=%ld", id));

    long volumes = 0;
    long closed_total = 0;
    long open_total = 0;
    dv_Handle first_volume = nullptr;
    dv_GetBodyFirstVolume(body, &first_volume);
    WalkRing(first_volume, dv_GetVolNextInBody, [&](dv_Handle volume) {
      ++volumes;
      int volume_id = -1;
      if (dv_getidx(volume, &volume_id) != 0) volume_id = -1;
      ShowSummaryLine(Format("\tVolume ID = %ld", volume_id));
      long closed = 0;
      long open = 0;
      dv_Handle first_shell = nullptr;
      dv_GetVolFirstShell(volume, &first_shell);
      WalkRing(first_shell, dv_GetShellNextInVolume, [&](dv_Handle shell) {
        int flag = -1;
        dv_GetShellOpenClose(shell, &flag);
        // A shell flag other than 1 or 0 is counted in neither total.
        if (flag == 1) ++closed;
        if (flag == 0) ++open;
      });
      ShowSummaryLine(Format("\t\tNumber of Closed Shells = %ld", closed));
      ShowSummaryLine(Format("\t\tNumber of Open Shells = %ld", open));
      closed_total += closed;
      open_total += open;
    });
    ShowSummaryLine(Format("\tSummary for body%ld \"", id) + name + "\"" + Format(": Volume Count=%ld", volumes) +
                    Format(", Closed Shell Count=%ld", closed_total) + Format(", Open Shell Count=%ld", open_total));
  });
  ShowSummaryLine(Format("Total Number of Bodies = %ld", body_count));
}

void UpdateTolerancesFromModel() {
  // The model's tolerances are updated first, so the NURBS library receives the updated values; t2
  // is passed both in the record and on its own.
  dv_UpdateTolByOrgModel2(0);
  dv_Tolerance tolerances{};
  dv_GetTol(&tolerances);
  const double record[3] = {tolerances.t0, tolerances.t1, tolerances.t2};
  nfSetTol(record, tolerances.t2);
}

void STEP2VOD::LoadMakeOrBuy(dv_Handle element, RoseObject* formation) {
  // A formation without a specified source, or one whose source is unset, gives an empty source,
  // which is still written and replaces any earlier one.
  const char* source = "";
  if (auto* specified = rose_cast<stp_product_definition_formation_with_specified_source>(formation)) {
    switch (specified->make_or_buy()) {
      case stp_source::made: source = "MADE"; break;
      case stp_source::bought: source = "BOUGHT"; break;
      case stp_source::_unset: source = ""; break;
      default: source = "NOT_KNOWN"; break;
    }
  }
  dv_SetPartSource(element, source);
}

double DotProduct(const double* a, const double* b) {
  // A null vector gives 0.0 instead of a dot product.
  if (a == nullptr || b == nullptr) return 0.0;
  return vector3::Dot(a, b);
}

bool IsPointInTriangle(const double point[3], const double corners[3][3], double* distance) {
  double edges[3][3];
  // edges[i] runs from corner i to corner i+1, and their cross product is the plane's normal.
  for (int i = 0; i < 3; ++i) Subtract(corners[(i + 1) % 3], corners[i], edges[i]);
  double normal[3];
  Cross(edges[0], edges[1], normal);
  double unit[3];
  bool inside = true;
  // For a real triangle, normal × edge points inward: corners (0,0,0), (1,0,0), (0,1,0) and point
  // (0.2,0.2,0) give inward (0,1,0) and a dot of 0.2 for edge 0, so that edge passes. A point on a
  // corner counts as outside.
  if (fkVecUnt(kVectorTolerance, normal, unit) == 0) {
    for (int i = 0; i < 3 && inside; ++i) {
      const int j = (i + 1) % 3;
      double to_point[3];
      Subtract(point, corners[j], to_point);
      double inward[3];
      Cross(normal, edges[i], inward);
      if (Distance(point, corners[j]) < kVectorTolerance || DotProduct(to_point, inward) < -kVectorTolerance)
        inside = false;
    }
  } else {
    // Corners on a line: the point must lie on it, between two corners.
    double v[3][3];
    for (int i = 0; i < 3; ++i) Subtract(point, corners[i], v[i]);
    double across[3];
    Cross(v[0], v[1], across);
    // A cross product that can be normalised means the point is off the corners' line; otherwise
    // it is inside when two corners lie on opposite sides of it.
    if (fkVecUnt(kVectorTolerance, across, unit) == 0) {
      inside = false;
    } else {
      inside = false;
      for (int i = 0; i < 3 && !inside; ++i)
        if (DotProduct(v[i], v[(i + 1) % 3]) < kVectorTolerance) inside = true;
    }
  }
  // The distance is measured to corners[1] and written only for an inside point.
  if (inside && distance != nullptr) *distance = Distance(point, corners[1]);
  return inside;
}

int MakeLineCurve(const FileUnits& units, const stp_cartesian_point* a, const stp_cartesian_point* b,
                  NbcHandle* curve) {
  if (a == nullptr || b == nullptr || curve == nullptr) return 1;
  double start[3];
  double end[3];
  STEPPoint::GetCoordinates(a, start, -1.0);
  STEPPoint::GetCoordinates(b, end, -1.0);
  const double length = Distance(start, end);
  double tolerances[3];
  STEPUtil::GetDefaultTolerances(units, tolerances);
  const int made = nwCvLnNb(tolerances, 0, start, end, curve);
  // Points closer than tolerances[0] still give 1 even though *curve then holds the curve that was
  // made.
  return made == 0 && *curve != nullptr && length > tolerances[0] ? 0 : 1;
}
