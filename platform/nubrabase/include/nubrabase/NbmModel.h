#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nubrabase/NbbTypes.h"
#include "nubrabase/PocFile.h"

namespace nbbase {

class NbuVisitPoints;

// One point cloud: a ".poc" file read block by block, never held whole.
class NbmPointCloud {
 public:
  NbmPointCloud() = default;
  virtual ~NbmPointCloud();
  NbmPointCloud(const NbmPointCloud&) = delete;
  NbmPointCloud& operator=(const NbmPointCloud&) = delete;

  virtual bool IsOpen() const;
  // Reads the header and the block index; the name becomes the file's stem.
  virtual bool Open(const wchar_t* path);
  void Close();

  const wchar_t* GetPocFilePath() const { return path_.c_str(); }
  bool IsShow() const { return show_; }
  void SetShow(bool show) { show_ = show; }
  const wchar_t* GetName() const { return name_.c_str(); }
  void SetName(const wchar_t* name) { name_ = name ? name : L""; }

  void GetMatrix(double out[16]) const { matrix_.GetElements(out); }
  void SetMatrix(const double in[16]) { matrix_.SetElements(in); }
  const NbbMatrix4& Matrix() const { return matrix_; }
  // Placement in the project times the cloud's own matrix.
  NbbMatrix4 GetTotalMatrix() const { return baseMatrix_ * matrix_; }
  void SetBaseMatrix(const NbbMatrix4& base) { baseMatrix_ = base; }

  std::uint64_t GetPointNum() const { return header_.pointCount; }
  int GetPointCloudType() const { return header_.cloudType; }  // 1 Scan2D, 2 Scan1D, else General
  int GetFileVersion() const { return header_.cloudVersion; }
  std::uint32_t GetAttributes() const { return header_.attributes; }
  // Box of the points in the cloud's own coordinates.
  void GetLocalBox(float box[2][3]) const;
  const std::vector<PocReader::BlockIndex>& Blocks() const { return index_; }
  // Reads one block (an entry of Blocks()); false when the file is damaged.
  bool ReadBlock(std::size_t i, PocBlock& block);
  const std::string& LastError() const { return error_; }
  // Opens another reader on the cloud's file, for reading blocks on another
  // thread (ReadAt with the entries of Blocks()).
  bool OpenReader(PocReader& reader, std::string* error) const;
  // Whether the file at the cloud's path is no longer the one opened
  // (rewritten, replaced or removed): points kept from it are old.
  bool FileChangedSinceOpened() const;
  // Different for every opening of a file in the process: caches of a
  // cloud's points key on it rather than on the object's address.
  std::uint64_t GetSerial() const { return serial_; }
  // Blocks found damaged when read, with the reason: their points are left
  // out. Forgotten when the file is opened again.
  void NoteDamagedBlock(std::size_t block, const std::string& reason);
  const std::map<std::size_t, std::string>& DamagedBlocks() const { return damaged_; }
  // The points that can be drawn: all but those of the damaged blocks found so far.
  std::uint64_t GetReadablePointNum() const;

 private:
  std::wstring path_, name_;
  bool show_ = true;
  NbbMatrix4 matrix_, baseMatrix_;
  PocHeader header_;
  std::vector<PocReader::BlockIndex> index_;
  std::unique_ptr<PocReader> reader_;
  std::string error_;
  std::uint64_t serial_ = 0;
  std::map<std::size_t, std::string> damaged_;
};

// A CAD model of a project: its GAV file and placement.
class NbmRefModel {
 public:
  bool IsShow() const { return show_; }
  void SetShow(bool show) { show_ = show; }
  const wchar_t* GetFlgFilePath() const { return path_.c_str(); }
  void SetFlgFilePath(const wchar_t* path) { path_ = path ? path : L""; }
  void GetTotalMatrix(double out[16]) const { matrix_.GetElements(out); }
  void SetTotalMatrix(const double in[16]) { matrix_.SetElements(in); }

