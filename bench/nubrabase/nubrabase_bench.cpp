// Usage: nubrabase_bench <scratch folder> [draw points, default 10 M] [stream points, default 100 M]
// Writes its clouds into the scratch folder and removes them at the end.
#include <GL/gl.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gl_test_support/OffscreenGl.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "nubrabase/PocFile.h"

using namespace nbbase;
using Clock = std::chrono::steady_clock;

namespace {

// Wall seconds elapsed since `from`, on the steady clock.
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// ru_maxrss in kilobytes divided by 1024, truncated to whole MB; it is a high-water mark, so a
// later value is never below an earlier one.
long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A square of points with every attribute (or positions only).
bool WriteCloud(const std::string& path, std::uint64_t count, std::uint32_t attributes) {
  PocWriter writer;
  if (!writer.Open(path, 0, 1, attributes, 65536, nullptr)) return false;
  // Points fill rows of side floor(sqrt(count)) + 1: 10 M points give side 3163, so x runs 0 to
  // 3162 and z cycles through i mod 7.
  const auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(count))) + 1;
  const float normal[3] = {0, 0, 1};
  for (std::uint64_t i = 0; i < count; ++i) {
    const float p[3] = {static_cast<float>(i % side), static_cast<float>(i / side), static_cast<float>(i % 7)};
    // The colour comes from the two low bytes of i, the fourth value cycles 0 to 3, and the last
    // is i truncated to 16 bits.
    const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 128, 255};
    if (!writer.Add(p, normal, rgba, static_cast<std::uint8_t>(i & 3), static_cast<std::uint16_t>(i))) return false;
  }
  return writer.Finish(nullptr);
}

// A fixed orthographic camera looking at the square of drawn points; it never interrupts a draw,
// and every view may be drawn.
struct Getter : NbvDrawMethodManagerViewInfo::ViewInfoGetter {
  double half;
  bool CanDrawView(int) override { return true; }
  bool ShouldInterruptDraw(int) override { return false; }
  bool IsPerspectiveView(int) override { return false; }
  bool GetWorldToCameraMatrix(int, NbbMatrix4& m) override {
    m = NbbMatrix4();
    // Moves the square's centre (half, half) onto the axis and puts the plane z = 0 100 units in
    // front of the camera.
    m.Translate({-half, -half, -100});
    return true;
  }
  bool GetProjectionMatrix(int, NbbMatrix4& m) override {
    double e[16] = {};
    // x and y are scaled by 1 / half, so -half to half maps to -1 to 1; depth uses near 1 and far
    // 200, as GetFrustum reports: a point at camera z = -100 gets depth (200 - 201) / 199, close
    // to 0.
    e[0] = e[5] = 1 / half, e[10] = -2.0 / 199, e[14] = -201.0 / 199, e[15] = 1;
    m.SetElements(e);
    return true;
  }
  bool GetFrustum(int, double& l, double& r, double& b, double& t, double& n, double& f) override {
    l = b = -half, r = t = half, n = 1, f = 200;
    return true;
  }
  bool GetViewScreenPort(int, int* l, int* r, int* b, int* t) override {
    *l = 0, *r = 1024, *b = 768, *t = 0;
    return true;
  }
  void GetViewIdsToDraw(std::vector<int>&) override {}
  void RedrawView(int) override {}
  void MarkDrawStartTime() override {}
  void FlushPendingInvalidate(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch folder> [draw points] [stream points]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // strtoull returns 0 for text that is not a number, which gives an empty cloud.
  const std::uint64_t drawPoints = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
  const std::uint64_t streamPoints = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100'000'000;
  const std::string full = (folder / "bench-full.poc").string(), plain = (folder / "bench-stream.poc").string();

  auto start = Clock::now();
  if (!WriteCloud(full, drawPoints, kPocAllAttributes)) return 1;
  std::printf("write %llu points, all attributes: %.2f s\n", static_cast<unsigned long long>(drawPoints),
              Seconds(start));

  // Read twice: the second pass comes from the page cache.
  for (int pass = 0; pass < 3; ++pass) {
    // Each pass opens its own reader and adds block sizes while Next returns 1; the GB/s figure
    // divides the whole file size by the time taken.
    PocReader reader;
    if (!reader.Open(full, nullptr)) return 1;
    PocBlock block;
    std::uint64_t bytes = std::filesystem::file_size(full), points = 0;
    start = Clock::now();
    while (reader.Next(block, nullptr) == 1) points += block.size();
    const double s = Seconds(start);
    std::printf("read pass %d: %llu points, %.3f s, %.2f GB/s\n", pass, static_cast<unsigned long long>(points), s,
                bytes / s / 1e9);
  }

  std::string error;
  // The GL context is made only after the write and read timings, so it does not enter them.
  auto gl = gl_test_support::OffscreenGl::Create(1024, 768, &error);
  if (!gl) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 1;
  }
  NbmFiles files;
  auto* cloud = new NbmPointCloud();
  const std::wstring wide(full.begin(), full.end());
  if (!cloud->Open(wide.c_str())) return 1;
  files.CreatePointCloud(cloud);
  NbvDrawMethodManager manager;
  auto* getter = new Getter();
  // half is sqrt(count) / 2, about 1581 for 10 M points, so the view spans the square's side of
  // about 3162.
  getter->half = std::sqrt(static_cast<double>(drawPoints)) / 2;
  manager.SetViewInfoGetter(getter, true);
  const int view = manager.RegisterNewViewID(false, false);
  for (int frame = 0; frame < 2; ++frame) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    start = Clock::now();
    manager.Draw(view, files, 3);
    // glFinish waits until the GL work is done, so the frame time includes the drawing itself, not
    // just its submission.
    glFinish();
    std::printf("frame %d: %llu points drawn in %.2f s on %s\n", frame,
                static_cast<unsigned long long>(manager.GetViewStatus(view).m_iDrawnPoints), Seconds(start),
                gl->Renderer().c_str());
  }
  files.ClearAll();
  std::filesystem::remove(full);

  start = Clock::now();
  if (!WriteCloud(plain, streamPoints, 0)) return 1;
  std::printf("write %llu points, positions only: %.2f s\n", static_cast<unsigned long long>(streamPoints),
              Seconds(start));
  // The peak before opening the 100 M-point cloud is taken, so the rise shown afterwards can be
  // set against it.
  const long before = PeakRssMb();
  auto* big = new NbmPointCloud();
  const std::wstring widePlain(plain.begin(), plain.end());
  if (!big->Open(widePlain.c_str())) return 1;
  files.CreatePointCloud(big);
  double box[6];
  start = Clock::now();
  // Only the box computation is timed; a failure is printed as "failed", not treated as an error.
  const bool boxed = files.GetMMBox(box, true);
  std::printf("stream %llu points (box without noise %s): %.2f s, peak RSS %ld MB before, %ld MB after\n",
              static_cast<unsigned long long>(streamPoints), boxed ? "ok" : "failed", Seconds(start), before,
              PeakRssMb());
  // The clouds are released before their file is removed.
  files.ClearAll();
  std::filesystem::remove(plain);
  return 0;
}
