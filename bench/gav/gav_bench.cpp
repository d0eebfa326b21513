// GAV write and read speed on a large model: an n x n grid of planar faces sharing their edges
// and vertices (every face with its own surface, four edge uses with uv curves).
// Reports bytes per second of GAV data and the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "nimbrel/nimbrel.h"

namespace {

// The segment has two control points, each with weight 1, and clamped knots 0, 0, 1, 1, so its
// parameter runs from 0 at a to 1 at b.
NbcHandle Line(const double a[3], const double b[3]) {
  const double points[8] = {a[0], a[1], a[2], 1, b[0], b[1], b[2], 1};
  const double knots[4] = {0, 0, 1, 1};
  NbcHandle h = nullptr;
  nwStNURB(2, 2, points, knots, &h);
  ac_SetNbcType(h, 1);
  return h;
}

// The model is cleared first; for n = 100 the grid has 101 x 101 = 10201 vertices, 2 x 100 x 101 =
// 20200 edges and 10000 faces.
void BuildGrid(int n) {
  dv_clrall();
  dv_Handle body = nullptr, volume = nullptr, shell = nullptr;
  dv_addbdy(1, -1, 1, &body);
  dv_SetBodyName(body, "grid");
  dv_addvol2(body, 0, 1, 1, 1, 1, -1, -1, "grid", &volume);
  dv_addshl(0, 1, 0, &shell);
  // Vertex (i, j) is stored at j * (n + 1) + i, and its id is that index plus 1.
  std::vector<dv_Handle> vertices((n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // z is 0.001 times (7i + 13j) mod 17, between 0 and 0.016: i = 1, j = 1 gives 20 mod 17 = 3,
      // so z = 0.003.
      const double p[3] = {1.0 * i, 1.0 * j, 0.001 * ((i * 7 + j * 13) % 17)};
      dv_addvtx(j * (n + 1) + i + 1, 1, 1, 1, 1, -1, p, &vertices[j * (n + 1) + i]);
    }
  auto vertex = [&](int i, int j) { return vertices[j * (n + 1) + i]; };
  auto make_edge = [&](dv_Handle a, dv_Handle b) {
    double pa[3], pb[3];
    dv_GetVertexGeometry(a, pa);
    dv_GetVertexGeometry(b, pb);
    NbcHandle line = Line(pa, pb);
    dv_Handle curve = nullptr, edge = nullptr;
    dv_crecrv2(2, 1, 1, nullptr, 1, 1, 0, line, &curve);
    nwFreNbs(&line);
    dv_creedg(-1, curve, &edge);
    dv_AttachVertexToEdge(edge, a, b);
    return edge;
  };
  // Horizontal edge (i, j) to (i + 1, j) is stored at j * n + i, and vertical edge (i, j) to (i, j
  // + 1) at i * n + j; each vector holds n(n + 1) edges.
  std::vector<dv_Handle> horizontal((n + 1) * n), vertical((n + 1) * n);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i) horizontal[j * n + i] = make_edge(vertex(i, j), vertex(i + 1, j));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < n; ++j) vertical[i * n + j] = make_edge(vertex(i, j), vertex(i, j + 1));
  const double knots[4] = {0, 0, 1, 1};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double p[16];
      for (int c = 0; c < 4; ++c) {
        // c / 2 steps i and c % 2 steps j, giving the corners (i, j), (i, j + 1), (i + 1, j), (i +
        // 1, j + 1) as a 2 x 2 net; z is set to 0.
        const int ci = i + c / 2, cj = j + c % 2;
        double xyz[3];
        dv_GetVertexGeometry(vertex(ci, cj), xyz);
        p[c * 4] = xyz[0], p[c * 4 + 1] = xyz[1], p[c * 4 + 2] = 0.0, p[c * 4 + 3] = 1.0;
      }
      NbfHandle patch = nullptr;
      nfStNURB(2, 2, 2, 2, p, knots, knots, &patch);
      ac_SetNbfType(patch, 1);
      dv_Handle surface = nullptr, tsur = nullptr, face = nullptr, loop = nullptr;
      dv_cresrf(3, 1, 1, -1, 1, patch, &surface);
      nfFreNbf(&patch);
      dv_cretsr(-1, surface, &tsur);
      dv_addfac3(shell, tsur, j * n + i + 1, 1, 4, 1, 1, 1, nullptr, &face);
      dv_addlop2(face, -1, &loop);
      dv_SetLoopType(loop, 0);
      // The loop runs bottom, right, top, left: the bottom and right edges run in their stored
      // direction, the top and left against it, which closes the cycle (i, j) to (i + 1, j) to (i
      // + 1, j + 1) to (i, j + 1) to (i, j).
      const dv_Handle edges[4] = {horizontal[j * n + i], vertical[(i + 1) * n + j], horizontal[(j + 1) * n + i],
                                  vertical[i * n + j]};
      const int senses[4] = {1, 1, -1, -1};
      for (int k = 0; k < 4; ++k) {
        dv_Handle use = nullptr;
        dv_adduv2(tsur, edges[k], 0, senses[k], -1, 0, -1, 0, nullptr, nullptr, &use);
        dv_atlpuv2(loop, use);
      }
    }
}

// The process id in the name keeps concurrent runs from writing the same file.
std::string TempPath() {
  return (std::filesystem::temp_directory_path() / ("gav-bench-" + std::to_string(::getpid()) + ".gav")).string();
}

// ru_maxrss in kilobytes divided by 1024 gives MB; it is the peak of the whole process, grid
// building included.
void ReportMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_GavWrite(benchmark::State& state) {
  // The grid is built outside the timed loop, so only writing is measured; every iteration
  // rewrites the same file.
  BuildGrid(static_cast<int>(state.range(0)));
  const std::string path = TempPath();
  for (auto _ : state) {
    dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1);
    if (dv_wrtall() != 0) state.SkipWithError("write failed");
    dv_CloseNeutralFiles();
  }
  // Bytes processed are the iterations times the size of the last file written, giving the
  // bytes-per-second rate.
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  ReportMemory(state);
  std::filesystem::remove(path);
}

void BM_GavRead(benchmark::State& state) {
  // The file is written once, untimed, and each iteration reads it back.
  BuildGrid(static_cast<int>(state.range(0)));
  const std::string path = TempPath();
  dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1);
  dv_wrtall();
  dv_CloseNeutralFiles();
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    state.PauseTiming();  // a reader starts from an empty model; freeing the last one is not reading
    dv_clrall();
    state.ResumeTiming();
    dv_stflrd(path.c_str());
    if (dv_rednut() != 0) state.SkipWithError("read failed");
    dv_CloseNeutralFiles();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  ReportMemory(state);
  std::filesystem::remove(path);
}

// 100, 300 and 600 squared faces: the time per byte must stay flat (linear in size).
BENCHMARK(BM_GavWrite)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time makes the rate count wall time, file waits included; arguments 100, 300 and 600 give
// 10000, 90000 and 360000 faces.
BENCHMARK(BM_GavRead)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
