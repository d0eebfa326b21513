// A body's polygon representations as faceted breps: one planar face per
// polygon, bounded by poly loops.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravon/g3_polygon.h"
#include "core/KernelList.h"
#include "core/Messages.h"
#include "ferrik/Vectors.h"
#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

namespace {

using Vec = std::array<double, 3>;

// The plane of an outer loop: its normal by Newell's sum, so that it follows
// the loop's winding also at a concave corner, and a reference direction
// from the first point to the first distinct one, made normal to it.
void PlaneOfLoop(const std::vector<Vec>& points, Vec* axis, Vec* ref) {
  *axis = {0.0, 0.0, 1.0};
  *ref = {1.0, 0.0, 0.0};
  const std::size_t n = points.size();
  Vec sum{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec& a = points[i];
    const Vec& b = points[(i + 1) % n];
    sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
    sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
    sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  double unit[3];
  if (fkVecUnt(1e-12, sum.data(), unit) == 0) *axis = {unit[0], unit[1], unit[2]};
  for (std::size_t m = 1; m < n; ++m) {
    Vec d{points[m][0] - points[0][0], points[m][1] - points[0][1], points[m][2] - points[0][2]};
    const double along = d[0] * (*axis)[0] + d[1] * (*axis)[1] + d[2] * (*axis)[2];
    for (int k = 0; k < 3; ++k) d[k] -= along * (*axis)[k];
    if (fkVecUnt(1e-6, d.data(), unit) == 0) {
      *ref = {unit[0], unit[1], unit[2]};
      return;
    }
  }
  // No in-plane direction: any one normal to the axis.
  const Vec& z = *axis;
  Vec guess = std::fabs(z[0]) < 0.9 ? Vec{1.0, 0.0, 0.0} : Vec{0.0, 1.0, 0.0};
  const double along = guess[0] * z[0] + guess[1] * z[1] + guess[2] * z[2];
  for (int k = 0; k < 3; ++k) guess[k] -= along * z[k];
  if (fkVecUnt(1e-12, guess.data(), unit) == 0) *ref = {unit[0], unit[1], unit[2]};
}

// The points written for one polygon volume and the directed edges of its
// polygons, to tell a closed mesh, which bounds a solid, from an open one.
// Edges are keyed by written point: the point cache shares equal
// coordinates, so faces with points of their own still join.
struct PolygonMesh {
  std::map<std::pair<const void*, const void*>, int> edge_uses;
  std::map<g3_Index, stp_cartesian_point*> points;
  // Faces and groups may list a polygon many times: it is written once, for
  // the first face that lists it, and a group is read once, so that the work
  // stays within the size of the model.
  std::map<g3_Index, int> group_sizes;
  std::set<g3_Index> polygons_written;

  // A mesh bounds a solid when each side is used once in each direction.
  bool Closed() const {
    for (const auto& [edge, uses] : edge_uses) {
      auto reverse = edge_uses.find({edge.second, edge.first});
      if (uses != 1 || reverse == edge_uses.end() || reverse->second != 1) return false;
    }
    return true;
  }
};

// The polygons of a face's group, or none when the group was read already
// (counted into listed_again) or cannot be read.
void PolygonsOfFace(dv_Handle set, dv_Handle polygon_face, PolygonMesh& mesh, std::int64_t& listed_again,
                    KernelList<g3_Index>& polygons) {
  g3_Index group = 0;
  if (g3_GetPolygonFacePolygonGroupIndex(polygon_face, &group) != 0) {
    polygons.count = 0;
  } else if (const auto read = mesh.group_sizes.find(group); read != mesh.group_sizes.end()) {
    listed_again += read->second;
    polygons.count = 0;
  } else if (g3_GetPolygonSetAllPolygonIndexInPolygonGroup(set, group, &polygons.count, &polygons.items) != 0) {
    polygons.count = 0;
  } else {
    mesh.group_sizes.emplace(group, polygons.count);
  }
}

// The display record of a polygon face, or nothing when its colour cannot be
// read; visible is read either way.
std::optional<ko_QnDispAtrr> PolygonFaceDisplay(dv_Handle polygon_face, int* visible) {
  ko_QnDispAtrr record;
  if (g3_GetPolygonFaceDisplay(polygon_face, visible) != 0) *visible = 1;
  record.Visible = *visible;
  dv_ColorRecord colour;
  if (g3_GetPolygonFaceColor(polygon_face, &colour) != 0) return std::nullopt;
  if (colour.kind == 1 || colour.kind == 3 || colour.kind == 4) {
    record.Red = colour.r;
    record.Green = colour.g;
    record.Blue = colour.b;
  }
  return record;
}

// One polygon with those loops as a planar face bounded by poly loops, its
// sides entered in the mesh; null when its outer loop has fewer than three
// points.
stp_face_surface* WritePolygonFace(GeometryWriting& geometry, dv_Handle set, g3_Index polygon,
                                   const KernelList<g3_Index>& loops, const char* name, PolygonMesh& mesh) {
  auto* bounds = SetOfstp_face_bound::create(nullptr, RoseAggKind::Set);
  std::vector<Vec> outer;
  stp_cartesian_point* location = nullptr;
  for (int l = 0; l < loops.count; ++l) {
    KernelList<g3_Index> uses;
    if (g3_GetPolygonSetAllTVertexIndexInLoop(set, polygon, loops.items[l], &uses.count, &uses.items) != 0) continue;
    auto* loop_points = ListOfstp_cartesian_point::create(nullptr, RoseAggKind::List);
    std::vector<Vec> coordinates;
    std::vector<g3_Index> indices;
    for (int u = 0; u < uses.count; ++u) {
      g3_Index index = 0;
      if (g3_GetPolygonSetTVertexVertexIndex(set, polygon, loops.items[l], uses.items[u], &index) != 0) continue;
      auto found = mesh.points.find(index);
      Vec xyz{};
      if (found == mesh.points.end()) {
        if (g3_GetPolygonSetVertexCoord(set, index, xyz.data()) != 0) continue;
        found = mesh.points.emplace(index, STEPPoint::CreatePoint(geometry, xyz.data(), nullptr)).first;
      } else {
        STEPPoint::GetCoordinates(found->second, xyz.data(), 0.0);
      }
      // A vertex repeated next to itself adds no side.
      if (!indices.empty() && indices.back() == index) continue;
      loop_points->add(found->second);
      coordinates.push_back(xyz);
      indices.push_back(index);
    }
    if (indices.size() > 1 && indices.front() == indices.back()) {
      indices.pop_back();
      coordinates.pop_back();
    }
    // A poly loop needs three points; a shorter one bounds nothing.
    if (indices.size() < 3) {
      if (l == 0) break;
      continue;
    }
    if (indices.size() != loop_points->size()) {
      loop_points = ListOfstp_cartesian_point::create(nullptr, RoseAggKind::List);
      for (g3_Index index : indices) loop_points->add(mesh.points[index]);
    }
    for (std::size_t k = 0; k < indices.size(); ++k)
      ++mesh.edge_uses[{mesh.points[indices[k]], mesh.points[indices[(k + 1) % indices.size()]]}];
    auto* poly_loop = stp_poly_loop::create();
    poly_loop->name("");
    poly_loop->setValue("polygon", RoseValue::aggregate(loop_points));
    stp_face_bound* bound = l == 0 ? stp_face_outer_bound::create() : stp_face_bound::create();
    bound->name("");
    bound->bound(poly_loop);
    bound->orientation(true);
    bounds->add(bound);
    if (l == 0) {
      outer = coordinates;
      location = mesh.points[indices.front()];
    }
  }
  if (outer.empty()) return nullptr;
  Vec axis, ref;
  PlaneOfLoop(outer, &axis, &ref);
  auto* position = stp_axis2_placement_3d::create();
  position->name("");
  position->location(location);
  position->axis(STEPPoint::CreateDirection(geometry, axis.data()));
  position->ref_direction(STEPPoint::CreateDirection(geometry, ref.data()));
  auto* plane = stp_plane::create();
  plane->name("");
  plane->position(position);
  auto* face = stp_face_surface::create();
  face->name(name);
  face->bounds(bounds);
  face->face_geometry(plane);
  face->same_sense(true);
  return face;
}

// Each closed mesh as a faceted brep, each open one as a shell of a surface
// model (a solid merged into an open shell would be lost as a solid), in
// shape representations of the product definition. Gives the breps and the
// surface model.
std::vector<stp_representation_item*> WriteMeshShapes(const std::vector<std::pair<SetOfstp_face*, bool>>& meshes,
                                                      const char* name, const char* text,
                                                      stp_product_definition* product_definition,
                                                      stp_representation_context* context) {
  auto* breps = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
  auto* open_shells = SetOfstp_shell::create(nullptr, RoseAggKind::Set);
  std::vector<stp_representation_item*> items;
  for (const auto& [faces, closed] : meshes) {
    if (closed) {
      auto* shell = stp_closed_shell::create();
      shell->name(name);
      shell->cfs_faces(faces);
      auto* brep = stp_faceted_brep::create();
      brep->name(name);
      brep->outer(shell);
      breps->add(brep);
      items.push_back(brep);
    } else {
      auto* shell = stp_open_shell::create();
      shell->name(name);
      shell->cfs_faces(faces);
      stp_shell select;
      select._open_shell(shell);
      open_shells->add(select);
    }
  }
  std::vector<std::pair<stp_representation*, SetOfstp_representation_item*>> representations;
  if (breps->size() != 0) representations.emplace_back(stp_faceted_brep_shape_representation::create(), breps);
  if (open_shells->size() != 0) {
    auto* model = stp_shell_based_surface_model::create();
    model->name(name);
    model->sbsm_boundary(open_shells);
    auto* models = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
    models->add(model);
    items.push_back(model);
    representations.emplace_back(stp_manifold_surface_shape_representation::create(), models);
  }
  for (const auto& [representation, representation_items] : representations) {
    representation->name("");
    representation->items(representation_items);
    if (context != nullptr) representation->context_of_items(context);

    auto* shape = stp_product_definition_shape::create();
    shape->name("");
    shape->description(text != nullptr ? text : "");
    stp_characterized_product_definition product;
    product._product_definition(product_definition);
    stp_characterized_definition definition;
    definition._characterized_product_definition(product);
    shape->definition(definition);
    auto* link = stp_shape_definition_representation::create();
    stp_represented_definition represented;
    represented._property_definition(shape);
    link->definition(represented);
    link->used_representation(representation);
  }
  return items;
}

}  // namespace

void VOD2STEP::ConvertPolygonRepresentations(dv_Handle body, const char* text,
                                             stp_product_definition* product_definition,
                                             stp_representation_context* context) {
  KernelList<dv_Handle> reps;
  if (g3_GetBodyAllCompRep(body, &reps.count, &reps.items) != 0) return;
  if (!Options->ConvertPolygon) {
    // Left out on request, but never silently: the faces with the volumes
    // they make, their colours and their layers.
    int left_out = 0, left_volumes = 0, coloured = 0, layered = 0;
    for (int r = 0; r < reps.count; ++r) {
      dv_Handle polygon_rep = g3_CastCompRepToPolygonRep(reps.items[r]);
      KernelList<dv_Handle> volumes;
      if (polygon_rep == nullptr || g3_GetPolygonRepAllVolume(polygon_rep, &volumes.count, &volumes.items) != 0)
        continue;
      left_volumes += volumes.count;
      for (int v = 0; v < volumes.count; ++v) {
        KernelList<dv_Handle> faces;
        if (g3_GetPolygonVolumeAllFace(volumes.items[v], &faces.count, &faces.items) != 0) continue;
        left_out += faces.count;
        for (int f = 0; f < faces.count; ++f) {
          dv_ColorRecord colour;
          int layer = -1;
          if (g3_GetPolygonFaceColor(faces.items[f], &colour) == 0) ++coloured;
          if (g3_GetPolygonFaceLayer(faces.items[f], &layer) == 0 && layer >= 0) ++layered;
        }
      }
    }
    if (left_out > 0) {
      std::string name;
      if (GetBodyName(body, name) != 0) name.clear();
      const std::string text = "The " + std::to_string(left_out) + " polygon faces of body \"" + name +
                               "\" are not written, and with them " + std::to_string(left_volumes) +
                               " polygon volumes, " + std::to_string(coloured) + " face colours and " +
                               std::to_string(layered) +
                               " face layers: writing polygons as faceted breps (ConvertPolygon) is off";
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
    return;
  }
  std::int64_t listed_again = 0;  // listings of polygons already written, passed over
  for (int r = 0; r < reps.count; ++r) {
    dv_Handle polygon_rep = g3_CastCompRepToPolygonRep(reps.items[r]);
    if (polygon_rep == nullptr) continue;
    char name[64];
    std::snprintf(name, sizeof name, "Polygon %llu", static_cast<unsigned long long>(++Names.PolygonCount));

    // Per polygon volume its faces, and whether they bound a solid.
    std::vector<std::pair<SetOfstp_face*, bool>> meshes;
    bool uniform = true;
    long common_layer = -1;
    std::vector<std::pair<stp_face_surface*, long>> face_layers;

    KernelList<dv_Handle> volumes;
    g3_GetPolygonRepAllVolume(polygon_rep, &volumes.count, &volumes.items);
    for (int v = 0; v < volumes.count; ++v) {
      dv_Handle set = nullptr;
      if (g3_GetPolygonVolumePolygonSet(volumes.items[v], &set) != 0 || set == nullptr) continue;
      auto* faces = SetOfstp_face::create(nullptr, RoseAggKind::Set);
      PolygonMesh mesh;
      KernelList<dv_Handle> polygon_faces;
      g3_GetPolygonVolumeAllFace(volumes.items[v], &polygon_faces.count, &polygon_faces.items);
      for (int f = 0; f < polygon_faces.count; ++f) {
        dv_Handle polygon_face = polygon_faces.items[f];
        KernelList<g3_Index> polygons;
        PolygonsOfFace(set, polygon_face, mesh, listed_again, polygons);
        long face_layer = -1;
        int layer = -1;
        if (Options->ConvertLayer != 0 && g3_GetPolygonFaceLayer(polygon_face, &layer) == 0 && layer >= 0)
          face_layer = layer;
        // The face's style, shared by its polygons, made when the first of
        // them is written.
        int visible = 1;
        StyleSet* style = nullptr;
        bool style_read = false;
        for (int p = 0; p < polygons.count; ++p) {
          const g3_Index polygon = polygons.items[p];
          if (!mesh.polygons_written.insert(polygon).second) {
            ++listed_again;
            continue;
          }
          if (!style_read) {
            style_read = true;
            const std::optional<ko_QnDispAtrr> record = PolygonFaceDisplay(polygon_face, &visible);
            if (record && !LeaveOutStyle(*record)) style = GetSurfaceStyle(*record, true);
          }
          KernelList<g3_Index> loops;
          if (g3_GetPolygonSetAllLoopIndexInPolygon(set, polygon, &loops.count, &loops.items) != 0) continue;
          stp_face_surface* face = WritePolygonFace(CurrentWriterState.Geometry, set, polygon, loops, name, mesh);
          if (face == nullptr) {
            ReportWriteFailure(body, polygon_face, "a polygon", name, 0);
            continue;
          }
          faces->add(face);
          if (face_layer >= 0) {
            if (uniform && face_layer != common_layer) {
              if (common_layer == -1)
                common_layer = face_layer;
              else
                uniform = false;
            }
            if (Options->ConvertLayer == 2) face_layers.emplace_back(face, face_layer);
          }
          if (style != nullptr) AddStyledItem(face, style, visible, false, false);
        }
        ++CurrentWriterState.Progress.FaceCount;
        TickWriteProgress(CurrentWriterState.Progress);
      }
      if (faces->size() != 0) meshes.emplace_back(faces, mesh.Closed());
    }
    if (meshes.empty()) {
      ReportWriteFailure(body, polygon_rep, "a polygon representation", name, 0);
      continue;
    }
    const std::vector<stp_representation_item*> items =
        WriteMeshShapes(meshes, name, text, product_definition, context);
    for (const auto& [face, layer] : face_layers) AddItemToLayer(face, layer, nullptr);
    if (Options->ConvertLayer != 0 && uniform && common_layer >= 0)
      for (stp_representation_item* item : items) AddItemToLayer(item, common_layer, nullptr);
  }
  if (listed_again > 0) {
    std::string name;
    if (GetBodyName(body, name) != 0) name.clear();
    const std::string message = "The polygon faces of body \"" + name + "\" list " + std::to_string(listed_again) +
                                " polygons again: each polygon is written once, for the first face that lists it";
    ShowMessage(kWarningMessage, 0, message.c_str());
  }
}
