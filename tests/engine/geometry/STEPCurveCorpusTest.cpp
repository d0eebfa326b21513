/*
 * Loads every edge_curve in the STEP files under the shared data's corpus and fixtures-occt
 * folders and checks that each curve runs from its start vertex to its end vertex. StepFiles
 * gathers the files. For each edge both vertex positions are read first, and an edge that yields
 * no position is skipped and not counted. A STEPCurve is then built from those positions. The
 * final counts require that every counted edge both loaded and ended within tolerance.
 */
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "MessageCapture.h"
#include "geometry/STEPPoint.h"

namespace {

namespace fs = std::filesystem;

fs::path SharedFolder() { return pellam_test::SharedDir(); }

std::vector<fs::path> StepFiles() {
  std::vector<fs::path> files;
  for (const char* folder : {"corpus", "fixtures-occt"}) {
    const fs::path root = SharedFolder() / folder;
    std::error_code error;
    // A missing or unreadable folder is skipped rather than failing, and the error_code overloads
    // keep the filesystem calls from throwing.
    if (!fs::is_directory(root, error)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
      std::string extension = entry.path().extension().string();
      // Lower-casing the extension lets .STP and .Step match as well.
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (entry.is_regular_file() && (extension == ".stp" || extension == ".step")) files.push_back(entry.path());
    }
  }
  // Sorting means files are visited, and failures reported, in the same order on every run.
  std::sort(files.begin(), files.end());
  return files;
}

bool VertexPosition(GeometryReading& reading, const stp_vertex* vertex, double out[3]) {
  // Only vertex_point vertices give a position; any other kind of vertex, or a point for which
  // LoadPoint does not return 0, makes the caller skip the edge.
  const auto* point = rose_cast<stp_vertex_point>(vertex);
  return point != nullptr && STEPPoint::LoadPoint(reading, point->vertex_geometry(), out) == 0;
}

// Every edge of real files loads as a curve from its start vertex to its end vertex.
TEST(CurveCorpus, EdgeCurvesRunFromVertexToVertex) {
  GeometryReading reading;
  const std::vector<fs::path> files = StepFiles();
  if (files.empty()) SHARED_DATA_ABSENT() << "no STEP file under " << SharedFolder();
  MessageCapture messages;
  std::size_t edges = 0, loaded = 0, ended = 0;
  for (const fs::path& file : files) {
    RoseReadResult read = RoseP21Reader::readFile(file.string());
    // A file the reader cannot turn into a design is skipped without a failure, so it adds nothing
    // to the counts.
    if (read.design == nullptr) continue;
    for (RoseObject* object : read.design->instancesOf("edge_curve")) {
      const auto* edge = rose_cast<stp_edge_curve>(object);
      double start[3], end[3];
      if (!VertexPosition(reading, edge->edge_start(), start) || !VertexPosition(reading, edge->edge_end(), end))
        continue;
      ++edges;
      STEPCurve curve(reading, edge->edge_geometry(), edge->same_sense(), start, end, nullptr);
      if (curve.GetCurve() == nullptr) {
        ADD_FAILURE() << file << " #" << edge->entityId();
        continue;
      }
      ++loaded;
      Point3 first{}, last{};
      curve.GetStartPoint(first.data());
      curve.GetEndPoint(last.data());
      // Vertices may lie off their curve by the file's uncertainty, at most 0.02 in these files.
      if (Gap(first, {start[0], start[1], start[2]}) < 0.025 && Gap(last, {end[0], end[1], end[2]}) < 0.025) {
        ++ended;
      } else {
        ADD_FAILURE() << file << " #" << edge->entityId() << " ends " << Gap(first, {start[0], start[1], start[2]})
                      << " " << Gap(last, {end[0], end[1], end[2]});
      }
    }
  }
  // Requiring at least one counted edge stops the test from passing vacuously when no edge had
  // usable vertices.
  EXPECT_GT(edges, 0u);
  EXPECT_EQ(loaded, edges);
  EXPECT_EQ(ended, edges);
}

}  // namespace
