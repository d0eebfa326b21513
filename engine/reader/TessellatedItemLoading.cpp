// Tessellated solids, shells, faces and surface sets (triangles over a
// coordinates list, given one by one, as strips or as fans) into a polygon
// volume of the kernel's second layer: one polygon face per tessellated face.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "dravon/g3.h"
#include "reader/BrepSupport.h"
#include "reader/STEP2VOD.h"

namespace {

using Triangle = std::array<std::int64_t, 3>;

// A corner given as no integer (a real, say): it names no point.
constexpr std::int64_t kNotAnInteger = std::numeric_limits<std::int64_t>::min();

std::int64_t Corner(const ListOfInteger* list, std::size_t at) {
  std::int64_t value = 0;
  return list->getValue(at).asInteger(value) ? value : kNotAnInteger;
}

std::string CornerText(std::int64_t corner) {
  return corner == kNotAnInteger ? std::string("a value that is no integer") : std::to_string(corner);
}

// Point numbers (1-based, before the pnindex) of the triangles of a face or
// surface set: listed triangles, strips with alternating winding, and fans.
// Triangles with a repeated point (strip restarts) cover nothing and are left out.
std::vector<Triangle> TrianglesOf(RoseObject* item) {
  std::vector<Triangle> out;
  const auto add = [&out](std::int64_t a, std::int64_t b, std::int64_t c) {
    const bool malformed = a == kNotAnInteger || b == kNotAnInteger || c == kNotAnInteger;
    if (malformed || (a != b && b != c && a != c)) out.push_back({a, b, c});
  };
  if (const ListOfListOfInteger* triangles =
          rose_cast<stp_triangulated_face>(item)          ? rose_cast<stp_triangulated_face>(item)->triangles()
          : rose_cast<stp_triangulated_surface_set>(item) ? rose_cast<stp_triangulated_surface_set>(item)->triangles()
                                                          : nullptr) {
    for (std::size_t i = 0; i < triangles->size(); ++i) {
      const ListOfInteger* t = triangles->get(i);
      if (t != nullptr && t->size() == 3) add(Corner(t, 0), Corner(t, 1), Corner(t, 2));
    }
    return out;
  }
  const ListOfListOfInteger* strips = nullptr;
  const ListOfListOfInteger* fans = nullptr;
  if (const auto* face = rose_cast<stp_complex_triangulated_face>(item)) {
    strips = face->triangle_strips();
    fans = face->triangle_fans();
  } else if (const auto* set = rose_cast<stp_complex_triangulated_surface_set>(item)) {
    strips = set->triangle_strips();
    fans = set->triangle_fans();
  }
  for (std::size_t s = 0; strips != nullptr && s < strips->size(); ++s) {
    const ListOfInteger* strip = strips->get(s);
    for (std::size_t j = 0; strip != nullptr && j + 2 < strip->size(); ++j) {
      if (j % 2 == 0)
        add(Corner(strip, j), Corner(strip, j + 1), Corner(strip, j + 2));
      else
        add(Corner(strip, j + 1), Corner(strip, j), Corner(strip, j + 2));
    }
  }
  for (std::size_t f = 0; fans != nullptr && f < fans->size(); ++f) {
    const ListOfInteger* fan = fans->get(f);
    for (std::size_t j = 1; fan != nullptr && j + 1 < fan->size(); ++j)
      add(Corner(fan, 0), Corner(fan, j), Corner(fan, j + 1));
  }
  return out;
}

const ListOfInteger* PointIndexOf(RoseObject* item) {
  if (const auto* face = rose_cast<stp_triangulated_face>(item)) return face->pnindex();
  if (const auto* face = rose_cast<stp_complex_triangulated_face>(item)) return face->pnindex();
  if (const auto* set = rose_cast<stp_triangulated_surface_set>(item)) return set->pnindex();
  if (const auto* set = rose_cast<stp_complex_triangulated_surface_set>(item)) return set->pnindex();
  return nullptr;
}

stp_coordinates_list* CoordinatesOf(RoseObject* item) {
  if (const auto* face = rose_cast<stp_tessellated_face>(item)) return face->coordinates();
  if (const auto* set = rose_cast<stp_tessellated_surface_set>(item)) return set->coordinates();
  return nullptr;
}

}  // namespace

