// Usage: nubra4rhino_bench <scratch folder> [points...] (default 10000000 30000000)
// For each size: writes a cloud (RGBA and intensity, a gently waving
// surface), opens it in the plug-in inside the headless host, and draws the
// Top view at 800 x 600 (after a frame without points has made the GL
// context): the opening, the first frame (the cloud read into memory),
// three later frames, a frame at density 0.3, and a frame the host asks to
// stop 100 ms after it began. The cloud is removed at the end. Each frame
// shows the CPU time of the process and its page faults beside its wall
// time, and the load
// average is printed first and last: other work on the machine shows.
#include <dlfcn.h>
#include <sys/resource.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/NubraBaseEnv.h"
#include "nubrabase/PocFile.h"
#include "rhino_sdk/Host.h"
#include "win32/Shell.h"
#include "win32/Wide.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// CPU time of the whole process (every thread), in seconds: on a loaded
// machine the wall time says more about the load than about the code.
long PageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool WriteCloud(const std::string& path, std::uint64_t count) {
  nbbase::PocWriter writer;
  if (!writer.Open(path, 0, 1, nbbase::kPocRgba | nbbase::kPocIntensity, 65536, nullptr)) return false;
  const auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(count))) + 1;
  for (std::uint64_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i % side), y = static_cast<float>(i / side);
    const float p[3] = {x, y, static_cast<float>(20 * std::sin(x / 300) * std::cos(y / 400))};
    const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255};
    if (!writer.Add(p, nullptr, rgba, 0, static_cast<std::uint16_t>(i))) return false;
  }
  return writer.Finish(nullptr);
}

template <class T>
T* Symbol(const char* name) {
  void* handle = ::dlopen(NUBRA4RHINO_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  void* address = ::dlsym(handle, name);
  ::dlclose(handle);
  return reinterpret_cast<T*>(address);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch folder> [points...]\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  std::vector<std::uint64_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10'000'000, 30'000'000};

  // The plug-in loads with a work folder and answers to no dialog.
  fs::create_directories(folder / "work");
  nbbase::SetUserConfigRootForHost(win32::Utf8ToWide((folder / "config").string().c_str()));
  nbbase::NubraBaseEnv::SetCompanyName(L"KORAVEL");
  nbbase::NubraBaseEnv::SetApplicationName(L"Nubra4Rhino");
  nbbase::NubraBaseEnv::SetApplicationConfigFileName(L"Nubra4Rhino.ini");
  nbbase::NubraBaseEnv::WriteUserConfig(L"File", L"Work",
                                        win32::Utf8ToWide((folder / "work").string().c_str()).c_str());
  win32::SetMessageBoxResponder([](const win32::MessageBoxRequest&) { return win32::IDOK; });
  rhino_host::Host& host = rhino_host::Host::Get();
  std::string error;
  if (!host.LoadPlugIn(NUBRA4RHINO_PLUGIN, &error)) {
    std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
    return 1;
  }
  Nubra4RhinoData* data = Symbol<Nubra4RhinoData*()>("_Z7GetDatav")();
  Nubra4RhinoDraw* drawer = Symbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
  auto* view_id = Symbol<int(Nubra4RhinoDraw*, CRhinoView*)>("_ZN15Nubra4RhinoDraw9GetViewIdEP10CRhinoView");

  double load[3] = {};
  if (::getloadavg(load, 3) == 3) std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
  int status = 0;
  for (const std::uint64_t points : sizes) {
    const std::string path = (folder / ("bench-" + std::to_string(points) + ".poc")).string();
    auto start = Clock::now();
    if (!WriteCloud(path, points)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      status = 1;
      break;
    }
    std::printf("%llu points: written in %.1f s\n", static_cast<unsigned long long>(points), Seconds(start));
    host.NewDocument(ON::LengthUnitSystem::Millimeters, 800, 600);
    CRhinoView* view = host.FindView(L"Top");
    host.SetActiveView(view);
    // The GL context and its shaders are made by a frame without points.
    view->Invalidate(true);
    host.DrawView(*view, nullptr, &error);
    auto* cloud = new nbbase::NbmPointCloud();
    // Opening reserves the arrays the first frame fills (their pages faulted in).
    start = Clock::now();
    const double open_cpu = CpuSeconds();
    if (!cloud->Open(win32::Utf8ToWide(path.c_str()).c_str())) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      status = 1;
      break;
    }
    std::printf("  opened in %.3f s (CPU %.3f s)\n", Seconds(start), CpuSeconds() - open_cpu);
    data->m_files.CreatePointCloud(cloud);
    host.ZoomExtents(*view);
    const int id = view_id(drawer, view);
    nbbase::NbvDrawMethodManager& manager = drawer->m_manager;

    // Each frame's span on the monotonic clock follows its figures, to cut a
    // profile to it (perf record -k CLOCK_MONOTONIC, perf report --time FROM,TO).
    auto frame = [&](const char* label) {
      view->Invalidate(true);
      timespec from{}, to{};
      ::clock_gettime(CLOCK_MONOTONIC, &from);
      const auto begin = Clock::now();
      const double cpu = CpuSeconds();
      const long faults = PageFaults();
      if (!host.DrawView(*view, nullptr, &error)) std::fprintf(stderr, "draw failed: %s\n", error.c_str());
      const double s = Seconds(begin);
      ::clock_gettime(CLOCK_MONOTONIC, &to);
      const auto drawn = manager.GetViewStatus(id).m_iDrawnPoints;
      std::printf(
          "  %-22s %10llu points in %6.3f s: %6.1f M points/s (CPU %6.3f s, %ld page faults) at %ld.%06ld,%ld.%06ld\n",
          label, static_cast<unsigned long long>(drawn), s, drawn / s / 1e6, CpuSeconds() - cpu, PageFaults() - faults,
          static_cast<long>(from.tv_sec), from.tv_nsec / 1000, static_cast<long>(to.tv_sec), to.tv_nsec / 1000);
      return s;
    };
    const double first = frame("first frame");
    double later = 0;
    for (int i = 0; i < 3; ++i) later += frame("later frame") / 3;
    std::printf("  first frame / later frames: %.2f\n", first / later);
    manager.SetMinDrawPixelReciprocal(id, 0.3);
    frame("density 0.3");
    manager.SetMinDrawPixelReciprocal(id, 1.0);
    // The host asks the frame to stop 100 ms after it began (a later frame:
    // the first after an invalidation is never stopped).
    Clock::time_point began;
    host.SetInterruptDrawing([&began] { return Seconds(began) > 0.1; });
    began = Clock::now();
    const double stopped = frame("asked to stop at 0.1 s");
    std::printf("  stopped %.0f ms after the request\n", (stopped - 0.1) * 1000);
    host.SetInterruptDrawing(nullptr);

    host.CloseDocument();
    data->m_files.ClearAll();
    fs::remove(path);
  }
  host.UnloadPlugIn();
  if (::getloadavg(load, 3) == 3) std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
  return status;
}
