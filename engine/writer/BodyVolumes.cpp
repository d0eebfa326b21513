// A body's shape representation: one solid or surface model per volume, then
// its properties, isolated geometry, PMI and views.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

namespace {

// The volume's own layer and layer text, the fallback of a surface model's shells.
void VolumeLayer(dv_Handle volume, int* layer, std::string* text) {
  if (dv_GetVolLayer(volume, layer) != 0) *layer = -1;
  char* layer_text = nullptr;
  if (dv_GetVolLayerText(volume, &layer_text) == 0 && layer_text != nullptr) *text = layer_text;
  dv_free(&layer_text);
}

stp_closed_shell* NewClosedShell(const char* name, SetOfstp_face* faces) {
  auto* shell = stp_closed_shell::create();
  shell->name(name);
  if (faces != nullptr) shell->cfs_faces(faces);
  return shell;
}

// Every edge of the shell's faces bounds two of them (a seam twice in one):
// the faces enclose a volume, whatever the shell was declared to be.
bool EveryEdgeUsedTwice(dv_Handle shell) {
  int count = 0;
  dv_Handle* uses = nullptr;
  if (dv_GetShellAllTFace(shell, &count, &uses) != 0 || uses == nullptr) return false;
  std::map<dv_Handle, int> edge_uses;
  for (int i = 0; i < count; ++i) {
    dv_Handle face = nullptr;
    int loop_count = 0;
    dv_Handle* loops = nullptr;
    if (dv_GetTFaceFace(uses[i], &face) != 0 || dv_GetFaceAllLoop(face, &loop_count, &loops) != 0) continue;
    for (int k = 0; k < loop_count; ++k) {
      dv_Handle first = nullptr;
      if (dv_GetLoopFirstUvc(loops[k], &first) != 0 || first == nullptr) continue;
      std::set<dv_Handle> visited;
      for (dv_Handle use = first; use != nullptr && visited.insert(use).second;) {
        dv_Handle edge = nullptr;
        if (dv_GetUvcEdge(use, &edge) == 0 && edge != nullptr) ++edge_uses[edge];
        if (dv_GetUvcNextInLoop(use, &use) != 0) break;
      }
    }
    dv_free(&loops);
  }
  dv_free(&uses);
  return !edge_uses.empty() &&
         std::all_of(edge_uses.begin(), edge_uses.end(), [](const auto& entry) { return entry.second == 2; });
}

// A volume is a solid when every shell of it is closed: a cavity's open
// shell written as a closed one would be a closed shell with a hole. Asked
// for solids, a shell declared open whose faces close up is one too.
bool IsSolid(int count, const dv_Handle* shells, bool solids_asked_for) {
  int closed = 0;
  for (int i = 0; i < count; ++i) {
    if (dv_IsClosedShell(shells[i], &closed) == 0 && closed == 1) continue;
    if (!solids_asked_for || !EveryEdgeUsedTwice(shells[i])) return false;
  }
  return count >= 1;
}

}  // namespace

