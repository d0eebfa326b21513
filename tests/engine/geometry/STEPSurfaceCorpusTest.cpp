// Surfaces of the faces of real STEP files: each is read with the box of its
// face's edges, and the face's vertices must lie on it.
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SurfaceTestSupport.h"
#include "core/STEPUtilPlacements.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"

using namespace surface_test;

namespace {

// The shared test data root, as the SharedDir.h helper gives it; the test reads its corpus and
// fixtures-occt folders.
std::filesystem::path SharedDir() { return pellam_test::SharedDir(); }

// The face's vertices, and in `box` the box of its edges: the vertices alone
// bound nothing across a disc or an annulus.
std::vector<Vec> FaceVertices(GeometryReading& reading, const stp_face* face, double box[6]) {
  // A vertex shared by several edges is pushed once per edge end, so it is projected and counted
  // more than once later.
  std::vector<Vec> points;
  const SetOfstp_face_bound* bounds = face->bounds();
  for (std::size_t i = 0; bounds != nullptr && i < bounds->size(); ++i) {
    const stp_face_bound* bound = bounds->get(i);
    const RoseObject* loop = bound != nullptr ? bound->bound() : nullptr;
    const RoseAggregate* edges = loop != nullptr ? loop->getAggregate("edge_list") : nullptr;
    for (std::size_t e = 0; edges != nullptr && e < edges->size(); ++e) {
      const auto* oriented = rose_cast<stp_oriented_edge>(edges->getObject(e));
      const stp_edge* edge = oriented != nullptr ? oriented->edge_element() : nullptr;
      if (edge == nullptr) continue;
      // loaded counts the ends that read, so ends[0] and ends[1] are the start and end only when
      // both loaded.
      Vec ends[2]{};
      int loaded = 0;
      for (const stp_vertex* vertex : {edge->edge_start(), edge->edge_end()}) {
        const auto* vp = rose_cast<stp_vertex_point>(vertex);
        // Only vertex_point vertices whose geometry loads (LoadPoint returning 0) add a point and
        // widen the box.
        if (vp != nullptr && STEPPoint::LoadPoint(reading, vp->vertex_geometry(), ends[loaded].data()) == 0) {
          points.push_back(ends[loaded]);
          for (int c = 0; c < 3; ++c) {
            box[c] = std::min(box[c], ends[loaded][c]);
            box[3 + c] = std::max(box[3 + c], ends[loaded][c]);
          }
          ++loaded;
        }
      }
      // A curve box needs both ends, since STEPCurve is built between them; an arc can bulge past
      // its vertices, so the box of the vertices alone would cut a disc or an annulus short.
      const auto* curve_edge = rose_cast<stp_edge_curve>(edge);
      if (curve_edge == nullptr || loaded != 2) continue;
      STEPCurve curve(reading, curve_edge->edge_geometry(), curve_edge->same_sense(), ends[0].data(), ends[1].data(),
                      nullptr);
      double curve_box[6];
      // If the curve is not read or nwBoxNbs fails, the box keeps only the vertices.
      if (curve.GetCurve() != nullptr && nwBoxNbs(nullptr, curve.GetCurve(), curve_box) == 0)
        for (int c = 0; c < 3; ++c) {
          box[c] = std::min(box[c], curve_box[c]);
          box[3 + c] = std::max(box[3 + c], curve_box[3 + c]);
        }
    }
  }
  return points;
}

TEST(STEPSurfaceCorpus, FaceVerticesLieOnTheirSurfaces) {
  // Both folders are gathered first, so the absence is reported only when neither holds any file.
  std::vector<std::filesystem::path> paths;
  for (const char* folder : {"corpus", "fixtures-occt"}) {
    const std::filesystem::path root = SharedDir() / folder;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) paths.push_back(entry.path());
  }
  if (paths.empty()) SHARED_DATA_ABSENT() << "no corpus in " << SharedDir();
  std::size_t files = 0, faces = 0, bounded = 0, refused = 0, vertices = 0, off = 0;
  for (const std::filesystem::path& path : paths) {
    const std::string ext = path.extension().string();
    // Only these four spellings of the extension are read; any other file in the folders is
    // skipped.
    if (ext != ".stp" && ext != ".step" && ext != ".STP" && ext != ".STEP") continue;
    RoseReadResult read = RoseP21Reader::readFile(path.string());
    if (!read.design) continue;
    ++files;
    // Only the angle factor is taken from the first global_unit_assigned_context; length stays 1,
    // and the break stops at that first one.
    GeometryReading reading = ReadingIn(1.0, 1.0);
    for (RoseObject* context : read.design->instancesOf("global_unit_assigned_context")) {
      double length = 1.0, angle = 1.0;
      STEPUtil::GetContextUnitFactors(rose_cast<stp_global_unit_assigned_context>(context)->units(), &length, &angle);
      reading.Units.AngleUnitFactor = angle;
      break;
    }
    // Isolated bounded surfaces have no face to bound them: their trims or
    // boundaries do.
    for (const char* type : {"rectangular_trimmed_surface", "curve_bounded_surface"})
      for (RoseObject* object : read.design->instancesOf(type)) {
        ++bounded;
        // Read with no box and mask 1; only whether a surface comes back is checked, and each
        // refusal fails the test.
        STEPSurface surface(reading, object, true, nullptr, nullptr, 1, false);
        if (surface.GetSurface() == nullptr) {
          ++refused;
          ADD_FAILURE() << path << " #" << object->entityId() << " " << type;
        }
      }
    for (RoseObject* object : read.design->instancesOf("face_surface")) {
      const auto* face = rose_cast<stp_face_surface>(object);
      // The box starts inverted so the first point sets both sides; if nothing loads it stays
      // inverted, but the face is then skipped because points is empty.
      double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
      const std::vector<Vec> points = FaceVertices(reading, face, box);
      if (points.empty() || face->face_geometry() == nullptr) continue;
      ++faces;
      // box and box + 3 are the low and high corners, mask 127, and true asks for the surface to
      // be bounded by that box.
      STEPSurface surface(reading, face->face_geometry(), face->same_sense(), box, box + 3, 127, true);
      if (surface.GetSurface() == nullptr) {
        ++refused;
        ADD_FAILURE() << path << " #" << face->entityId() << " " << face->face_geometry()->typeName();
        continue;
      }
      for (const Vec& p : points) {
        double u = 0, v = 0, distance = 0;
        Vec foot{};
        ++vertices;
        // A vertex counts as off when the projection fails or lands more than 0.01 from it, in the
        // file's length units.
        if (nfPrjPnt(nullptr, surface.GetSurface(), p.data(), &u, &v, foot.data(), &distance) != 0 || distance > 1e-2) {
          ++off;
          // Only the first 19 off vertices are reported, each as a failure; all are counted in
          // off.
          if (off < 20)
            ADD_FAILURE() << path << " face #" << face->entityId() << " " << face->face_geometry()->typeName()
                          << " vertex off by " << distance;
        }
      }
    }
  }
  std::printf("%zu files, %zu faces, %zu bounded surfaces, %zu refused, %zu vertices, %zu off their surface\n", files,
              faces, bounded, refused, vertices, off);
  // The test also fails when files were found but none had a face_surface with a loaded vertex.
  EXPECT_GT(faces, 0u);
}

}  // namespace
