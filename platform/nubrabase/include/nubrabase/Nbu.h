#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nubrabase/NbbTypes.h"
#include "nubrabase/NbvViewCondition.h"

namespace nbbase {

class NbmFiles;
class NbmPointCloud;
class NbmTriangleSet;
class NbvClipPlanes;
class NbvDrawMethodManager;

// Visitor of the points of shown clouds (NbmFiles::Accept). Positions are in
// the cloud's own coordinates; apply its total matrix for millimetres.
class NbuVisitPoints {
 public:
  virtual ~NbuVisitPoints() = default;
  // True: visit hidden clouds and points of hidden layers too.
  virtual bool GetVisitFlag() { return false; }
  // A block's box: -1 skip it, 1 take all its points, 0 ask CheckPoint.
  virtual int CheckBlock(NbmPointCloud* cloud, float box[2][3]) = 0;
  // 1 visit the point, -1 skip it.
  virtual int CheckPoint(NbmPointCloud* cloud, float point[3]) = 0;
  // Absent attributes come as null.
  virtual void VisitPoint(NbmPointCloud* cloud, float position[3], float* normal, std::uint8_t* rgba,
                          std::uint8_t* value, std::uint16_t* intensity) = 0;
};

// Streams every cloud in order; false when a file is damaged or unreadable.
bool VisitClouds(const std::vector<NbmPointCloud*>& clouds, const std::uint8_t* layerVisible, NbuVisitPoints& visitor);

class NbuCalcMMBox {
 public:
  // Fraction of points cut from each end of each axis for the box without
  // noise, and the most points sampled for it.
  static constexpr double kNoiseFraction = 0.005;
  static constexpr std::size_t kMaxSamples = 2'000'000;
  // Box in mm (min xyz, max xyz) of the non-null clouds with points.
  static bool GetPocFilesMMB(const std::vector<NbmPointCloud*>& clouds, double box[6], bool withoutNoise);
};

// Host's stand-in for the engine's revision dialog: gets the path and revision
// proposed, may change them, answers whether the user confirmed.
using ProjectRevisionResponder = std::function<bool(std::wstring& path, int& revision)>;
void SetProjectRevisionResponderForHost(ProjectRevisionResponder responder);

class NbuFunc {
 public:
  // Asks the host's responder; false (nothing changed) when there is none or
  // the user cancels. path is a 260-character buffer: a longer path chosen
  // is refused as a cancel, so callers take the next form.
  static bool ShowOpenProjectRevisionDialog(wchar_t* path, int& revision, NbmFiles& files, int mode);
  // The same for a path of any length.
  static bool ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, NbmFiles& files, int mode);
};

class NbuProjectFile {
 public:
  static bool ReadViewCondition(const wchar_t* path, NbvViewCondition& condition);
  static bool ReadActiveClipPlanes(const wchar_t* path, NbvClipPlanes& planes);
};

// The cloud point nearest to a rough pick: among the shown points whose screen
// position lies within kPixelRadius pixels of pixel in the view's last drawn
// camera, the one nearest xyz (mm). result in mm.
class NbuFind3DPoint {
 public:
  static constexpr double kPixelRadius = 4.0;
  static bool DoFind(NbmFiles& files, int viewId, NbvDrawMethodManager& manager, const double xyz[3],
                     const double pixel[2], double result[3]);
};

// Shown cloud points whose distance to a triangle set (placed by its matrix,
// mm) lies in [minDistance, maxDistance]. Triangles are binned in a uniform
// grid so each point meets only the triangles near it.
class NbuDetectInclusion {
 public:
  bool Setup(NbmFiles& files, const NbmTriangleSet& triangles, double minDistance, double maxDistance,
             int gridDivisions);
  // Fills xyz (mm, three a point) with at most maxPoints points and count with
  // their number. ratio is kept for the caller (GetRatio); no rule of the
  // detection depends on it. Status 1 complete, 2 stopped at maxPoints, 3 failed.
  bool DoDetect(double ratio, double maxPoints, std::uint64_t& count, std::vector<double>& xyz);
  bool DoDetect(double ratio, double maxPoints, std::uint64_t& count, double* xyz);
  int GetLastStatus() const { return status_; }
  double GetRatio() const { return ratio_; }

 private:
  NbmFiles* files_ = nullptr;
  std::vector<double> triangles_;  // 9 values a triangle, mm
  double minDistance_ = 0, maxDistance_ = 0;
  int divisions_ = 1;
  double ratio_ = 0;
  int status_ = 3;
};

// Shown cloud points that a set of sample points, moved by a matrix, comes
// within a tolerance of.
class NbuDetectCollision {
 public:
  bool Setup(NbmFiles& files, int sampleCount, const double* samples);
  // Status 1 complete, 2 stopped (maxPoints reached, or the first hit with
  // stopAtFirst), 3 failed.
  bool DoDetect(const double matrix[16], double maxPoints, std::uint64_t& count, std::vector<double>& xyz,
                bool stopAtFirst, double tolerance = 1.0);
  bool DoDetect(const double matrix[16], double maxPoints, std::uint64_t& count, double* xyz, bool stopAtFirst,
                double tolerance = 1.0);
  int GetLastStatus() const { return status_; }

 private:
  NbmFiles* files_ = nullptr;
  std::vector<double> samples_;
  int status_ = 3;
};

}  // namespace nbbase
