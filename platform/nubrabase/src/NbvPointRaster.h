#pragma once
// Points rasterised on the CPU by several threads into a copy of the GL
// viewport's colour and depth, written back at the end of the frame. A point
// covers the square GL gives an unsmoothed point of its size, and is
// depth-tested (GL's depth function and write masks) against what was there
// and what was sent before it: the picture is the one GL draws, in the order
// the points are sent, whatever the number of threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "NbvPointMemory.h"

namespace nbbase {

// How the points of one cloud reach the screen.
struct NbvPointTransform {
  // Subtracted from each position before clip and eye take it, in double:
  // a point keeps the precision it is stored with, near the centre of a
  // cloud that reaches far as well as far from the origin.
  double origin[3] = {0, 0, 0};
  double clip[16] = {};  // local less origin to clip coordinates, column-major as GL
  double eye[16] = {};   // local less origin to eye coordinates (the depth for adaptive sizes)
  float pointSize = 1;
  // GL's distance attenuation: the size over eye depth d is
  // pointSize / sqrt(a + b d + c d^2), within [sizeMin, sizeMax].
  bool attenuated = false;
  float attenuation[3] = {1, 0, 0};
  float sizeMin = 1, sizeMax = 255;
  // Clip planes in local coordinates (the stored positions, origin not
  // subtracted): a point is kept where each is >= 0 (NbvPlaneValue).
  int planeCount = 0;
  double planes[6][4] = {};
  bool alphaTest = false;  // points of alpha 0 are dropped
};

// A plane's value at a stored position, the one expression every clip test
// of points and of their blocks' boxes evaluates. Rounded arithmetic is
// monotonic in each coordinate, so over a box it is largest at a corner: a
// box whose corners are all cut holds no point that is kept.
inline double NbvPlaneValue(const double q[4], const float p[3]) {
  return q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3];
}
// True when every plane keeps the position.
inline bool NbvPlanesKeep(const NbvPointTransform& t, const float p[3]) {
  for (int k = 0; k < t.planeCount; ++k)
    if (!(NbvPlaneValue(t.planes[k], p) >= 0)) return false;
  return true;
}
// False when some plane cuts away every position of the box (min, max).
bool NbvPlanesMayKeepBox(const NbvPointTransform& t, const float box[2][3]);

// Points to draw: positions (three floats) and RGBA bytes.
struct NbvPointSpan {
  const float* positions = nullptr;
  const std::uint8_t* colours = nullptr;
  std::uint32_t count = 0;
};

class NbvPointRaster {
 public:
  NbvPointRaster();
  ~NbvPointRaster();
  NbvPointRaster(const NbvPointRaster&) = delete;
  NbvPointRaster& operator=(const NbvPointRaster&) = delete;

  // Starts a frame on (0, 0, width, height) of the current GL framebuffer:
  // its colour and depth, with the depth function and write masks in force,
  // are read before the first points are drawn.
  void Begin(int width, int height);
  // Draws the spans in order.
  void Draw(const NbvPointTransform& transform, const std::vector<NbvPointSpan>& spans);
  // Writes colour and depth back when a point was drawn.
  void End();

 private:
  struct Fragment {
    std::uint16_t x0, x1, y0, y1;
    std::uint32_t depth;
    std::uint32_t colour;
  };
  void Project(const NbvPointTransform& t, const std::vector<NbvPointSpan>& spans, std::size_t unit);
  // Room for count fragments of a unit: in the arena while it lasts, else
  // in the unit's own overflow array.
  Fragment* Room(std::size_t unit, std::size_t count);
  void Read();
  void WarmUp();
  void Fill(std::size_t stripe);
  void Run(const std::function<void()>& task);
  void StartWorkers();
  void Work(int index);

  int width_ = 0, height_ = 0;
  // A pixel each, kept from frame to frame while the viewport keeps its
  // size (a view's arrays are fresh pages only in its first frame).
  std::size_t pixels_ = 0;
  NbvPointArray<std::uint32_t> depth_;   // 24-bit depths
  NbvPointArray<std::uint32_t> colour_;  // RGBA bytes
  NbvPointArray<float> depthOut_;        // the depths as GL takes them back
  bool drawn_ = false, read_ = false;
  bool warmed_ = false;  // the driver's pixel paths used once in this context
  int depthFunc_ = 0;
  bool depthWrite_ = true;
  std::uint32_t colourMask_ = 0xffffffffu;
  // The fragments of each unit of points, sorted by stripe of rows: unit u's
  // fragments of stripe s are unitFragments_[u][offsets_[u * (stripes_ + 1)
  // + s] ...]. They lie in one arena of huge pages sized by the points of the
  // call (a point of up to 8 pixels makes one or two fragments; the arena
  // grows to what the last call needed), so that the first frame writes
  // them where later frames do, with no array grown nor page faulted one by
  // one.
  Fragment* arena_ = nullptr;
  std::size_t arenaCapacity_ = 0, arenaNeeded_ = 0;
  std::atomic<std::size_t> arenaUsed_{0};
  std::vector<Fragment*> unitFragments_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::vector<Fragment>> overflow_;  // per unit, used when the arena is full
  std::size_t units_ = 0, stripes_ = 0;
  // Each thread's scratch for one unit's fragments in projection order and
  // their stripes: as many as a unit's points can make at the call's
  // largest point size, reserved with the arena (not grown point by point).
  NbvPointArray<Fragment> scratch_;
  NbvPointArray<std::uint32_t> scratchStripes_;
  std::size_t scratchPerThread_ = 0, scratchThreads_ = 0;

  // Workers take units of a task until none is left; the caller works too.
  std::vector<std::thread> workers_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void()>* task_ = nullptr;
  std::uint64_t generation_ = 0;
  bool open_ = false, stop_ = false;
  int busy_ = 0;
  int helpers_ = 0;  // workers asked to help, the first ones
};

}  // namespace nbbase
