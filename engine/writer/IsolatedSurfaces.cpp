// A body's isolated faces and surfaces, with its datum planes, coordinate
// systems and axes as supplemental geometry.
#include <string>

#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "nimbrel/analytic.h"
#include "nimbrel/surface.h"
#include "writer/PropertyMeasureItems.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterNames.h"
#include "writer/WriterState.h"

namespace {

// Converts a body's isolated faces, isolated trimmed surfaces, datum coordinate systems and
// datum-axis edges into STEP items. The options choose how isolated faces are written: either as
// one shell-based surface model with an open shell per face, or as a geometric set of their
// surfaces. Isolated surfaces, default planes and datum planes not written as planes go into a
// geometric set named isolated_surface. Datum planes, coordinate systems and, outside the first
// edition, datum axes go into one supplemental-geometry representation per body, related to the
// body's representation and made at its first item.
std::string Numbered(const char* prefix, std::uint64_t n) { return prefix + std::to_string(n); }

// The body's "supplemental geometry" representation, made at its first item.
stp_constructive_geometry_representation* Supplemental(stp_constructive_geometry_representation** made,
                                                       stp_representation* body_representation) {
  // *made is the caller's cache: the first call creates the representation and its relationship,
  // and later calls return it unchanged, so a body gets one supplemental representation however
  // many items it has.
  if (*made == nullptr) {
    auto* representation = stp_constructive_geometry_representation::create();
    representation->name("supplemental geometry");
    // With no body representation the context is left null.
    representation->context_of_items(body_representation ? body_representation->context_of_items() : nullptr);
    representation->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
    auto* relationship = stp_constructive_geometry_representation_relationship::create();
    relationship->name("");
    relationship->description("");
    stp_representation_or_representation_reference rep_1, rep_2;
    // rep_1 is the body's representation and rep_2 the supplemental one.
    rep_1._representation(body_representation);
    rep_2._representation(representation);
    relationship->rep_1(rep_1);
    relationship->rep_2(rep_2);
    *made = representation;
  }
  return *made;
}

void AddToSet(stp_geometric_set** set, const char* name, stp_surface* surface) {
  // The name is set only when the set is made, so names passed by later calls have no effect.
  if (*set == nullptr) {
    *set = stp_geometric_set::create();
    (*set)->name(name);
    (*set)->elements(SetOfstp_geometric_set_select::create(nullptr, RoseAggKind::Set));
  }
  stp_geometric_set_select select;
  select._surface(surface);
  (*set)->elements()->add(select);
}

}  // namespace

stp_representation_item* VOD2STEP::ConvertIsolatedFaces(dv_Handle body, std::vector<dv_Handle>* handles) {
  int count = 0;
  dv_Handle* faces = nullptr;
  const int rc = dv_GetAllIsoFace(body, &count, &faces);
  if (rc != 0) {
    ReportWriteFailure(body, body, "isolated faces in body", "", rc);
    return nullptr;
  }
  stp_representation_item* item = nullptr;
  // With zero faces, or when every face fails, the result stays null.
  if (count > 0) {
    if (Options->ConvertIsolatedFacesToAdvancedFace) {
      stp_shell_based_surface_model* model = nullptr;
      ConvertIsolatedFacesAsAdvancedFaces(body, count, faces, &model, handles);
      item = model;
    } else {
      stp_geometric_set* set = nullptr;
      ConvertIsolatedFacesAsSurfaces(body, count, faces, &set, handles);
      item = set;
    }
  }
  dv_free_face(&faces);
  return item;
}

