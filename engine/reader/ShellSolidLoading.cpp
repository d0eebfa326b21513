// Connected face sets into kernel shells, and the solid-level items
// (manifold_solid_brep with its voids, shell_based_surface_model) into volumes.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/TextEncoding.h"
#include "reader/BrepSupport.h"
#include "reader/STEP2VOD.h"

namespace {

bool IsEmptyOrNone(const char* name) { return name == nullptr || *name == '\0' || std::strcmp(name, "NONE") == 0; }

// Name of a volume: the item's own, else the shell's, else the one name that
// every face of the shell shares.
std::string VolumeName(const char* item_name, const stp_connected_face_set* shell) {
  if (!IsEmptyOrNone(item_name) || shell == nullptr) return item_name ? item_name : "";
  const char* found = shell->name();
  if (IsEmptyOrNone(found)) {
    found = nullptr;
    const SetOfstp_face* faces = shell->cfs_faces();
    const stp_face* first = faces && faces->size() > 0 ? faces->get(0) : nullptr;
    if (first != nullptr && first->name() != nullptr) {
      bool same = true;
      for (std::size_t i = 1; same && i < faces->size(); ++i) {
        const stp_face* other = faces->get(i);
        same = other != nullptr && !STEPUtil::IsNotEqual(first->name(), other->name());
      }
      if (same) found = first->name();
    }
  }
  if (!IsEmptyOrNone(found)) return found;
  return item_name ? item_name : "";
}

// Whether a shell of the volume holds a face.
bool VolumeHoldsFaces(dv_Handle volume) {
  int count = 0;
  dv_Handle* shells = nullptr;
  if (dv_GetVolAllShell(volume, &count, &shells) != 0) return false;
  bool holds = false;
  for (int i = 0; i < count && !holds; ++i) {
    int uses = 0;
    dv_Handle* list = nullptr;
    if (dv_GetShellAllTFace(shells[i], &uses, &list) == 0) dv_free(&list);
    holds = uses > 0;
  }
  dv_free(&shells);
  return holds;
}

}  // namespace

bool STEP2VOD::DropVolumeWithoutFaces(RoseObject* item, dv_Handle volume) {
  if (volume == nullptr || VolumeHoldsFaces(volume) || dv_delvol(0, volume) != 0) return false;
  const std::string text = std::string(item->typeName()) + " #" + std::to_string(item->entityId()) +
                           (item->isa("face") ? " could not be read" : " has no face that could be read") +
                           ": it is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
  ++Census.ShapesLeftEmpty;
  if (IsEntityMapNeeded()) EntityMap.erase(item);
  return true;
}

