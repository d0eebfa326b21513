// Point visiting, boxes with and without noise, the revision dialog and project readers.
#include "nubrabase/Nbu.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "nubrabase/NbmModel.h"
#include "nubrabase/NbvClipPlanes.h"
#include "nubrabase/ProjectFile.h"
#include "win32/Files.h"
#include "win32/Wide.h"

namespace nbbase {
namespace {

// One responder for the process, created on first use and replaced by
// SetProjectRevisionResponderForHost.
ProjectRevisionResponder& RevisionResponder() {
  static ProjectRevisionResponder responder;
  return responder;
}

std::string Native(const wchar_t* path) { return win32::ToNativePath(win32::WideToUtf8(path).c_str()); }

}  // namespace

// Reads each open cloud block by block and hands its points to the visitor. Unless the visitor's
// visit flag is set, hidden clouds and points on hidden layers are skipped. CheckBlock decides per
// block: negative skips it unread, 0 asks CheckPoint for each point, positive takes every point. A
// failed block read aborts the whole visit with false.
bool VisitClouds(const std::vector<NbmPointCloud*>& clouds, const std::uint8_t* layerVisible, NbuVisitPoints& visitor) {
  const bool all = visitor.GetVisitFlag();
  PocBlock block;
  for (NbmPointCloud* cloud : clouds) {
    if (cloud == nullptr || !cloud->IsOpen() || (!all && !cloud->IsShow())) continue;
    const std::uint32_t a = cloud->GetAttributes();
    for (std::size_t b = 0; b < cloud->Blocks().size(); ++b) {
      float box[2][3];
      std::copy(&cloud->Blocks()[b].box[0][0], &cloud->Blocks()[b].box[0][0] + 6, &box[0][0]);
      const int check = visitor.CheckBlock(cloud, box);
      if (check < 0) continue;
      if (!cloud->ReadBlock(b, block)) return false;
      for (std::size_t i = 0; i < block.size(); ++i) {
        std::uint8_t* value = (a & kPocValue) ? &block.values[i] : nullptr;
        // The layer test needs the value attribute, so a cloud without it has all its points
        // visited; the value byte indexes the layer flags.
        if (!all && layerVisible != nullptr && value != nullptr && layerVisible[*value] == 0) continue;
        float* p = &block.positions[i * 3];
        if (check == 0 && visitor.CheckPoint(cloud, p) < 0) continue;
        // Attributes the cloud lacks arrive as null pointers.
        visitor.VisitPoint(cloud, p, (a & kPocNormal) ? &block.normals[i * 3] : nullptr,
                           (a & kPocRgba) ? &block.rgba[i * 4] : nullptr, value,
                           (a & kPocIntensity) ? &block.intensities[i] : nullptr);
      }
    }
  }
  return true;
}

bool NbuCalcMMBox::GetPocFilesMMB(const std::vector<NbmPointCloud*>& clouds, double box[6], bool withoutNoise) {
  NbbBox result;
  // Without noise removal the box is cheap: the eight corners of each cloud's local box go through
  // its total matrix, e.g. k = 5 (binary 101) takes max x, min y and max z. Clouds with no points
  // are skipped.
  if (!withoutNoise) {
    // Corners of each cloud's box through its total matrix.
    for (NbmPointCloud* c : clouds) {
      if (c == nullptr || !c->IsOpen() || c->GetPointNum() == 0) continue;
      float local[2][3];
      c->GetLocalBox(local);
      const NbbMatrix4 m = c->GetTotalMatrix();
      for (int k = 0; k < 8; ++k) {
        const float p[3] = {local[k & 1][0], local[(k >> 1) & 1][1], local[(k >> 2) & 1][2]};
        double q[3];
        m.TransformPoint(p, q);
        result.Add(q[0], q[1], q[2]);
      }
    }
  } else {
    // Percentiles of a uniform sample of every point placed in mm.
    std::uint64_t total = 0;
    for (NbmPointCloud* c : clouds)
      if (c != nullptr && c->IsOpen()) total += c->GetPointNum();
    if (total == 0) return false;
    // Every stride-th point is sampled, with the stride rounded up so that at most about
    // kMaxSamples are kept, e.g. 2.5 times kMaxSamples points give stride 3. The counter runs on
    // across clouds.
    const std::uint64_t stride = std::max<std::uint64_t>(1, (total + kMaxSamples - 1) / kMaxSamples);
    struct Sampler : NbuVisitPoints {
      std::uint64_t stride = 1, seen = 0;
      std::vector<double> xs, ys, zs;
      bool GetVisitFlag() override { return true; }
      int CheckBlock(NbmPointCloud*, float[2][3]) override { return 1; }
      int CheckPoint(NbmPointCloud*, float[3]) override { return 1; }
      void VisitPoint(NbmPointCloud* cloud, float p[3], float*, std::uint8_t*, std::uint8_t*, std::uint16_t*) override {
        if (seen++ % stride != 0) return;
        double q[3];
        cloud->GetTotalMatrix().TransformPoint(p, q);
        xs.push_back(q[0]), ys.push_back(q[1]), zs.push_back(q[2]);
      }
    } sampler;
    sampler.stride = stride;
    // Visits every cloud given, hidden ones and all layers included.
    if (!VisitClouds(clouds, nullptr, sampler) || sampler.xs.empty()) return false;
    const std::size_t n = sampler.xs.size();
    // On each axis separately, the cut lowest and cut highest samples are dropped: lo is the
    // element at rank cut and hi the one at rank n - 1 - cut, found by nth_element without a full
    // sort.
    const std::size_t cut = static_cast<std::size_t>(std::floor(n * kNoiseFraction));
    double lo[3], hi[3];
    std::vector<double>* axes[3] = {&sampler.xs, &sampler.ys, &sampler.zs};
    for (int k = 0; k < 3; ++k) {
      auto& v = *axes[k];
      std::nth_element(v.begin(), v.begin() + static_cast<long>(cut), v.end());
      lo[k] = v[cut];
      std::nth_element(v.begin(), v.begin() + static_cast<long>(n - 1 - cut), v.end());
      hi[k] = v[n - 1 - cut];
    }
    result.Add(lo[0], lo[1], lo[2]);
    result.Add(hi[0], hi[1], hi[2]);
  }
  if (!result.IsValid()) return false;
  result.Get(box);
  return true;
}

// An empty responder makes every revision dialog return false.
void SetProjectRevisionResponderForHost(ProjectRevisionResponder responder) {
  RevisionResponder() = std::move(responder);
}

bool NbuFunc::ShowOpenProjectRevisionDialog(wchar_t* path, int& revision, NbmFiles& files, int mode) {
  if (path == nullptr) return false;
  std::wstring p = path;
  int r = revision;
  // The result is copied back only if it fits, with its terminator, in 260 wide characters, so the
  // caller's buffer must hold that many. Path and revision are unchanged on failure.
  if (!ShowOpenProjectRevisionDialog(p, r, files, mode) || p.size() >= 260) return false;
  std::wcscpy(path, p.c_str());
  revision = r;
  return true;
}

// Works on copies and commits them only when the responder returns true; files and mode are not
// used.
bool NbuFunc::ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, NbmFiles& /*files*/, int /*mode*/) {
  if (!RevisionResponder()) return false;
  std::wstring p = path;
  int r = revision;
  if (!RevisionResponder()(p, r)) return false;
  path = std::move(p);
  revision = r;
  return true;
}

bool NbuProjectFile::ReadViewCondition(const wchar_t* path, NbvViewCondition& condition) {
  ProjectData project;
  // Errors are discarded; a file without a view condition returns false and leaves condition
  // unchanged.
  if (path == nullptr || !ReadProjectFile(Native(path), project, nullptr) || !project.hasCondition) return false;
  condition = project.condition;
  return true;
}

// Only enabled planes are set. One plane refused by SetPlane fails the whole read, as does having
// no enabled plane, and planes changes only on success.
bool NbuProjectFile::ReadActiveClipPlanes(const wchar_t* path, NbvClipPlanes& planes) {
  ProjectData project;
  if (path == nullptr || !ReadProjectFile(Native(path), project, nullptr)) return false;
  NbvClipPlanes result;
  bool any = false;
  for (const auto& p : project.clipPlanes) {
    if (!p.enabled) continue;
    if (!result.SetPlane(p.index, p.normal, p.d)) return false;
    any = true;
  }
  if (!any) return false;
  planes = result;
  return true;
}

}  // namespace nbbase
