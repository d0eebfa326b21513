// Points on the CPU in two passes a batch: units of points are projected in
// parallel into fragments binned by stripe of rows, then the stripes are
// filled in parallel, each taking the units' fragments in order.
#define GL_GLEXT_PROTOTYPES 1
#include "NbvPointRaster.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "NbvPointMemory.h"
#include "nubrabase/NbvDrawMethodManager.h"

namespace nbbase {
namespace {

constexpr std::size_t kUnitPoints = 4096;
// The index of the thread among the raster's: 0 the caller's, i + 1 worker i.
thread_local std::size_t t_threadIndex = 0;
constexpr int kStripeRows = 8;
constexpr double kDepthScale = 16777215.0;  // 24-bit depth

bool Passes(int func, std::uint32_t incoming, std::uint32_t stored) {
  switch (func) {
    case GL_NEVER: return false;
    case GL_LESS: return incoming < stored;
    case GL_EQUAL: return incoming == stored;
    case GL_GREATER: return incoming > stored;
    case GL_NOTEQUAL: return incoming != stored;
    case GL_GEQUAL: return incoming >= stored;
    case GL_ALWAYS: return true;
    default: return incoming <= stored;
  }
}

// GL rounds an unsmoothed point's size to whole pixels, halves down.
int PointWidth(float size) {
  if (!(size > 1.5f)) return 1;
  return static_cast<int>(std::min(255.0f, std::ceil(size - 0.5f)));
}

// The first pixel a point of the width covers along an axis, from its window
// coordinate (at least 0), snapped to 1/256 pixel as the rasteriser does.
inline int FirstPixel(float at, int width) {
  const int fixed = static_cast<int>(at * 256.0f + 0.5f);
  return ((width & 1) != 0 ? fixed >> 8 : (fixed + 128) >> 8) - width / 2;
}

}  // namespace

bool NbvPlanesMayKeepBox(const NbvPointTransform& t, const float box[2][3]) {
  for (int k = 0; k < t.planeCount; ++k) {
    bool any = false;
    for (int c = 0; c < 8 && !any; ++c) {
      const float corner[3] = {box[c & 1][0], box[(c >> 1) & 1][1], box[(c >> 2) & 1][2]};
      any = NbvPlaneValue(t.planes[k], corner) >= 0;
    }
    if (!any) return false;
  }
  return true;
}

NbvPointRaster::NbvPointRaster() = default;

NbvPointRaster::~NbvPointRaster() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& w : workers_) w.join();
  ReleasePointMemory(arena_);
}

void NbvPointRaster::Begin(int width, int height) {
  width_ = std::max(0, width), height_ = std::max(0, height);
  drawn_ = false, read_ = false;
  if (!warmed_ && width_ > 0 && height_ > 0) WarmUp();
}

// The driver makes its programs for reading and drawing pixels on their
// first use in a context (tens of ms): the first frame drawn, with or
// without points (a view opened before any cloud), reads the viewport and
// writes it back unchanged, so that the first frame with points does not pay
// for them.
//
// The whole viewport is read and written back, as a frame with points does:
// the driver's write-back then has the memory it copies the bands into, and
// the view's own arrays their pages, before the first frame with points.
void NbvPointRaster::WarmUp() {
  warmed_ = true;
  Read();
  for (std::size_t i = 0; i < pixels_; ++i) depthOut_[i] = static_cast<float>(depth_[i] / kDepthScale);
  NbvWritePixels(width_, height_, reinterpret_cast<const std::uint8_t*>(colour_.get()), depthOut_.get());
  read_ = false;  // the frame's own reading comes with its first points
}

// The viewport is read when the first points come: a frame without points
// costs nothing.
void NbvPointRaster::Read() {
  read_ = true;
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (pixels != pixels_) {
    // Left uninitialised: GL reads the viewport over them.
    depth_.reset(), colour_.reset(), depthOut_.reset();
    pixels_ = 0;
    depth_.reset(static_cast<std::uint32_t*>(AllocatePointMemory(pixels * sizeof(std::uint32_t))));
    colour_.reset(static_cast<std::uint32_t*>(AllocatePointMemory(pixels * sizeof(std::uint32_t))));
    depthOut_.reset(static_cast<float*>(AllocatePointMemory(pixels * sizeof(float))));
    if (depth_ == nullptr || colour_ == nullptr || depthOut_ == nullptr) throw std::bad_alloc();
    pixels_ = pixels;
  }
  GLint func = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  depthFunc_ = func;
  GLboolean depthMask = GL_TRUE, colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  depthWrite_ = depthMask == GL_TRUE;
  colourMask_ = 0;
  for (int k = 0; k < 4; ++k)
    if (colourMask[k] == GL_TRUE) colourMask_ |= 0xffu << (8 * k);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, colour_.get());
  // The stored depth in the top 24 bits.
  glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth_.get());
  glPopClientAttrib();
  for (std::size_t i = 0; i < pixels; ++i) depth_[i] >>= 8;
  stripes_ = static_cast<std::size_t>((height_ + kStripeRows - 1) / kStripeRows);
}