 private:
  bool show_ = true;
  std::wstring path_;
  NbbMatrix4 matrix_;
};

// Triangles to test clouds against.
class NbmTriangleSet {
 public:
  bool SetSize(int triangles, int vertices);
  bool SetPoint(int i, double x, double y, double z);
  bool SetTriangle(int i, int a, int b, int c);
  // Checks every index; false when a triangle names a missing vertex.
  bool Create();
  bool IsCreated() const { return created_; }
  // count points spread over the surface by area (deterministic), xyz each.
  bool GenerateSamplePointsOnSurface(int count, std::vector<double>& xyz) const;
  bool GenerateSamplePointsOnSurface(int count, double* xyz) const;
  void SetMatrix(const double in[16]) { matrix_.SetElements(in); }
  void GetMatrix(double out[16]) const { matrix_.GetElements(out); }
  const NbbMatrix4& Matrix() const { return matrix_; }
  const std::vector<double>& Points() const { return points_; }
  const std::vector<int>& Triangles() const { return triangles_; }

 private:
  std::vector<double> points_;
  std::vector<int> triangles_;
  bool created_ = false;
  NbbMatrix4 matrix_;
};

// The open clouds, the last project and the 256 layers.
class NbmFiles {
 public:
  static constexpr int kLayerCount = 256;
  NbmFiles();
  ~NbmFiles();
  NbmFiles(const NbmFiles&) = delete;
  NbmFiles& operator=(const NbmFiles&) = delete;

  const std::vector<NbmPointCloud*>& GetPointCloudArray() const { return clouds_; }
  std::vector<NbmPointCloud*>& ModifyPointCloudArray() { return clouds_; }
  // A new empty cloud (null) or the one given (owned from now on); its index.
  int CreatePointCloud(NbmPointCloud* cloud);
  bool RemovePointCloud(int index);
  void RemoveAllPointCloud();
  // Clouds, models, project path and layers.
  void ClearAll();

  const wchar_t* GetLastReadProjectFilePath() const { return projectPath_.c_str(); }
  void SetLastReadProjectFilePath(const wchar_t* path) { projectPath_ = path ? path : L""; }
  // A cloud of the last project read that could not be opened: its path and
  // why (the engine's words).
  struct UnopenedCloud {
    std::wstring path;
    std::string reason;
  };
  // Replaces clouds, reference models and layers with those of one revision
  // (-1: the last). A project that cannot be read, or lacks the revision,
  // changes nothing and LastError says why; a cloud that cannot be opened is
  // left out and listed in GetUnopenedClouds.
  bool ReadProject(const wchar_t* path, int revision);
  bool RereadProject();
  const std::vector<UnopenedCloud>& GetUnopenedClouds() const { return unopened_; }
  const std::string& LastError() const { return error_; }
  int GetLastReadRevision() const { return revision_; }
  const std::vector<NbmRefModel*>& GetRefModelArray() const { return refModels_; }

  const wchar_t* GetPointCloudLayerName(int n) const;
  bool SetPointCloudLayerName(int n, const wchar_t* name);
  // Null while every layer is visible.
  const std::uint8_t* GetPointCloudLayerVisibleArray() const;
  bool ChangePointCloudLayerVisible(int n, bool visible);
  const std::uint8_t* GetPointCloudLayerColorHRGBAArray() const { return colorH_.data(); }
  const std::uint8_t* GetPointCloudLayerColorLRGBAArray() const { return colorL_.data(); }
  bool ChangePointCloudLayerColorHRGBA(int n, const std::uint8_t rgba[4]);
  bool ChangePointCloudLayerColorLRGBA(int n, const std::uint8_t rgba[4]);
  bool ClearPointCloudLayerColorH(int n);
  bool ClearPointCloudLayerColorL(int n);

  // Box of the shown clouds in mm: min xyz, max xyz.
  bool GetMMBox(double box[6], bool withoutNoise) const;
  bool Accept(NbuVisitPoints& visitor) const;
  // A depth map of the shown clouds seen from +z (see NbuDepthMap).
  bool GenerateDepthMap();
  const std::vector<float>& DepthMap(int& width, int& height, double box[6]) const;

 private:
  void ResetLayers();
  std::vector<NbmPointCloud*> clouds_;
  std::vector<NbmRefModel*> refModels_;
  std::wstring projectPath_;
  std::vector<UnopenedCloud> unopened_;
  int revision_ = -1;
  std::vector<std::wstring> layerNames_;
  std::vector<std::uint8_t> visible_;
  std::vector<std::uint8_t> colorH_, colorL_;
  std::vector<float> depth_;
  int depthWidth_ = 0, depthHeight_ = 0;
  double depthBox_[6] = {0, 0, 0, 0, 0, 0};
  std::string error_;
};

}  // namespace nbbase