void VOD2STEP::ConvertIsolatedFacesAsAdvancedFaces(dv_Handle body, int count, const dv_Handle* faces,
                                                   stp_shell_based_surface_model** model,
                                                   std::vector<dv_Handle>* handles) {
  SetOfstp_shell* boundary = nullptr;
  for (int i = 0; i < count; ++i) {
    if (faces[i] == nullptr) continue;
    // The counter advances before conversion, so a failed face still uses up its number: if face 2
    // fails, the next face is still named 3.
    const std::string name = Numbered("Isolated Face ", ++Names.IsolatedFaceCount);
    // The face handle is recorded before conversion, whether or not it converts.
    handles->push_back(faces[i]);
    dv_Handle surface = nullptr;
    // ConvertFace also returns the face's surface handle, used below for the shell's layer.
    stp_advanced_face* face = ConvertFace(faces[i], 1, name.c_str(), &surface);
    if (face == nullptr) {
      ReportWriteFailure(body, faces[i], "an isolated face", name.c_str(), 0);
      continue;
    }
    // The model is made at its first shell: one with no shell would be invalid.
    if (*model == nullptr) {
      *model = stp_shell_based_surface_model::create();
      (*model)->name("isolated_face");
      (*model)->sbsm_boundary(SetOfstp_shell::create(nullptr, RoseAggKind::Set));
      boundary = (*model)->sbsm_boundary();
    }
    // Each face gets its own open shell, named after it.
    auto* shell = stp_open_shell::create();
    shell->name(name.c_str());
    auto* shell_faces = SetOfstp_face::create(nullptr, RoseAggKind::Set);
    shell_faces->add(face);
    shell->cfs_faces(shell_faces);
    stp_shell select;
    select._open_shell(shell);
    boundary->add(select);
    ExportSurfaceLayer(surface, shell);
  }
}

void VOD2STEP::ConvertIsolatedFacesAsSurfaces(dv_Handle body, int count, const dv_Handle* faces,
                                              stp_geometric_set** set, std::vector<dv_Handle>* handles) {
  for (int i = 0; i < count; ++i) {
    if (faces[i] == nullptr) continue;
    // This counter is shared with ConvertIsolatedTrimmedSurfaces, so numbers continue across both.
    const std::string name = Numbered("Isolated Surface ", ++Names.IsolatedSurfaceCount);
    dv_Handle trimmed = nullptr, surface = nullptr;
    // A face without a readable trimmed surface or underlying surface is skipped silently, with no
    // report and no progress tick, after its number is taken.
    if (dv_GetFaceTSur(faces[i], &trimmed) != 0 || dv_GetTSurSurface(trimmed, &surface) != 0 || surface == nullptr)
      continue;
    handles->push_back(surface);
    // true keeps the surface's extent, as for other non-datum isolated surfaces.
    stp_surface* step_surface = GetStepSurface(surface, name.c_str(), true);
    if (step_surface == nullptr) {
      ReportWriteFailure(body, trimmed, "an isolated surface", name.c_str(), 0);
    } else {
      AddToSet(set, "isolated_surface", step_surface);
      ++CurrentWriterState.Progress.OtherCount;
    }
    // Progress ticks for failed and written surfaces alike; only written ones raise OtherCount.
    TickWriteProgress(CurrentWriterState.Progress);
  }
}

void VOD2STEP::MarkDatumAxes(dv_Handle body) {
  // The edges the model marks are its datum axes, always written as such; the
  // option makes every straight isolated edge one besides.
  if (Options->ConvertDatumAxis) dv_ConvertLineToReferenceAxisInBody(body);
}