void NbvWritePixels(int width, int height, const std::uint8_t* rgba, const float* depth) {
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (GLenum cap : {GL_ALPHA_TEST, GL_BLEND, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_FOG, GL_TEXTURE_1D, GL_TEXTURE_2D,
                     GL_TEXTURE_3D, GL_LIGHTING, GL_DITHER, GL_COLOR_LOGIC_OP})
    glDisable(cap);
  // In bands of at most 64 KB: the driver copies each into memory of its
  // own, which for a whole viewport is fresh pages (a fault each) in the
  // first frame of a process, for a band memory the last band let go.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const int rows = static_cast<int>(std::clamp<std::size_t>(std::size_t{65536} / std::max<std::size_t>(row, 1), 1,
                                                            static_cast<std::size_t>(std::max(height, 1))));
  auto bands = [&](GLenum format, GLenum type, const std::uint8_t* pixels) {
    for (int y = 0; y < height; y += rows) {
      glWindowPos2i(0, y);
      glDrawPixels(width, std::min(rows, height - y), format, type, pixels + static_cast<std::size_t>(y) * row);
    }
  };
  // Depth is written only with the test on.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  bands(GL_DEPTH_COMPONENT, GL_FLOAT, reinterpret_cast<const std::uint8_t*>(depth));
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  bands(GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopClientAttrib();
  glPopAttrib();
}

void NbvPointRaster::End() {
  if (!drawn_ || width_ == 0 || height_ == 0) return;
  // Kept from frame to frame: a fresh array of the viewport's size a frame
  // is pages faulted in every frame.
  for (std::size_t i = 0; i < pixels_; ++i) depthOut_[i] = static_cast<float>(depth_[i] / kDepthScale);
  NbvWritePixels(width_, height_, reinterpret_cast<const std::uint8_t*>(colour_.get()), depthOut_.get());
  drawn_ = false;
}

void NbvPointRaster::Draw(const NbvPointTransform& t, const std::vector<NbvPointSpan>& spans) {
  if (width_ == 0 || height_ == 0) return;
  std::uint64_t points = 0;
  for (const NbvPointSpan& s : spans) points += s.count;
  if (points == 0) return;
  if (!read_) Read();
  units_ = static_cast<std::size_t>((points + kUnitPoints - 1) / kUnitPoints);
  // One fragment a point and an eighth more, or what the last call needed.
  const std::size_t wanted = std::max<std::size_t>(static_cast<std::size_t>(points + points / 8), arenaNeeded_);
  if (arenaCapacity_ < wanted) {
    ReleasePointMemory(arena_);
    arenaCapacity_ = wanted + wanted / 4;
    arena_ = static_cast<Fragment*>(AllocatePointMemory(arenaCapacity_ * sizeof(Fragment)));
    if (arena_ == nullptr) arenaCapacity_ = 0;
    for (std::vector<Fragment>& own : overflow_) std::vector<Fragment>().swap(own);
  }
  arenaUsed_ = 0;
  // A point of w pixels spans at most (w + 6) / 8 + 1 stripes of 8 rows.
  const float largest = t.attenuated ? std::max(t.sizeMax, t.pointSize) : t.pointSize;
  const std::size_t perPoint = static_cast<std::size_t>((PointWidth(largest) + kStripeRows - 2) / kStripeRows + 1);
  StartWorkers();
  const std::size_t threads = workers_.size() + 1;
  if (scratchPerThread_ < kUnitPoints * perPoint || scratchThreads_ < threads) {
    scratch_.reset(), scratchStripes_.reset();
    scratchPerThread_ = 0, scratchThreads_ = 0;
    const std::size_t each = kUnitPoints * perPoint;
    scratch_.reset(static_cast<Fragment*>(AllocatePointMemory(each * threads * sizeof(Fragment))));
    scratchStripes_.reset(static_cast<std::uint32_t*>(AllocatePointMemory(each * threads * sizeof(std::uint32_t))));
    if (scratch_ == nullptr || scratchStripes_ == nullptr) throw std::bad_alloc();
    scratchPerThread_ = each, scratchThreads_ = threads;
  }
  if (unitFragments_.size() < units_) unitFragments_.resize(units_), overflow_.resize(units_);
  offsets_.resize(units_ * (stripes_ + 1));
  std::atomic<std::size_t> nextUnit{0}, nextStripe{0};
  Run([&] {
    for (std::size_t u = nextUnit++; u < units_; u = nextUnit++) {
      Project(t, spans, u);
    }
  });
  arenaNeeded_ = arenaUsed_;
  Run([&] {
    for (std::size_t s = nextStripe++; s < stripes_; s = nextStripe++) Fill(s);
  });
  drawn_ = true;
}

