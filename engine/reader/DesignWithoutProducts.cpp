/*
 * Builds the geometry of a design that has no root product. When shape representations exist, all
 * of them go into one body named after the stem, with the units of the first one that has a
 * context. Otherwise the model is set to millimetres and degrees, and need_body makes one body the
 * first time a candidate appears. The candidates are tried in order: solids and shell models, then
 * connected face sets, then faces, then geometric sets or else bounded curves, and last
 * unreferenced points. Queued curves and isolated surfaces go into that body at the end, and the
 * body returned may be null when nothing was found.
 */
#include <string>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "reader/ProductQueries.h"
#include "reader/STEP2VOD.h"

using namespace product_queries;

namespace {

// Radians in one degree, the angle unit used when no context applies.
constexpr double kDegreeInRadians = 0.017453292519943295;
constexpr int kShapeCategory = 10;

}  // namespace

// A design without a root product: one body named after the file, holding every
// shape representation, or else the bare solids, shells, faces, sets and curves.
dv_Handle STEP2VOD::LoadDesignWithoutProducts(const char* stem, long long file_time, long long file_size,
                                              const std::string& native_path, bool* gave_up) {
  ReportMessage("STEP2VOD", 20003, nullptr);
  RoseDesign* design = rose_context().currentDesign();
  // The caller's stem comes first, then the stem of the design's name, else an empty name.
  const std::string body_name = stem != nullptr     ? std::string(stem)
                                : design != nullptr ? rose_file::stem(design->name())
                                                    : std::string();
  const std::string body_name_utf8 = STEPUtil::StepTextToUtf8(body_name.c_str());
  RosePtrList representations;
  for (RoseObject* representation : design->instancesOf(stp_shape_representation::type()))
    representations.addIfAbsent(representation);

  if (representations.size() != 0) {
    dv_Handle body = nullptr;
    // The body number advances before the result is known, so a failed body still uses up its
    // number.
    if (dv_addbdy(Walk.NextBodyNumber++, -1, -1, &body) != 0 || body == nullptr) {
      // Every representation is reported as failed, and gave_up tells the caller the design could
      // not be read.
      for (std::size_t i = 0; i < representations.size(); ++i)
        ReportEntityFailure(nullptr, kShapeCategory, representations.get(i), "dv_addbdy");
      *gave_up = true;
      return nullptr;
    }
    ++Progress.TranslatedEntityCounts[kProductCount];
    dv_SetBodyName(body, body_name_utf8.c_str());
    // The body takes the units of its first representation, as its shape does.
    RoseObject* first_context = nullptr;
    // The first representation with a context sets the units. With none, StartBodyUnits keeps
    // millimetres, degrees and the uncertainty already in force.
    for (std::size_t i = 0; i < representations.size() && first_context == nullptr; ++i)
      if (const auto* representation = rose_cast<stp_representation>(representations.getObject(i)))
        first_context = representation->context_of_items();
    const ContextUnits units = StartBodyUnits(first_context, body);
    LoadShapeRepresentation(representations, nullptr, body, body_name.c_str(), nullptr, nullptr, units);
    CountTranslatedEntity();
    SetNativeFileData(body, file_time, file_size, native_path);
    return body;
  }

  // Items outside any representation have no context: millimetres and degrees.
  dv_Handle model = dv_GetModel();
  Geometry.Units.LengthUnitFactor = 1.0;
  Geometry.Units.AngleUnitFactor = kDegreeInRadians;
  dv_SetModelOrgUnit(model, 1.0);
  dv_SetModelUnit(model, Geometry.Units.LengthUnitFactor);
  // Emptied before any curve is queued for LoadCurves below.
  FreeGeometry.Clear();

  dv_Handle body = nullptr;
  ContextUnits units;
  // flag: 1 for solids, shell models, sets and curves; -1 for face sets and faces.
  auto need_body = [&](int flag) {
    if (body != nullptr) return true;
    if (dv_addbdy(Walk.NextBodyNumber, -1, flag, &body) != 0 || body == nullptr) {
      body = nullptr;
      return false;
    }
    ++Walk.NextBodyNumber;
    units = StartBodyUnits(nullptr, body);
    ++Progress.TranslatedEntityCounts[kProductCount];
    dv_SetBodyName(body, body_name_utf8.c_str());
    CountTranslatedEntity();
    SetNativeFileData(body, file_time, file_size, native_path);
    return true;
  };
  auto new_volume = [&](dv_Handle* volume, int* index) {
    *index = -1;
    // The new volume index is one past the body's largest index of kind 9: a largest index of 3
    // gives 4, and -1 left in place gives 0.
    dv_GetBodyMaxElementIndex(body, 9, index);
    *index += 1;
    const int layer = static_cast<int>(Options->DefaultLayerNumber);
    return dv_addvol2(body, *index, layer, 1, 1, 1, -1.0, -1.0, body_name_utf8.c_str(), volume) == 0 &&
           *volume != nullptr;
  };

  for (RoseObject* object : design->instancesOf(stp_manifold_solid_brep::type())) {
    if (!need_body(1)) continue;
    LoadManifoldSolidBrep(rose_cast<stp_manifold_solid_brep>(object), body, units);
    Census.MarkItemTaken(object);
  }
  for (RoseObject* object : design->instancesOf(stp_shell_based_surface_model::type())) {
    if (!need_body(1)) continue;
    LoadShellBasedSurfaceModel(rose_cast<stp_shell_based_surface_model>(object), body, units);
    Census.MarkItemTaken(object);
  }

  // Face sets are read only when no solid or shell model made the body.
  if (body == nullptr) {
    for (RoseObject* object : design->instancesOf(stp_connected_face_set::type())) {
      auto* set = rose_cast<stp_connected_face_set>(object);
      dv_Handle volume = nullptr;
      if (body == nullptr) {
        int index = -1;
        if (!need_body(-1)) continue;
        // Only the first face set gets a new volume and an entity-map entry; later sets are loaded
        // with a null volume.
        if (new_volume(&volume, &index) && IsEntityMapNeeded()) EntityMap[set] = volume;
      }
      LoadConnectedFaceSet(set, body, volume, nullptr, units);
      Census.MarkItemTaken(set);
    }
  }
  if (body == nullptr) {
    dv_Handle shell = nullptr;
    for (RoseObject* object : design->instancesOf(stp_face::type())) {
      auto* face = rose_cast<stp_face>(object);
      if (body == nullptr) {
        if (!need_body(-1)) continue;
        dv_Handle volume = nullptr;
        int index = -1;
        if (new_volume(&volume, &index)) {
          int shell_index = -1;
          dv_GetBodyMaxElementIndex(body, 8, &shell_index);
          // Every face goes into the shell made with the first face, and if the volume fails,
          // shell stays null.
          dv_addshl(index, shell_index, -1, &shell);
        }
      }
      dv_Handle made = LoadFace(face, true, shell, 0, nullptr, 1, units);
      Census.MarkItemTaken(face);
      if (made != nullptr && IsEntityMapNeeded()) EntityMap[face] = made;
    }
  }
  if (body == nullptr) {
    const std::vector<RoseObject*> sets = design->instancesOf(stp_geometric_set::type());
    if (!sets.empty()) {
      for (RoseObject* object : sets) {
        if (!need_body(1)) continue;
        LoadGeometricSet(rose_cast<stp_geometric_set>(object), body, 0);
        Census.MarkItemTaken(object);
      }
    } else {
      // Bounded curves are queued only when the design has no geometric set, each paired with the
      // styled_item that uses it.
      for (RoseObject* curve : design->instancesOf("bounded_curve")) {
        if (!need_body(1)) continue;
        FreeGeometry.PendingCurves.push_back(curve);
        FreeGeometry.PendingCurveItems.push_back(STEPUtil::FindUserOfType(curve, "styled_item"));
        Census.MarkItemTaken(curve);
      }
    }
  }
  // Points that nothing refers to are free points of the file. Walked in
  // place: a list of every point would cost as much as the index.
  if (design->hasBackPointers()) {
    const std::size_t count = design->instanceCount();
    for (std::size_t k = 0; k < count; ++k) {
      RoseObject* object = design->instances()[k];
      if (object->isDeleted() || !object->isa(stp_cartesian_point::type())) continue;
      // Users are checked first, so a point that something refers to never creates the body.
      if (design->hasUsers(object) || !need_body(1)) continue;
      LoadPoint(body, object, true);
      Census.MarkItemTaken(object);
    }
  }
  {
    // Each curve is pending once and nothing reads it after its turn.
    struct ReleaseCurves {
      // Holds a reference to the flag, so the destructor clears ReleaseConvertedCurves when
      // LoadCurves returns or throws.
      bool& on;
      ~ReleaseCurves() { on = false; }
    } release_curves{Shape.ReleaseConvertedCurves = true};
    LoadCurves(body);
  }
  // Isolated surfaces are loaded last, into the same body, even when it is null.
  LoadIsolatedSurfaces(body);
  return body;
}