stp_representation* VOD2STEP::ConvertBodyVolumes(dv_Handle body, const char* name,
                                                 stp_product_definition_shape* shape_definition, bool shape_only,
                                                 stp_representation* into) {
  if (body == nullptr) return nullptr;
  Written.ClearElementMaps();
  const char* body_name = name != nullptr ? name : "";

  // An assembly's own shape takes the context of the representation it joins.
  stp_representation_context* context = into != nullptr ? into->context_of_items() : nullptr;
  if (context == nullptr) {
    double tolerance = 0.01;
    if (dv_GetBodyTolCoinc(body, &tolerance) != 0) tolerance = 0.01;
    context = GetGeometricContext(body, tolerance);
  }

  stp_axis2_placement_3d* origin = GetOriginPlacement();
  stp_representation* representation = into;
  if (representation == nullptr) {
    representation = stp_shape_representation::create();
    representation->name(body_name);
    representation->context_of_items(context);
    auto* items = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
    items->add(origin);
    representation->items(items);
  }

  ko_QnProductData& record = Structure.ProductDataMap[body];
  record.Placement = origin;
  record.ShapeRepresentation = representation;
  if (shape_only) return representation;

  if (!IsAp203FirstEdition()) {
    auto* presentation = stp_mechanical_design_geometric_presentation_representation::create();
    presentation->name("");
    presentation->context_of_items(context);
    presentation->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
    Presentation.PresentationRepresentation = presentation;
  }

  int count = 0;
  dv_Handle* volumes = nullptr;
  const int rc = dv_GetAllVolume(body, &count, &volumes);
  if (rc != 0) {
    ReportWriteFailure(body, body, "body volumes", body_name, rc);
    count = 0;
  }
  // Each kind of volume goes into one representation of the body, which a
  // reader takes in turn: the volumes are written kind by kind, each kind
  // where its first volume comes, so that the file read back lists them as
  // the body does and a second pass writes the same file.
  std::vector<dv_Handle> ordered(volumes, volumes + count);
  const auto solid = [this](dv_Handle volume) {
    int shells = 0;
    dv_Handle* list = nullptr;
    if (volume == nullptr || dv_GetVolAllShell(volume, &shells, &list) != 0 || list == nullptr) shells = 0;
    const bool is_solid = IsSolid(shells, list, Options->ConvertToSolidModelAll);
    dv_free(&list);
    return is_solid;
  };
  if (!ordered.empty()) {
    const bool first_kind = solid(ordered.front());
    std::stable_partition(ordered.begin(), ordered.end(),
                          [&](dv_Handle volume) { return solid(volume) == first_kind; });
  }
  stp_representation* solids = nullptr;
  stp_representation* surfaces = nullptr;
  for (dv_Handle volume : ordered) {
    if (volume == nullptr) continue;
    std::string volume_name;
    if (dv_GetVolName(volume, &volume_name) != 0 || volume_name.empty()) volume_name = body_name;
    if (volume_name.size() > 259) volume_name.resize(259);
    stp_representation_item* item = ConvertVolume(volume, volume_name.c_str(), shape_definition, context);
    if (item != nullptr) Structure.BodyVolumeItems[body].push_back(item);
    stp_representation* holder =
        AddItemRepresentation(volume_name.c_str(), item, context, representation, &solids, &surfaces);
    if (holder == nullptr) {
      ReportWriteFailure(body, volume, "a volume", volume_name.c_str(), 0);
    } else {
      Written.VolumeMap.emplace(volume, holder);
      ++CurrentWriterState.Progress.VolumeCount;
      TickWriteProgress(CurrentWriterState.Progress);
    }
    CurrentWriterState.Geometry.ClearPointCache();
  }
  dv_free(&volumes);

  if ((Options->ConvertValidationProperty & 1) != 0 && Options->Protocol == kAP242)
    ExportBodyValidationProperties(body, body_name, shape_definition, context);
  else
    ExportBodyProperties(body, body_name, shape_definition, context);

  MarkDatumAxes(body);

  std::vector<dv_Handle> handles;
  auto place = [&](const char* holder_name, stp_representation_item* item) {
    stp_representation* holder = AddItemRepresentation(holder_name, item, context, representation, nullptr, nullptr);
    if (holder != nullptr)
      for (dv_Handle handle : handles) Written.VolumeMap.emplace(handle, holder);
    handles.clear();
  };
  place("isolated_face", ConvertIsolatedFaces(body, &handles));
  place("isolated_surface", ConvertIsolatedSurfaces(body, representation, &handles));
  place("wire", ConvertIsolatedWires(body, &handles));

  if (Options->Protocol == kAP242) ConvertBodyPmi(body, shape_definition, context, representation);

  Written.ClearElementMaps();
  if (Presentation.PresentationRepresentation != nullptr) {
    SetOfstp_representation_item* styled = Presentation.PresentationRepresentation->items();
    if (styled == nullptr || styled->size() == 0)
      rose_context().currentDesign()->deleteObject(Presentation.PresentationRepresentation);
    Presentation.PresentationRepresentation = nullptr;
  }
  return representation;
}