NbvPointRaster::Fragment* NbvPointRaster::Room(std::size_t unit, std::size_t count) {
  const std::size_t at = arenaUsed_.fetch_add(count);
  if (at + count <= arenaCapacity_) return arena_ + at;
  std::vector<Fragment>& own = overflow_[unit];
  own.resize(count);
  return own.data();
}

void NbvPointRaster::Project(const NbvPointTransform& t, const std::vector<NbvPointSpan>& spans, std::size_t unit) {
  // The unit's fragments in projection order with their stripes, in the
  // thread's scratch, then copied into their room stripe after stripe, each
  // stripe keeping that order.
  thread_local std::vector<std::uint32_t> threadCursor;
  // Looked up once: each use of a thread's own variable in a shared library
  // is a call.
  const std::size_t thread = t_threadIndex;
  Fragment* fragments = scratch_.get() + thread * scratchPerThread_;
  std::uint32_t* stripeOf = scratchStripes_.get() + thread * scratchPerThread_;
  std::size_t made = 0;
  std::vector<std::uint32_t>& cursor = threadCursor;
  cursor.assign(stripes_ + 1, 0);
  // In double up to the window: a position's offset from the origin and its
  // clip coordinates keep the stored precision, where single precision
  // snapped points by a far point's share of the cloud's size.
  double m[16], e[4];
  std::copy(t.clip, t.clip + 16, m);
  for (int k = 0; k < 4; ++k) e[k] = t.eye[2 + 4 * k];
  const double o[3] = {t.origin[0], t.origin[1], t.origin[2]};
  const double halfWidth = width_ * 0.5, halfHeight = height_ * 0.5;
  const int fixedWidth = PointWidth(t.pointSize);
  // The unit's points over the spans.
  std::uint64_t begin = static_cast<std::uint64_t>(unit) * kUnitPoints, end = begin + kUnitPoints, at = 0;
  for (const NbvPointSpan& span : spans) {
    const std::uint64_t spanEnd = at + span.count;
    if (spanEnd <= begin) {
      at = spanEnd;
      continue;
    }
    if (at >= end) break;
    const std::uint64_t from = std::max(begin, at) - at, to = std::min(end, spanEnd) - at;
    at = spanEnd;
    for (std::uint64_t i = from; i < to; ++i) {
      std::uint32_t colour;
      std::memcpy(&colour, span.colours + i * 4, 4);
      if (t.alphaTest && (colour >> 24) == 0) continue;
      const float* p = span.positions + i * 3;
      const double x = p[0] - o[0], y = p[1] - o[1], z = p[2] - o[2];
      const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
      const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
      const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
      const double cz = m[2] * x + m[6] * y + m[10] * z + m[14];
      // Points are culled by their centre against the view volume.
      if (!(cw > 0) || !(cx >= -cw && cx <= cw && cy >= -cw && cy <= cw && cz >= -cw && cz <= cw)) continue;
      if (!NbvPlanesKeep(t, p)) continue;
      const double inverse = 1.0 / cw;
      const auto xw = static_cast<float>((cx * inverse + 1) * halfWidth);
      const auto yw = static_cast<float>((cy * inverse + 1) * halfHeight);
      const auto zw = static_cast<float>(cz * inverse * 0.5 + 0.5);
      int size = fixedWidth;
      if (t.attenuated) {
        const auto d = static_cast<float>(std::fabs(e[0] * x + e[1] * y + e[2] * z + e[3]));
        const float f = t.attenuation[0] + t.attenuation[1] * d + t.attenuation[2] * d * d;
        const float derived = f > 0 ? t.pointSize / std::sqrt(f) : t.sizeMax;
        size = PointWidth(std::clamp(derived, t.sizeMin, t.sizeMax));
      }
      const int left = FirstPixel(xw, size), bottom = FirstPixel(yw, size);
      const int x0 = std::max(0, left), x1 = std::min(width_ - 1, left + size - 1);
      const int y0 = std::max(0, bottom), y1 = std::min(height_ - 1, bottom + size - 1);
      if (x0 > x1 || y0 > y1) continue;
      const auto depth =
          static_cast<std::uint32_t>(static_cast<double>(std::clamp(zw, 0.0f, 1.0f)) * kDepthScale + 0.5);
      const Fragment f{static_cast<std::uint16_t>(x0),
                       static_cast<std::uint16_t>(x1),
                       static_cast<std::uint16_t>(y0),
                       static_cast<std::uint16_t>(y1),
                       depth,
                       colour};
      for (int s = y0 / kStripeRows; s <= y1 / kStripeRows; ++s) {
        fragments[made] = f;
        stripeOf[made++] = static_cast<std::uint32_t>(s);
        ++cursor[static_cast<std::size_t>(s)];
      }
    }
  }
  std::uint32_t* offsets = &offsets_[unit * (stripes_ + 1)];
  std::uint32_t sum = 0;
  for (std::size_t s = 0; s < stripes_; ++s) {
    offsets[s] = sum;
    sum += cursor[s];
    cursor[s] = offsets[s];
  }
  offsets[stripes_] = sum;
  Fragment* out = Room(unit, sum);
  unitFragments_[unit] = out;
  for (std::size_t i = 0; i < made; ++i) out[cursor[stripeOf[i]]++] = fragments[i];
}

