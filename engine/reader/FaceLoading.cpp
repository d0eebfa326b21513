// Faces: a face's surface into a kernel surface and trimmed surface, a face
// (face_surface, advanced_face, oriented_face) into a kernel face with its loops.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilPlacements.h"
#include "geometry/STEPPoint.h"
#include "reader/ItemBoundingBox.h"
#include "core/TextEncoding.h"
#include "geometry/STEPSurface.h"
#include "nimbrel/surface.h"
#include "reader/BrepSupport.h"
#include "reader/STEP2VOD.h"

namespace {

// A torus whose minor radius exceeds its major one crosses itself: its outer
// sheet (the apple) and its inner sheet (the lemon) meet on the axis. Read
// whole it is the apple; a face may lie on the lemon, which its vertices tell
// (one on either sheet is off the other, except where the two meet).
bool OnInnerSheet(const stp_toroidal_surface* torus, const stp_face_surface* face) {
  const double major = torus->major_radius(), minor = torus->minor_radius();
  const stp_axis2_placement_3d* position = torus->position();
  if (!(major < minor) || position == nullptr || rose_cast<stp_degenerate_toroidal_surface>(torus) != nullptr)
    return false;
  double o[3], x[3], y[3], z[3];
  STEPUtil::GetAxis2Placement3DFrame(position, o, x, y, z);
  int inner = 0, outer = 0;
  const auto vote = [&](const RoseObject* vertex) {
    const auto* with_point = rose_cast<stp_vertex_point>(vertex);
    const auto* point = with_point ? rose_cast<stp_cartesian_point>(with_point->vertex_geometry()) : nullptr;
    if (point == nullptr) return;
    double p[3];
    STEPPoint::GetCoordinates(point, p, -1.0);
    const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    const double height = d[0] * z[0] + d[1] * z[1] + d[2] * z[2];
    const double across = std::hypot(d[0] - height * z[0], d[1] - height * z[1], d[2] - height * z[2]);
    const double off_apple = std::fabs(std::hypot(across - major, height) - minor);
    const double off_lemon = std::fabs(std::hypot(across + major, height) - minor);
    if (std::max(off_apple, off_lemon) <= 1e-6 * minor) return;  // where the sheets meet
    ++(off_lemon < off_apple ? inner : outer);
  };
  const SetOfstp_face_bound* bounds = face->bounds();
  for (std::size_t b = 0; bounds != nullptr && b < bounds->size(); ++b) {
    const stp_loop* loop = bounds->get(b) != nullptr ? bounds->get(b)->bound() : nullptr;
    if (const auto* vertex_loop = rose_cast<stp_vertex_loop>(loop)) vote(vertex_loop->loop_vertex());
    const auto* edges = rose_cast<stp_edge_loop>(loop) != nullptr ? loop->getAggregate("edge_list") : nullptr;
    for (std::size_t e = 0; edges != nullptr && e < edges->size(); ++e) {
      const auto* oriented = rose_cast<stp_oriented_edge>(edges->getObject(e));
      const stp_edge* edge = oriented != nullptr ? oriented->edge_element() : nullptr;
      if (edge != nullptr) vote(edge->edge_start());
    }
  }
  return inner > 0 && outer == 0;
}

}  // namespace