stp_geometric_set* VOD2STEP::ConvertIsolatedSurfaces(dv_Handle body, stp_representation* body_representation,
                                                     std::vector<dv_Handle>* handles) {
  stp_geometric_set* set = nullptr;
  stp_constructive_geometry_representation* supplemental = nullptr;
  // In the first edition no supplemental geometry is made here. Coordinate systems are only
  // counted as left out, and datum axes are left to ConvertIsolatedWires.
  const bool plain = IsAp203FirstEdition();

  int count = 0;
  dv_Handle* trimmed = nullptr;
  int rc = dv_GetAllIsoTSur(body, &count, &trimmed);
  if (rc != 0)
    ReportWriteFailure(body, body, "isolated surfaces in body", "", rc);
  else if (count > 0)
    ConvertIsolatedTrimmedSurfaces(body, count, trimmed, body_representation, &supplemental, &set, handles);
  // The trimmed-surface array is freed on both paths, including after a failed query.
  dv_free(&trimmed);

  if (Options->ConvertDatumCoordinateSystem && plain) {
    dv_Handle* axes = nullptr;
    if (dv_GetAllAxisInBody(body, &count, &axes) == 0) CurrentWriterState.LeftOut.CoordinateSystems += count;
    dv_free(&axes);
  } else if (Options->ConvertDatumCoordinateSystem) {
    dv_Handle* axes = nullptr;
    if (dv_GetAllAxisInBody(body, &count, &axes) == 0) {
      for (int i = 0; i < count; ++i) {
        // x and z start as the unit X and Z directions unless dv_GetAxisVector fills them; an axis
        // without a readable origin is skipped.
        double origin[3], x[3] = {1.0, 0.0, 0.0}, z[3] = {0.0, 0.0, 1.0};
        if (axes[i] == nullptr || dv_GetAxisOrigin(axes[i], origin) != 0) continue;
        dv_GetAxisVector(axes[i], 0, x);
        dv_GetAxisVector(axes[i], 2, z);
        std::string name;
        dv_GetAxisName(axes[i], &name);
        if (name.size() > 255) name.resize(255);
        stp_axis2_placement_3d* placement =
            STEPPoint::CreateAxis2Placement3D(CurrentWriterState.Geometry, origin, z, x, name.c_str());
        if (placement == nullptr) continue;
        ExportAxisAttributes(axes[i], placement);
        // Each placement joins the shared supplemental representation, which is created here if no
        // earlier item made it.
        AddRepresentationItem(Supplemental(&supplemental, body_representation), placement);
      }
    }
    dv_free(&axes);
  }

  if (!plain) {
    dv_Handle* edges = nullptr;
    rc = dv_GetAllIsoEdge(body, &count, &edges);
    if (rc != 0) {
      ReportWriteFailure(body, body, "isolated wire in body", "", rc);
      // A failed query is reported and treated as no edges.
      count = 0;
    }
    for (int i = 0; i < count; ++i) {
      int status = -1;
      // Only edges with reference status 1 are taken, and ConvertIsolatedWires skips exactly those
      // outside the first edition.
      if (edges[i] == nullptr || dv_GetEdgeReferenceStatus(edges[i], &status) != 0 || status != 1) continue;
      NbcHandle nurbs = nullptr;
      std::string name = NameFromNotes(edges[i], false);
      // The counter advances even when notes supply a name: if the first axis is named by notes,
      // an unnamed second axis is still Datum Axis 2.
      const std::string numbered = Numbered("Datum Axis ", ++Names.DatumAxisCount);
      if (name.empty()) name = numbered;
      if (dv_GetEdgeGeometryPtr(edges[i], &nurbs) != 0 || nurbs == nullptr) continue;
      // Trimmed by the curve's own parameters, whereas ConvertIsolatedWires trims by end points.
      stp_trimmed_curve* curve = STEPCurve::CreateTrimmedCurveByParameters(
          CurrentWriterState.Geometry, nurbs, static_cast<unsigned>(Options->AnalyticCurveMask),
          RecognitionTolerance(edges[i]), Options->ForceUnspecifiedCurveForm, true, name.c_str());
      if (curve == nullptr) {
        ReportWriteFailure(body, edges[i], "an isolated curve", name.c_str(), 0);
        continue;
      }
      dv_Handle curve_element = nullptr;
      dv_GetEdgeCurve(edges[i], &curve_element);
      ExportCurveAttributes(curve_element, curve, false);
      stp_constructive_geometry_representation* holder = Supplemental(&supplemental, body_representation);
      AddRepresentationItem(holder, curve);
      // Recorded like any isolated curve: PMI may name the edge.
      Written.IsolatedCurveMap.emplace(edges[i], curve);
      // VolumeMap maps the edge to the supplemental representation that holds its curve.
      Written.VolumeMap.emplace(edges[i], holder);
      ++CurrentWriterState.Progress.EdgeCount;
      TickWriteProgress(CurrentWriterState.Progress);
    }
    dv_free_edge(&edges);
  }
  // Null when no isolated surface was written; supplemental items are not part of the result.
  return set;
}