void NbvPointRaster::Fill(std::size_t stripe) {
  const int top = static_cast<int>(stripe) * kStripeRows, bottom = std::min(height_, top + kStripeRows) - 1;
  const bool lessOrEqual = depthFunc_ == GL_LEQUAL, plain = colourMask_ == 0xffffffffu && depthWrite_;
  for (std::size_t u = 0; u < units_; ++u) {
    const std::uint32_t* offsets = &offsets_[u * (stripes_ + 1)];
    const Fragment* fragments = unitFragments_[u];
    for (std::uint32_t k = offsets[stripe]; k < offsets[stripe + 1]; ++k) {
      const Fragment& f = fragments[k];
      const int y0 = std::max<int>(f.y0, top), y1 = std::min<int>(f.y1, bottom);
      for (int y = y0; y <= y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        for (int x = f.x0; x <= f.x1; ++x) {
          const std::size_t i = row + static_cast<std::size_t>(x);
          if (lessOrEqual ? f.depth > depth_[i] : !Passes(depthFunc_, f.depth, depth_[i])) continue;
          if (plain) {
            depth_[i] = f.depth, colour_[i] = f.colour;
            continue;
          }
          if (depthWrite_) depth_[i] = f.depth;
          colour_[i] = (f.colour & colourMask_) | (colour_[i] & ~colourMask_);
        }
      }
    }
  }
}

void NbvPointRaster::StartWorkers() {
  if (!workers_.empty()) return;
  const unsigned count = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  for (unsigned i = 1; i < count; ++i) workers_.emplace_back([this, i] { Work(static_cast<int>(i - 1)); });
  helpers_ = static_cast<int>(workers_.size());
}

void NbvPointRaster::Run(const std::function<void()>& task) {
  StartWorkers();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    task_ = &task;
    ++generation_;
    open_ = true;
  }
  if (helpers_ > 0) wake_.notify_all();
  const auto start = std::chrono::steady_clock::now();
  task();
  const auto own = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> hold(lock_);
  open_ = false;  // a worker waking later skips this task
  done_.wait(hold, [this] { return busy_ == 0; });
  task_ = nullptr;
  // On a machine busier than its cores, a helper taken off its core holding
  // a share of the work keeps everyone waiting: fewer helpers while waiting
  // costs more than working, more again while it costs little.
  const auto waited = std::chrono::steady_clock::now() - own, worked = own - start;
  if (waited > worked / 2 + std::chrono::microseconds(200))
    helpers_ = std::max(0, helpers_ - 1);
  else if (waited < worked / 8)
    helpers_ = std::min(static_cast<int>(workers_.size()), helpers_ + 1);
}

void NbvPointRaster::Work(int index) {
  t_threadIndex = static_cast<std::size_t>(index) + 1;
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] { return stop_ || (open_ && generation_ != seen && index < helpers_); });
    if (stop_) return;
    seen = generation_;
    ++busy_;
    const std::function<void()>* task = task_;
    hold.unlock();
    (*task)();
    hold.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

}  // namespace nbbase