void STEP2VOD::ReadAsOpenShell(const RoseObject* shell_entity, const RoseObject* solid, const std::vector<long>& lost,
                               dv_Handle shell) {
  if (shell != nullptr) dv_SetShellOpenClose(shell, 0);
  std::string text = std::string(shell_entity->typeName()) + " #" + std::to_string(shell_entity->entityId()) +
                     " is read as an open shell: " + (lost.size() == 1 ? "its face" : "its faces");
  for (std::size_t i = 0; i < lost.size(); ++i) text += (i == 0 ? " #" : ", #") + std::to_string(lost[i]);
  text += lost.size() == 1 ? " is not read" : " are not read";
  if (solid != nullptr)
    text +=
        "; " + std::string(solid->typeName()) + " #" + std::to_string(solid->entityId()) + " is not read as a solid";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

dv_Handle STEP2VOD::LoadConnectedFaceSet(stp_connected_face_set* set, dv_Handle body, dv_Handle volume, int* layerOut,
                                         const ContextUnits& units, bool inSurfaceModel, const RoseObject* solid) {
  auto* face_set = rose_cast<stp_connected_face_set>(set);
  if (face_set == nullptr) return nullptr;
  int id = static_cast<int>(face_set->entityId());
  dv_Handle existing = nullptr;
  // An id already taken by a shell of this body is not given twice.
  if (dv_ckshid(id, &existing) == 0) id = -1;
  int volume_index = 0;
  if (volume != nullptr) dv_getidx(volume, &volume_index);

  const DisplayAttributes& slot = Shape.DisplaySlots[kDisplaySurface];
  int layer = slot.Layer;
  const char* layer_name = slot.LayerName;
  int visible = slot.Visible;
  if (Options->ConvertLayer) {
    if (RoseObject* assignment = STEPUtil::FindUserOfType(face_set, "presentation_layer_assignment")) {
      // The shell's faces keep its layer as an element keeps its own.
      STEPUtil::TakeLayerAssignment(rose_cast<stp_presentation_layer_assignment>(assignment), &layer, &layer_name);
      if (Options->ConvertVisibility && STEPUtil::FindUserOfType(assignment, "invisibility") != nullptr) visible = 0;
    }
  }
  if (layerOut != nullptr) *layerOut = layer;

  const stp_connected_face_set* faces_from = face_set;
  bool face_sense = true;
  int kind = -1;
  const char* key = "connected_face_set";
  if (face_set->isa("closed_shell")) {
    // Only a solid's shells are closed in the kernel: a closed shell of a
    // surface model stays a surface, as the file has it.
    kind = inSurfaceModel ? -1 : 1;
    key = "closed_shell";
    if (auto* oriented = rose_cast<stp_oriented_closed_shell>(face_set)) {
      faces_from = oriented->closed_shell_element();
      face_sense = oriented->orientation();
    }
  } else if (face_set->isa("open_shell")) {
    kind = 0;
    key = "open_shell";
    if (auto* oriented = rose_cast<stp_oriented_open_shell>(face_set)) {
      faces_from = oriented->open_shell_element();
      face_sense = oriented->orientation();
    }
  }
  // A shell of no face is no shell.
  if (faces_from != nullptr && !ListHoldsEntries(faces_from, faces_from->cfs_faces(), "cfs_faces", "faces"))
    return nullptr;
  dv_Handle shell = nullptr;
  if (dv_addshl(volume_index, id, kind, &shell) != 0) shell = nullptr;
  if (Options->AttachKey) AttachEntityKey(id, key, shell);
  if (faces_from == nullptr || shell == nullptr) {
    ReportEntityFailure(body, 8, face_set, "LoadConnectedFaceSet");
    return shell;
  }
  // A colour styled on the shell itself colours its faces that have none of
  // their own, before the solid's: faces take the surface slot's colour.
  DisplayAttributes shell_styles[kDisplayAll];
  STEPUtil::LoadDisplayAttributes(face_set, kDisplayAll, shell_styles, -1, nullptr, false,
                                  Geometry.Units.LengthUnitFactor);
  const DisplayAttributes& shell_style = shell_styles[kDisplaySurface].ColourId >= 0
                                             ? shell_styles[kDisplaySurface]
                                             : shell_styles[kDisplaySurfaceBoundary];
  const DisplayAttributes solid_slot = Shape.DisplaySlots[kDisplaySurface];
  if (shell_style.ColourId >= 0) {
    Shape.DisplaySlots[kDisplaySurface].ColourId = shell_style.ColourId;
    Shape.DisplaySlots[kDisplaySurface].HasRgb = shell_style.HasRgb;
    Shape.DisplaySlots[kDisplaySurface].Red = shell_style.Red;
    Shape.DisplaySlots[kDisplaySurface].Green = shell_style.Green;
    Shape.DisplaySlots[kDisplaySurface].Blue = shell_style.Blue;
  }
  std::map<std::pair<const RoseObject*, int>, DisplayAttributes> surface_styles;
  struct SurfaceStylesKept {
    ShapeContext& shape;
    ~SurfaceStylesKept() { shape.SurfaceStyles = nullptr; }
  } kept{Shape};
  Shape.SurfaceStyles = &surface_styles;
  std::vector<long> lost;
  for (stp_face* face : DistinctFaces(faces_from->cfs_faces(), faces_from)) {
    dv_Handle made = LoadFace(face, face_sense, shell, layer, layer_name, visible, units);
    if (made == nullptr || IsForcedErrorCategory("Face")) {
      ReportEntityFailure(body, 6, face, "LoadFace");
      if (face != nullptr) lost.push_back(static_cast<long>(face->entityId()));
      continue;
    }
    if (IsEntityMapNeeded()) EntityMap[face] = made;
  }
  Shape.DisplaySlots[kDisplaySurface] = solid_slot;
  // A closed shell with a hole bounds nothing: writers and readers would
  // take it for a solid.
  if (face_set->isa("closed_shell") && !lost.empty()) ReadAsOpenShell(face_set, solid, lost, shell);
  if (IsForcedErrorCategory("Shell")) ReportEntityFailure(body, 8, face_set, "LoadConnectedFaceSet");
  return shell;
}

void STEP2VOD::LoadShellBasedSurfaceModel(stp_shell_based_surface_model* model, dv_Handle body,
                                          const ContextUnits& units) {
  auto* surface_model = rose_cast<stp_shell_based_surface_model>(model);
  if (body == nullptr || surface_model == nullptr) return;
  STEPUtil::LoadDisplayAttributes(surface_model, kDisplayAll, Shape.DisplaySlots, -1, nullptr, false,
                                  Geometry.Units.LengthUnitFactor);
  if (Shape.DisplaySlots[kDisplaySurface].ColourId < 0)
    Shape.DisplaySlots[kDisplaySurface] = Shape.DisplaySlots[kDisplaySurfaceBoundary];

  if (!ListHoldsEntries(surface_model, surface_model->sbsm_boundary(), "sbsm_boundary", "shells")) {
    ++Census.ShapesLeftEmpty;
    return;
  }
  SetOfstp_shell* boundary = surface_model->sbsm_boundary();
  const std::size_t n = boundary ? boundary->size() : 0;
  // The writer keeps a body's isolated faces as a model of this name, one
  // open shell per face: they are read back as isolated faces, not volumes.
  const char* model_name = surface_model->name();
  if (model_name != nullptr && std::string(model_name) == "isolated_face") {
    for (std::size_t i = 0; i < n; ++i) {
      auto* shell = rose_cast<stp_open_shell>(boundary->getObject(i));
      if (shell == nullptr) {
        ReportWrongListEntry(surface_model, "open shells", boundary->getValue(i));
        continue;
      }
      if (!ListHoldsEntries(shell, shell->cfs_faces(), "cfs_faces", "faces")) continue;
      DisplayAttributes record;
      record.Layer = static_cast<int>(Options->DefaultLayerNumber);
      STEPUtil::LoadDisplayAttributes(shell, kDisplaySurface, &record, -1, nullptr, false,
                                      Geometry.Units.LengthUnitFactor);
      for (stp_face* face : DistinctFaces(shell->cfs_faces(), shell)) {
        dv_Handle made = LoadFace(face, true, nullptr, record.Layer, record.LayerName, record.Visible, units);
        if (made != nullptr && IsEntityMapNeeded()) EntityMap[face] = made;
      }
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    RoseObject* element = boundary->getObject(i);
    if (element == nullptr || IsForcedErrorCategory("Shells")) {
      // The aggregate has no instance of its own: the model stands for it.
      ReportEntityFailure(body, 8, element ? element : surface_model, "a Shell Not Found");
      continue;
    }
    const bool face_shell = element->isa("closed_shell") || element->isa("open_shell");
    if (!face_shell && !element->isa("wire_shell")) {
      // A vertex shell holds no face, and anything else is no shell.
      ReportWrongListEntry(surface_model, "shells", boundary->getValue(i));
      continue;
    }
    if (element->isa("wire_shell") || (face_shell && IsForcedErrorCategory("WireShell"))) {
      ReportMessage("STEP2VOD", 1001, "wire_shell");
      ReportEntityFailure(body, 8, element, "wire_shell Not Supported");
      continue;
    }
    int index = -1;
    dv_GetBodyMaxElementIndex(body, 9, &index);
    ++index;
    const DisplayAttributes& slot = Shape.DisplaySlots[kDisplaySurface];
    const std::string name = VolumeName(surface_model->name(), rose_cast<stp_connected_face_set>(element));
    const dv_ColorBlock colour = ColourBlockOf(slot);
    dv_Handle volume = nullptr;
    if (dv_addvol3(body, index, slot.Layer, slot.Visible, 1, &colour, -1.0, -1.0,
                   STEPUtil::StepTextToUtf8(name.c_str()).c_str(), &volume) != 0)
      volume = nullptr;
    LoadSolidProperties(surface_model, volume);
    if (Options->AttachKey)
      AttachEntityKey(static_cast<long>(surface_model->entityId()), "shell_based_surface_model", volume);
    int shell_layer = -1;
    // Without a volume the shells would land in the body's first volume.
    if (face_shell && volume != nullptr) {
      LoadConnectedFaceSet(rose_cast<stp_connected_face_set>(element), body, volume, &shell_layer, units, true);
      if (DropVolumeWithoutFaces(element, volume)) continue;
      if (IsEntityMapNeeded()) EntityMap[element] = volume;
    } else if (face_shell) {
      ReportEntityFailure(body, 9, surface_model, "dv_addvol2");
    }
    if (volume != nullptr) {
      dv_SetVolLayer(volume, slot.Layer);
      if (slot.LayerName != nullptr && *slot.LayerName != '\0')
        dv_SetVolLayerText(volume, STEPUtil::StepTextToUtf8(slot.LayerName).c_str());
      if (slot.Layer < 0 && n == 1) dv_SetVolLayer(volume, shell_layer);
      if (IsEntityMapNeeded()) EntityMap[surface_model] = volume;
    }
  }
}

void STEP2VOD::LoadManifoldSolidBrep(stp_manifold_solid_brep* solid, dv_Handle body, const ContextUnits& units) {
  auto* brep = rose_cast<stp_manifold_solid_brep>(solid);
  if (brep == nullptr || body == nullptr) return;
  STEPUtil::LoadDisplayAttributes(brep, kDisplayAll, Shape.DisplaySlots, -1, nullptr, false,
                                  Geometry.Units.LengthUnitFactor);
  if (Shape.DisplaySlots[kDisplaySurface].ColourId < 0)
    Shape.DisplaySlots[kDisplaySurface] = Shape.DisplaySlots[kDisplaySurfaceBoundary];

  int index = -1;
  dv_GetBodyMaxElementIndex(body, 9, &index);
  ++index;
  const bool faceted = brep->isa("faceted_brep");
  const std::string name = faceted ? VolumeName(brep->name(), brep->outer()) : (brep->name() ? brep->name() : "");
  const DisplayAttributes& slot = Shape.DisplaySlots[kDisplaySurface];
  const dv_ColorBlock colour = ColourBlockOf(slot);
  dv_Handle volume = nullptr;
  const int rc = dv_addvol3(body, index, slot.Layer, slot.Visible, 1, &colour, -1.0, -1.0,
                            STEPUtil::StepTextToUtf8(name.c_str()).c_str(), &volume);
  if (rc != 0) volume = nullptr;
  if (rc != 0 || IsForcedErrorCategory("Volume")) ReportEntityFailure(body, 9, brep, "dv_addvol2");
  if (volume != nullptr) {
    dv_SetVolLayer(volume, slot.Layer);
    if (slot.LayerName != nullptr && *slot.LayerName != '\0')
      dv_SetVolLayerText(volume, STEPUtil::StepTextToUtf8(slot.LayerName).c_str());
    if (IsEntityMapNeeded()) EntityMap[brep] = volume;
  }
  if (Options->AttachKey) AttachEntityKey(static_cast<long>(brep->entityId()), "manifold_solid_brep", volume);
  LoadSolidProperties(brep, volume);
  // Without a volume the shells would land in the body's first volume, another solid's.
  if (volume == nullptr) return;
  // Faceted solids are read as b-rep only when poly loops become edges; the
  // volume left without faces is named, so the loss is not silent.
  if (faceted && Options->ConvertPolyLoop != 1) {
    const std::string what = "faceted_brep #" + std::to_string(brep->entityId());
    ReportMessage("LoadManifoldSolidBrep", 1002, what.c_str());
    return;
  }

  stp_connected_face_set* outer = brep->outer();
  if (outer == nullptr) {
    // Some writers bound a solid by an open shell: its faces are still the
    // solid's, read as they are, with a word.
    outer = rose_cast<stp_connected_face_set>(brep->getObject("outer"));
    if (outer != nullptr) {
      const std::string text = "manifold_solid_brep #" + std::to_string(brep->entityId()) + " is bounded by " +
                               outer->typeName() + " #" + std::to_string(outer->entityId()) + ", read as it is";
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
  }
  if (outer == nullptr || IsForcedErrorCategory("outer_shell")) {
    ReportMessage("LoadManifoldSolidBrep", 10001, std::to_string(brep->entityId()).c_str());
    ReportEntityFailure(body, 8, brep, "a Closed Outer Shell Not Found");
    return;
  }
  LoadConnectedFaceSet(outer, body, volume, nullptr, units, false, brep);
  if (auto* with_voids = rose_cast<stp_brep_with_voids>(brep)) {
    const SetOfstp_oriented_closed_shell* voids = with_voids->voids();
    for (std::size_t i = 0; voids != nullptr && i < voids->size(); ++i) {
      stp_oriented_closed_shell* void_shell = voids->get(i);
      if (void_shell == nullptr) {
        ReportEntityFailure(body, 8, brep, "a Void shell Not Found");
        continue;
      }
      LoadConnectedFaceSet(void_shell, body, volume, nullptr, units, false, brep);
      if (IsForcedErrorCategory("void_shell")) ReportEntityFailure(body, 8, void_shell, "a Void shell Not Found");
    }
  }
  OpenEveryShellOfAnOpenVolume(volume);
  DropVolumeWithoutFaces(brep, volume);
}

void STEP2VOD::OpenEveryShellOfAnOpenVolume(dv_Handle volume) {
  // A shell that lost a face leaves the whole solid a set of open shells:
  // a solid whose cavity is open is no solid either.
  int closed = 1, count = 0;
  dv_Handle* shells = nullptr;
  if (dv_GetVolAllShell(volume, &count, &shells) == 0 && shells != nullptr) {
    for (int i = 0; i < count; ++i)
      if (dv_IsClosedShell(shells[i], &closed) == 0 && closed == 0) break;
    if (closed == 0)
      for (int i = 0; i < count; ++i) dv_SetShellOpenClose(shells[i], 0);
  }
  dv_free(&shells);
}