dv_Handle STEP2VOD::LoadFaceSurface(RoseObject* face, int layer, const char* layerName) {
  auto* face_surface = rose_cast<stp_face_surface>(face);
  if (face_surface == nullptr) return nullptr;
  stp_surface* geometry = face_surface->face_geometry();
  const bool same_sense = face_surface->same_sense();

  // The box of the face's bounds sizes unbounded surfaces. B-spline surfaces,
  // spheres and tori are read whole whatever the box, so theirs is not
  // computed: it costs the conversion and boxing of every curved edge.
  // Points are read again and reported by the vertex loader, so not here.
  double box[6];
  const bool sized = geometry == nullptr || !(geometry->isa("b_spline_surface") || geometry->isa("spherical_surface") ||
                                              geometry->isa("toroidal_surface"));
  if (sized) {
    const ReportMuting muted(true);
    STEPUtil::GetItemBoundingBox(Geometry, face_surface, box, &Edges, Options);
  }

  // A face on a torus's inner sheet reads the sheet alone, its parameter
  // range in the file's angle unit. The sheet's normal, by the torus's own
  // formula, points against the way its parameters run.
  const auto* torus = rose_cast<stp_toroidal_surface>(geometry);
  double inner_sheet[4] = {0.0, 0.0, 0.0, 0.0};
  const bool inner = torus != nullptr && OnInnerSheet(torus, face_surface);
  if (inner) {
    const double meet = std::acos(-torus->major_radius() / torus->minor_radius()),
                 unit = Geometry.Units.AngleUnitFactor;
    inner_sheet[1] = meet / unit;
    inner_sheet[2] = 2.0 * M_PI / unit;
    inner_sheet[3] = (2.0 * M_PI - meet) / unit;
  }
  STEPSurface surface(Geometry, geometry, inner ? !same_sense : same_sense,
                      inner ? inner_sheet : (sized ? box : nullptr), inner ? nullptr : (sized ? box + 3 : nullptr),
                      static_cast<int>(Options->NurbsPromotionSurfaceType), true);
  dv_Handle made = nullptr;
  NbfHandle shape = surface.GetSurface();
  if (shape != nullptr) {
    // A colour styled on the surface itself stays with it, shown as for a
    // surface of a geometric set; the writer styles the surface again from it.
    DisplayAttributes own;
    if (geometry != nullptr) {
      const std::pair<const RoseObject*, int> key(geometry, layer);
      ++Shape.SurfaceStyleWork;
      if (Shape.SurfaceStyles != nullptr && Shape.SurfaceStyles->count(key) != 0) {
        own = Shape.SurfaceStyles->at(key);
      } else {
        // The styles are found among the surface's users.
        if (const RoseDesign* design = geometry->design())
          for (RoseBackPointerCursor users = design->users(geometry); users.next() != nullptr;)
            ++Shape.SurfaceStyleWork;
        STEPUtil::LoadDisplayAttributes(geometry, kDisplaySurface, &own, layer, nullptr, false,
                                        Geometry.Units.LengthUnitFactor);
        if (Shape.SurfaceStyles != nullptr) Shape.SurfaceStyles->emplace(key, own);
      }
    }
    const int visible = own.HasRgb != 0 ? own.Visible : 0;
    NbfHandle scaled = ScaledSurfaceCopy(shape, Shape.GeometryScale);
    if (dv_cresrf(layer, visible, 1, -1, 1, scaled ? scaled : shape, &made) != 0) made = nullptr;
    if (scaled != nullptr) nfFreNbf(&scaled);
    if (made != nullptr) {
      dv_SetSurfLayer(made, layer);
      if (layerName != nullptr && *layerName != '\0')
        dv_SetSurfLayerText(made, STEPUtil::StepTextToUtf8(layerName).c_str());
      if (own.HasRgb != 0) {
        const dv_ColorBlock colour = ColourBlockOf(own);
        dv_SetSurfMaterialColor(made, &colour);
      }
      dv_Handle trimmed = nullptr;
      if (dv_cretsr(static_cast<int>(face_surface->entityId()), made, &trimmed) == 0 && trimmed != nullptr &&
          Options->AttachKey && geometry != nullptr)
        AttachEntityKey(static_cast<long>(geometry->entityId()), "surface", trimmed);
    }
  } else if (geometry != nullptr) {
    ReportMessage("STEP2VOD::LoadFaceSurface", 3001, std::to_string(geometry->entityId()).c_str());
  }
  if (made == nullptr || IsForcedErrorCategory("Surface")) {
    dv_Handle body = nullptr;
    dv_GetCurrentBody(&body);
    ReportEntityFailure(body, 4, face_surface, "dv_cresrf");
  }
  return made;
}

