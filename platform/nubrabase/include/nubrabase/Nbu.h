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
  // the user cancels. path is a 260-character buffer.
  static bool ShowOpenProjectRevisionDialog(wchar_t* path, int& revision, NbmFiles& files, int mode);
};

class NbuProjectFile {
 public:
  static bool ReadViewCondition(const wchar_t* path, NbvViewCondition& condition);
  static bool ReadActiveClipPlanes(const wchar_t* path, NbvClipPlanes& planes);
};

}  // namespace nbbase