void VOD2STEP::ConvertIsolatedTrimmedSurfaces(dv_Handle body, int count, const dv_Handle* trimmed_surfaces,
                                              stp_representation* body_representation,
                                              stp_constructive_geometry_representation** supplemental,
                                              stp_geometric_set** set, std::vector<dv_Handle>* handles) {
  const bool plain = IsAp203FirstEdition();
  for (int i = 0; i < count; ++i) {
    dv_Handle trimmed = trimmed_surfaces[i];
    if (trimmed == nullptr) continue;
    dv_Handle surface = nullptr;
    dv_GetTSurSurface(trimmed, &surface);
    int status = -1;
    // A status other than 1 or 2 is treated as an ordinary isolated surface.
    dv_GetTSurReferenceStatus(trimmed, &status);
    // The option governs datum planes only; other isolated surfaces are
    // written whatever it says.
    if (status == 1 && !Options->ConvertDatumPlane) continue;

    std::string name;
    if (status == 1) {
      // The number is taken before the planar test, so a datum plane written as a surface keeps
      // its datum-plane name.
      name = Numbered("Datum Plane ", ++Names.DatumPlaneCount);
      NbfHandle nurbs = nullptr;
      int type = -1;
      AcHandle plane = nullptr;
      double origin[3], x[3], y[3], z[3];
      const bool has_nurbs = dv_GetSurfGeometryPtr(surface, &nurbs) == 0 && nurbs != nullptr;
      if (has_nurbs) ac_GetNbfType(nurbs, &type);
      // Planar means NURBS type 1 with a readable plane, or type 8 with a readable infinite plane;
      // either way origin and axes are filled.
      const bool planar =
          has_nurbs &&
          ((type == 1 && ac_GetNbfPlane(nurbs, &plane) == 0 && ac_GetPlaneAll(plane, origin, x, y, z) == 0) ||
           (type == 8 && ac_GetNbfInfinitePlane(nurbs, &plane) == 0 &&
            ac_GetInfinitePlaneAll(plane, origin, x, y, z) == 0));
      // Only outside the first edition can a datum plane become a plane; in the first edition
      // every kept datum plane falls through to the isolated-surface set.
      if (!plain && planar) {
        stp_axis2_placement_3d* placement =
            STEPPoint::CreateAxis2Placement3D(CurrentWriterState.Geometry, origin, z, x, nullptr);
        auto* step_plane = stp_plane::create();
        step_plane->name(name.c_str());
        step_plane->position(placement);
        ExportSurfaceAttributes(surface, step_plane, true);
        AddRepresentationItem(Supplemental(supplemental, body_representation), step_plane);
        ++CurrentWriterState.Progress.OtherCount;
        TickWriteProgress(CurrentWriterState.Progress);
        // Written as a plane, the datum plane bypasses the isolated-surface set and the handles
        // list.
        continue;
      }
      if (!plain && has_nurbs) {
        // A datum plane that is not planar has no place among the datum
        // planes: it keeps its surface and name as an isolated surface.
        ReportWriteFailure(body, trimmed, "a datum plane (written as an isolated surface)", name.c_str(), type);
      } else if (!plain) {
        // Outside the first edition, a datum plane without NURBS geometry is dropped with only a
        // progress tick.
        TickWriteProgress(CurrentWriterState.Progress);
        continue;
      }
    } else if (status == 2) {
      // Status 2 gets its own counter and name but is otherwise written like any isolated surface.
      name = Numbered("Default Plane ", ++Names.DefaultPlaneCount);
    } else {
      name = Numbered("Isolated Surface ", ++Names.IsolatedSurfaceCount);
    }
    // Recorded before conversion, so a surface that fails is listed too.
    handles->push_back(surface);
    // A datum plane is unbounded by nature; other surfaces keep their extent.
    stp_surface* step_surface = GetStepSurface(surface, name.c_str(), status != 1);
    if (step_surface == nullptr) {
      ReportWriteFailure(body, trimmed, "an isolated surface", name.c_str(), 0);
    } else {
      AddToSet(set, "isolated_surface", step_surface);
      ++CurrentWriterState.Progress.OtherCount;
    }
    TickWriteProgress(CurrentWriterState.Progress);
  }
}