dv_Handle STEP2VOD::LoadFace(stp_face* face, bool sense, dv_Handle shell, int layer, const char* layerName, int visible,
                             const ContextUnits& units) {
  // Without a shell a face surface becomes an isolated face of the current body.
  if (face == nullptr || (shell == nullptr && rose_cast<stp_face_surface>(face) == nullptr)) return nullptr;
  const int id = static_cast<int>(face->entityId());
  dv_Handle made = nullptr;

  if (auto* face_surface = rose_cast<stp_face_surface>(face)) {
    // A face without bounds is no face: the surface would be read for
    // nothing. An empty list on a surface closed all round is the whole
    // surface, which is known only once the surface is read.
    const bool empty_bounds = ListIsEmpty(face_surface, "bounds");
    if (!empty_bounds && !ListHoldsEntries(face_surface, face_surface->bounds(), "bounds", "bounds")) {
      CountTranslatedEntity();
      return nullptr;
    }
    // After the file's uncertainty was reset, a face lost is named with it.
    const auto name_dropped = [&] {
      if (!units.UncertaintyReset()) return;
      char text[256];
      std::snprintf(text, sizeof text, "%s #%d is not read, after the file's uncertainty of %g mm was reset to %g mm",
                    face_surface->typeName(), id, units.reset_from_mm,
                    units.uncertainty * Geometry.Units.LengthUnitFactor);
      ShowMessage(kWarningMessage, 0, text);
    };
    DisplayAttributes record;
    record.Layer = static_cast<int>(Options->DefaultLayerNumber);
    record.Visible = visible;
    STEPUtil::LoadDisplayAttributes(face_surface, kDisplaySurface, &record, layer, layerName, false,
                                    Geometry.Units.LengthUnitFactor);
    if (record.ColourId < 0) TakeSlotKeepingLayer(Shape.DisplaySlots[kDisplaySurface], &record);
    if (visible == 0) record.Visible = 0;

    dv_Handle surface = LoadFaceSurface(face_surface, record.Layer, record.LayerName);
    dv_Handle trimmed = nullptr;
    if (surface == nullptr || dv_GetSurfTSur(surface, &trimmed) != 0 || trimmed == nullptr) {
      // A surface without its face would stay in the body as a free surface.
      if (surface != nullptr) dv_delsrf(0, surface);
      name_dropped();
      CountTranslatedEntity();
      return nullptr;
    }
    dv_Tolerance tolerances;
    dv_GetTol(&tolerances);
    dv_stdsrf(&tolerances, trimmed);
    const dv_ColorBlock colour = ColourBlockOf(record);
    const int rc = dv_addfac3(shell, trimmed, id, sense ? 1 : -1, record.Layer, record.Visible, 1, record.LineType,
                              &colour, &made);
    if (rc != 0 && made == nullptr) {
      dv_delsrf(0, surface);
      name_dropped();
      CountTranslatedEntity();
      return nullptr;
    }
    dv_SetFaceLayer(made, record.Layer);
    if (record.LayerName != nullptr && *record.LayerName != '\0')
      dv_SetFaceLayerText(made, STEPUtil::StepTextToUtf8(record.LayerName).c_str());
    const char* name = face_surface->name();
    if (Options->UseAdvancedFaceName) AttachNameNote(name, made);
    ++Progress.TranslatedEntityCounts[kFaceCount];
    if (Options->AttachKey) AttachEntityKey(id, "face_surface", made);
    if (empty_bounds) {
      const bool whole = FaceSurfaceIsBoundless(made);
      const std::string text = std::string(face_surface->typeName()) + " #" + std::to_string(id) +
                               " has no bounds (bounds is an empty list): " +
                               (whole ? "it is read as its whole surface, which is closed" : "it is not read");
      ShowMessage(kWarningMessage, 0, text.c_str());
      if (!whole) {
        dv_delfac(1, made);
        made = nullptr;
        dv_delsrf(0, surface);
      }
    } else if (const SetOfstp_face_bound* bounds = face_surface->bounds(); bounds != nullptr) {
      // The file's pcurves fit the kernel surface only where both share their
      // parameters: a b-spline surface taken in its own sense. On analytic
      // and swept surfaces the kernel's parameters differ (a sphere's
      // latitude, a cone's v along the slant), so the kernel computes the uv
      // curves there.
      stp_surface* geometry = face_surface->face_geometry();
      Shape.FaceKeepsStepParameters =
          face_surface->same_sense() && geometry != nullptr && geometry->isa("b_spline_surface");
      const FaceBoundsRead bounds_read =
          LoadFaceBounds(face_surface, bounds, &made, record.Layer, record.Visible, record.LayerName, units);
      const int read = bounds_read.read;
      const EdgeCaches::EndGap& widest = bounds_read.widest;
      Shape.FaceKeepsStepParameters = false;
      if (made == nullptr) name_dropped();
      if (made != nullptr && widest.gap > 0.0 && widest.edge != nullptr) {
        const double unit = Geometry.Units.LengthUnitFactor;
        char text[320];
        std::snprintf(text, sizeof text,
                      "%s #%d may be invalid: edge_curve #%lu ends %g mm from vertex_point #%lu, beyond the %g mm "
                      "to which the file's uncertainty of %g mm was reset",
                      face_surface->typeName(), id, static_cast<unsigned long>(widest.edge->entityId()),
                      widest.gap * unit,
                      static_cast<unsigned long>(widest.vertex != nullptr ? widest.vertex->entityId() : 0),
                      units.uncertainty * unit, units.reset_from_mm);
        ShowMessage(kWarningMessage, 0, text);
      }
      // Polygon bounds are read apart; any other face left without a bound is none.
      const bool polygons_apart = Options->ConvertPolyLoop != 1 && read == 0 && bounds->size() > 0 &&
                                  rose_cast<stp_face_bound>(bounds->getObject(0)) != nullptr &&
                                  rose_cast<stp_poly_loop>(bounds->get(0)->bound()) != nullptr;
      if (made != nullptr && read == 0 && !polygons_apart) {
        const std::string text = std::string(face_surface->typeName()) + " #" + std::to_string(id) +
                                 " has no bound that could be read: it is not read";
        ShowMessage(kWarningMessage, 0, text.c_str());
        dv_delfac(1, made);
        made = nullptr;
      }
      // The bounds deleted the face: its surface goes with it.
      if (made == nullptr) dv_delsrf(0, surface);
    }
  } else if (auto* oriented = rose_cast<stp_oriented_face>(face)) {
    stp_face* element = oriented->face_element();
    const bool element_sense = sense ? oriented->orientation() : !oriented->orientation();
    // The face keeps the visibility its caller gives; an oriented face is no
    // reason to show what its shell hides.
    if (dv_ckfcid(id, &made) != 0 || made == nullptr) {
      made = element == face ? nullptr : LoadFace(element, element_sense, shell, layer, layerName, visible, units);
    } else {
      dv_Handle use = nullptr;
      if (dv_GetFaceFirstTFace(made, &use) != 0 || use == nullptr) {
        made = element == face ? nullptr : LoadFace(element, element_sense, shell, layer, layerName, visible, units);
      } else {
        int direction = 0;
        dv_GetTFaceDirection(use, &direction);
        int wanted = sense ? 1 : -1;
        if (direction == wanted) wanted = -direction;
        dv_Handle added = nullptr;
        dv_addtfc(made, shell, wanted, &added);
      }
    }
  } else {
    ReportMessage("STEP2VOD::LoadFace", 1001, "Unknown");
  }
  CountTranslatedEntity();
  return made;
}