stp_representation_item* VOD2STEP::ConvertVolume(dv_Handle volume, const char* name,
                                                 stp_product_definition_shape* shape_definition,
                                                 stp_representation_context* context) {
  if (volume == nullptr) return nullptr;
  int count = 0;
  dv_Handle* shells = nullptr;
  if (dv_GetVolAllShell(volume, &count, &shells) != 0 || shells == nullptr) count = 0;
  int layer = -1;
  std::string text;
  stp_representation_item* item = nullptr;
  if (count >= 1) {
    const bool solid = IsSolid(count, shells, Options->ConvertToSolidModelAll);
    if (!solid && Options->ConvertToSolidModelAll) {
      const std::string warning =
          "Volume " + std::string(name) + " is written as a surface model, not as a solid: its faces do not close up";
      ShowMessage(kWarningMessage, 0, warning.c_str());
    }
    if (solid && count == 1) {
      item = CreateManifoldSolidBrep(shells[0], name, &layer, &text);
    } else if (solid) {
      item = CreateBrepWithVoids(count, shells, name, &layer, &text);
    } else {
      VolumeLayer(volume, &layer, &text);
      item = CreateShellBasedSurfaceModel(count, shells, name, &layer, &text);
    }
  }
  dv_free(&shells);
  ExportSolidProperties(volume, name, item, shape_definition, context);
  ExportVolumeAttributes(volume, item, layer, text);
  return item;
}

stp_manifold_solid_brep* VOD2STEP::CreateManifoldSolidBrep(dv_Handle shell, const char* name, int* layer,
                                                           std::string* text) {
  // A closed shell needs faces: a shell none of whose faces could be
  // written gives no solid rather than an invalid one.
  SetOfstp_face* faces = ConvertShellFaces(shell, name, layer, text);
  if (faces == nullptr || faces->size() == 0) return nullptr;
  auto* solid = stp_manifold_solid_brep::create();
  solid->name(name);
  solid->outer(NewClosedShell(name, faces));
  return solid;
}

stp_brep_with_voids* VOD2STEP::CreateBrepWithVoids(int count, const dv_Handle* shells, const char* name, int* layer,
                                                   std::string* text) {
  if (shells == nullptr || shells[0] == nullptr) return nullptr;
  SetOfstp_face* outer = ConvertShellFaces(shells[0], name, layer, text);
  if (outer == nullptr || outer->size() == 0) return nullptr;
  auto* voids = SetOfstp_oriented_closed_shell::create(nullptr, RoseAggKind::Set);
  for (int i = 1; i < count; ++i) {
    // The kernel keeps a cavity's faces pointing into the cavity, away from
    // the material. A void is written as the cavity's outward shell turned
    // round (orientation FALSE), as the advanced B-rep rules expect.
    SetOfstp_face* faces = ConvertShellFaces(shells[i], name, layer, text, true);
    if (faces == nullptr || faces->size() == 0) continue;
    auto* shell = stp_oriented_closed_shell::create();
    shell->name(name);
    shell->closed_shell_element(NewClosedShell(name, faces));
    shell->orientation(false);
    voids->add(shell);
  }
  auto* solid = stp_brep_with_voids::create();
  solid->name(name);
  solid->outer(NewClosedShell(name, outer));
  solid->voids(voids);
  return solid;
}

stp_shell_based_surface_model* VOD2STEP::CreateShellBasedSurfaceModel(int count, const dv_Handle* shells,
                                                                      const char* name, int* layer, std::string* text) {
  auto* boundary = SetOfstp_shell::create(nullptr, RoseAggKind::Set);
  const int saved_layer = *layer;
  const std::string volume_text = *text;
  int running = -1;
  bool all_own = true;
  for (int i = 0; i < count && shells != nullptr; ++i) {
    running = -1;
    SetOfstp_face* faces = ConvertShellFaces(shells[i], name, &running, text);
    if (faces == nullptr || faces->size() == 0) {
      all_own = false;
      continue;
    }
    auto* shell = stp_open_shell::create();
    shell->name(name);
    shell->cfs_faces(faces);
    stp_shell select;
    select._open_shell(shell);
    boundary->add(select);
    if (running < 0) {
      running = saved_layer;
      all_own = false;
    }
    if (Options->ConvertLayer != 0 && running >= 0)
      AddItemToLayer(shell, running, !text->empty() ? text->c_str() : volume_text.c_str());
  }
  *layer = all_own ? running : -1;
  if (boundary->size() == 0) return nullptr;  // a surface model needs a shell
  auto* model = stp_shell_based_surface_model::create();
  model->name(name);
  model->sbsm_boundary(boundary);
  return model;
}