void STEP2VOD::LoadTessellatedItem(RoseObject* item, dv_Handle polygonVolume, dv_Handle polygonSet) {
  if (item == nullptr || polygonSet == nullptr) return;
  STEPUtil::LoadDisplayAttributes(item, kDisplayAll, Shape.DisplaySlots, -1, nullptr, false,
                                  Geometry.Units.LengthUnitFactor);
  if (Shape.DisplaySlots[kDisplaySurface].ColourId < 0)
    Shape.DisplaySlots[kDisplaySurface] = Shape.DisplaySlots[kDisplaySurfaceBoundary];
  const int layer = Shape.DisplaySlots[kDisplaySurface].Layer;

  std::vector<RoseObject*> faces;
  const bool holder = rose_cast<stp_tessellated_solid>(item) != nullptr || rose_cast<stp_tessellated_shell>(item);
  const SetOfstp_tessellated_structured_item* members = nullptr;
  if (const auto* solid = rose_cast<stp_tessellated_solid>(item))
    members = solid->items();
  else if (const auto* shell = rose_cast<stp_tessellated_shell>(item))
    members = shell->items();
  else
    faces.push_back(item);
  if (holder && !ListHoldsEntries(item, members, "items", "faces")) {
    ++Census.ShapesLeftEmpty;
    return;
  }
  for (std::size_t i = 0; members != nullptr && i < members->size(); ++i) {
    RoseObject* member = members->getObject(i);
    // Edges and vertices of a solid or shell only repeat its faces' borders.
    if (member != nullptr && (member->isa("tessellated_face") || member->isa("tessellated_surface_set")))
      faces.push_back(member);
    else if (member == nullptr || !(member->isa("tessellated_edge") || member->isa("tessellated_vertex")))
      ReportWrongListEntry(item, "faces", members->getValue(i));
  }

  // Each face's triangles as positions in its coordinates list (0-based), the
  // face left without triangles when it has no list.
  struct FaceTriangles {
    const stp_coordinates_list* coordinates = nullptr;
    std::vector<std::array<std::size_t, 3>> triangles;
  };
  std::vector<FaceTriangles> resolved(faces.size());
  // The positions each list has in use by this item, in ascending order. A
  // list shared by many items (a whole model's points) gives each item only
  // the points it uses, read once each: never the whole list per item.
  std::map<const stp_coordinates_list*, std::set<std::size_t>> used;
  std::vector<const stp_coordinates_list*> lists;  // in the order the faces name them
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const stp_coordinates_list* coordinates = CoordinatesOf(faces[f]);
    if (coordinates == nullptr) {
      const std::string text = std::string(faces[f]->typeName()) + " #" + std::to_string(faces[f]->entityId()) +
                               " has no coordinates (coordinates is " + DescribeAttribute(faces[f], "coordinates") +
                               "): it is not read";
      ShowMessage(kWarningMessage, 0, text.c_str());
      continue;
    }
    resolved[f].coordinates = coordinates;
    const ListOfListOfDouble* positions = coordinates->position_coords();
    const std::size_t points = positions != nullptr ? positions->size() : 0;
    const ListOfInteger* point_index = PointIndexOf(faces[f]);
    const std::size_t indexed = point_index != nullptr ? point_index->size() : 0;
    // Point number k names coordinate pnindex[k] when a pnindex is given,
    // else coordinate k; numbers outside either list name nothing.
    const auto position_of = [&](std::int64_t k) -> std::int64_t {
      if (indexed > 0) {
        if (k < 1 || static_cast<std::size_t>(k) > indexed) return -1;
        k = point_index->get(static_cast<std::size_t>(k - 1));
      }
      if (k < 1 || static_cast<std::size_t>(k) > points) return -1;
      return k - 1;
    };
    auto [entry, fresh] = used.try_emplace(coordinates);
    if (fresh) lists.push_back(coordinates);
    std::set<std::size_t>& in_use = entry->second;
    std::size_t stray = 0;  // triangles with a corner naming no point
    std::int64_t first_stray = 0;
    for (const Triangle& t : TrianglesOf(faces[f])) {
      const std::int64_t corners[3] = {position_of(t[0]), position_of(t[1]), position_of(t[2])};
      if (corners[0] < 0 || corners[1] < 0 || corners[2] < 0) {
        if (stray++ == 0) first_stray = t[corners[0] < 0 ? 0 : corners[1] < 0 ? 1 : 2];
        continue;
      }
      std::array<std::size_t, 3> triangle{};
      for (int c = 0; c < 3; ++c) {
        triangle[static_cast<std::size_t>(c)] = static_cast<std::size_t>(corners[c]);
        in_use.insert(triangle[static_cast<std::size_t>(c)]);
      }
      resolved[f].triangles.push_back(triangle);
    }
    if (stray > 0) {
      const std::string text = std::string(faces[f]->typeName()) + " #" + std::to_string(faces[f]->entityId()) +
                               " lists " + std::to_string(stray) + (stray == 1 ? " triangle" : " triangles") +
                               " with a corner naming no point of its " + std::to_string(points) + " coordinates (" +
                               (stray == 1 ? "" : "the first: ") + CornerText(first_stray) +
                               "): " + (stray == 1 ? "it is" : "they are") + " not read";
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
  }

  // The points in use become vertices once per polygon set, in the list's
  // order, so that faces sharing a list share their vertices.
  std::map<const stp_coordinates_list*, std::unordered_map<std::size_t, g3_Index>> vertices_of;
  for (const stp_coordinates_list* coordinates : lists) {
    const std::set<std::size_t>& in_use = used[coordinates];
    const ListOfListOfDouble* positions = coordinates->position_coords();
    std::unordered_map<std::size_t, g3_Index>& vertices = vertices_of[coordinates];
    vertices.reserve(in_use.size());
    for (const std::size_t p : in_use) {
      const ListOfDouble* position = positions->get(p);
      double xyz[3] = {0.0, 0.0, 0.0};
      for (std::size_t c = 0; position != nullptr && c < 3 && c < position->size(); ++c)
        xyz[c] = position->get(c) * Geometry.Units.LengthUnitFactor;
      g3_Index index = 0;
      // A point the kernel refuses (not finite) stays unusable: 0 names no vertex.
      if (g3_AddDefaultPolygonSetVertex(polygonSet, xyz, &index) != 0) index = 0;
      vertices.emplace(p, index);
    }
  }

  std::size_t made = 0;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    RoseObject* face = faces[f];
    if (resolved[f].coordinates == nullptr) continue;
    const std::unordered_map<std::size_t, g3_Index>& vertices = vertices_of[resolved[f].coordinates];
    std::vector<g3_Index> polygons;
    for (const std::array<std::size_t, 3>& t : resolved[f].triangles) {
      const g3_Index corners[3] = {vertices.at(t[0]), vertices.at(t[1]), vertices.at(t[2])};
      if (corners[0] == 0 || corners[1] == 0 || corners[2] == 0) continue;
      g3_Index polygon = 0;
      if (g3_AddDefaultPolygonSetPolygon(polygonSet, 3, corners, nullptr, &polygon) == 0) polygons.push_back(polygon);
    }
    ++Progress.TranslatedEntityCounts[kFaceCount];
    CountTranslatedEntity();
    g3_Index group = 0;
    dv_Handle polygon_face = nullptr;
    if (polygons.empty() ||
        g3_AddDefaultPolygonSetPolygonGroup(polygonSet, static_cast<int>(polygons.size()), polygons.data(), &group) !=
            0 ||
        g3_CreatePolygonVolumeFace(polygonVolume, group, &polygon_face) != 0 || polygon_face == nullptr) {
      ReportEntityFailure(nullptr, 6, face, "g3_CreatePolygonVolumeFace");
      continue;
    }
    ApplyPolygonFaceDisplay(face, polygon_face, layer);
    ++made;
  }
  if (made > 0) return;
  // A face alone was named above; a solid or shell of no face is named too.
  if (holder) ReportNothingReadOf(item, "face");
  ++Census.ShapesLeftEmpty;
}
