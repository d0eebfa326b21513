// Clouds, reference models, triangle sets and the set of open files.
#include "nubrabase/NbmModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "NbvCloudBuffers.h"
#include "NbvPointMemory.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/ProjectFile.h"
#include "win32/Files.h"
#include "win32/Wide.h"

namespace nbbase {
namespace {

// Converts a wide path to UTF-8 and then to the native path form used by the file readers.
std::string Native(const std::wstring& path) { return win32::ToNativePath(win32::WideToUtf8(path).c_str()); }

// Layer numbers run from 0 to kLayerCount - 1.
bool ValidLayer(int n) { return n >= 0 && n < NbmFiles::kLayerCount; }

}  // namespace

NbmPointCloud::~NbmPointCloud() = default;

bool NbmPointCloud::IsOpen() const { return reader_ != nullptr; }

// Closes any open file first, so a failed open leaves the cloud closed with the reader's message
// in error_. Path, header, index and reader are stored only after both the header and the block
// index have been read.
bool NbmPointCloud::Open(const wchar_t* path) {
  Close();
  if (path == nullptr) return false;
  auto reader = std::make_unique<PocReader>();
  std::vector<PocReader::BlockIndex> index;
  if (!reader->Open(Native(path), &error_) || !reader->ReadIndex(index, &error_)) return false;
  path_ = path;
  const std::wstring p(path);
  const auto slash = p.find_last_of(L"\\/");
  // The default name is the file name without its last extension, e.g. C:\data\scan.v2.poc gives
  // scan.v2. A name that starts with its only dot, such as .poc, is kept whole, and a name set
  // before Open is not replaced.
  std::wstring stem = slash == std::wstring::npos ? p : p.substr(slash + 1);
  const auto dot = stem.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) stem.resize(dot);
  if (name_.empty()) name_ = stem;
  header_ = reader->header();
  index_ = std::move(index);
  reader_ = std::move(reader);
  // A process-wide counter, atomic so concurrent openings still get distinct serials; each
  // successful Open, even of the same file, gets a new serial.
  static std::atomic<std::uint64_t> openings{0};
  serial_ = ++openings;
  // The first frame fills arrays of every point, read block by block by
  // several threads: their pages come now.
  const std::uint64_t largest = std::min<std::uint64_t>(header_.pointCount, header_.blockCapacity);
  // The largest block holds at most blockCapacity points and never more than the whole cloud, e.g.
  // 1000 points with a capacity of 65536 give 1000.
  ReservePointMemory(header_.pointCount, largest * PocPointBytes(header_.attributes), NbvReaderCount(index_.size()));
  return true;
}

// Keeps path_, name_ and serial_; only the reader, block index, damaged-block notes and header are
// dropped.
void NbmPointCloud::Close() {
  reader_.reset();
  index_.clear();
  damaged_.clear();
  header_ = PocHeader{};
}

// Block numbers outside the index are ignored; the notes last until Close or the next Open.
void NbmPointCloud::NoteDamagedBlock(std::size_t block, const std::string& reason) {
  if (block < index_.size()) damaged_.emplace(block, reason);
}

// Subtracts the point counts of the noted damaged blocks and stops at zero, e.g. 10000 points with
// damaged blocks of 4096 and 1000 points leave 4904.
std::uint64_t NbmPointCloud::GetReadablePointNum() const {
  std::uint64_t lost = 0;
  for (const auto& entry : damaged_) lost += index_[entry.first].count;
  return lost < header_.pointCount ? header_.pointCount - lost : 0;
}

void NbmPointCloud::GetLocalBox(float box[2][3]) const { std::memcpy(box, header_.box, sizeof header_.box); }

// False when closed or out of range; a read failure leaves the reader's message in error_.
bool NbmPointCloud::ReadBlock(std::size_t i, PocBlock& block) {
  if (reader_ == nullptr || i >= index_.size()) return false;
  return reader_->ReadAt(index_[i], block, &error_);
}

// The file at the path may have been replaced or rewritten since the cloud
// was opened: its blocks would not match the index nor its points the
// attributes, so only the same file is read.
bool NbmPointCloud::OpenReader(PocReader& reader, std::string* error) const {
  // Opens the caller's separate reader on the same path, leaving this cloud's own reader
  // untouched; the cloud must be open.
  if (reader_ == nullptr) return false;
  if (!reader.Open(Native(path_), error)) {
    // A file rewritten since (cut short, say) may no longer read at all: it
    // changed, it is not damaged. A file gone keeps its own reason.
    PocReader::FileStamp now;
    // When the file still exists but its stamp differs, the open failure is reported as a change;
    // when the stamp cannot be read, the reader's own message stays.
    if (error != nullptr && PocReader::StampAt(Native(path_), now) && !(now == reader_->stamp()))
      *error = "the file has changed since it was opened";
    return false;
  }
  const PocHeader& h = reader.header();
  // Accepted only if the stamp and the header's attributes, block capacity and point count all
  // equal those seen at Open, since the stored index describes that file.
  if (reader.stamp() == reader_->stamp() && h.attributes == header_.attributes &&
      h.blockCapacity == header_.blockCapacity && h.pointCount == header_.pointCount)
    return true;
  if (error != nullptr) *error = "the file has changed since it was opened";
  return false;
}

// A closed cloud reports no change; a file whose stamp can no longer be read counts as changed.
bool NbmPointCloud::FileChangedSinceOpened() const {
  if (reader_ == nullptr) return false;
  PocReader::FileStamp now;
  return !PocReader::StampAt(Native(path_), now) || !(now == reader_->stamp());
}

// Triangle sets

bool NbmTriangleSet::SetSize(int triangles, int vertices) {
  // Any resize clears created_, so Create must succeed again before sampling. Vertices start at
  // zero and triangle corners at -1, so a triangle never set makes Create fail. Negative counts or
  // counts above 50 million are refused and leave the arrays as they were.
  created_ = false;
  if (triangles < 0 || vertices < 0 || triangles > 50'000'000 || vertices > 50'000'000) return false;
  points_.assign(static_cast<std::size_t>(vertices) * 3, 0.0);
  triangles_.assign(static_cast<std::size_t>(triangles) * 3, -1);
  return true;
}

bool NbmTriangleSet::SetPoint(int i, double x, double y, double z) {
  // Index i is valid when its three coordinates lie inside the array sized by SetSize; every edit
  // clears created_.
  if (i < 0 || static_cast<std::size_t>(i) * 3 >= points_.size()) return false;
  points_[static_cast<std::size_t>(i) * 3] = x;
  points_[static_cast<std::size_t>(i) * 3 + 1] = y;
  points_[static_cast<std::size_t>(i) * 3 + 2] = z;
  created_ = false;
  return true;
}

bool NbmTriangleSet::SetTriangle(int i, int a, int b, int c) {
  if (i < 0 || static_cast<std::size_t>(i) * 3 >= triangles_.size()) return false;
  triangles_[static_cast<std::size_t>(i) * 3] = a;
  triangles_[static_cast<std::size_t>(i) * 3 + 1] = b;
  triangles_[static_cast<std::size_t>(i) * 3 + 2] = c;
  created_ = false;
  return true;
}

// True only with at least one triangle and every corner index in 0 to vertices - 1; the result
// stays until the next edit.
bool NbmTriangleSet::Create() {
  const int vertices = static_cast<int>(points_.size() / 3);
  created_ = !triangles_.empty() &&
             std::all_of(triangles_.begin(), triangles_.end(), [vertices](int v) { return v >= 0 && v < vertices; });
  return created_;
}

// Places count points on the surface in proportion to area: builds the running total of triangle
// areas, picks a triangle per sample by binary search and a position inside it, then maps that
// position through matrix_. The output is cleared first, so on false it is empty.
bool NbmTriangleSet::GenerateSamplePointsOnSurface(int count, std::vector<double>& xyz) const {
  xyz.clear();
  if (!created_ || count <= 0) return false;
  const std::size_t n = triangles_.size() / 3;
  std::vector<double> cumulative(n);
  double total = 0;
  auto vertex = [this](int v) { return &points_[static_cast<std::size_t>(v) * 3]; };
  // Each area is half the length of the cross product of two edges; cumulative[t] is the area of
  // triangles 0 to t.
  for (std::size_t t = 0; t < n; ++t) {
    const double *a = vertex(triangles_[t * 3]), *b = vertex(triangles_[t * 3 + 1]), *c = vertex(triangles_[t * 3 + 2]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
    total += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    cumulative[t] = total;
  }
  // Catches an all-degenerate mesh and a NaN total alike.
  if (!(total > 0)) return false;
  xyz.reserve(static_cast<std::size_t>(count) * 3);
  // Low-discrepancy placement: deterministic, spread evenly by area.
  for (int i = 0; i < count; ++i) {
    // r is the midpoint of slice i of count equal area slices, e.g. count 4 and total 10 give
    // 1.25, 3.75, 6.25 and 8.75. lower_bound finds the first triangle whose running total reaches
    // it, and the min guards against rounding past the last triangle.
    const double r = (i + 0.5) / count * total;
    const std::size_t t = std::min<std::size_t>(
        n - 1,
        static_cast<std::size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), r) - cumulative.begin()));
    // Fractional parts of i times two fixed constants give barycentric weights spread over the
    // unit square without randomness, so the same input always yields the same points.
    double s = std::fmod(i * 0.7548776662466927, 1.0), w = std::fmod(i * 0.5698402909980532, 1.0);
    // Weights outside the triangle (s + w > 1) are reflected into it, keeping s and w non-negative
    // and s + w at most 1.
    if (s + w > 1) s = 1 - s, w = 1 - w;
    const double *a = vertex(triangles_[t * 3]), *b = vertex(triangles_[t * 3 + 1]), *c = vertex(triangles_[t * 3 + 2]);
    double local[3], world[3];
    for (int k = 0; k < 3; ++k) local[k] = a[k] + s * (b[k] - a[k]) + w * (c[k] - a[k]);
    matrix_.TransformPoint(local, world);
    xyz.insert(xyz.end(), world, world + 3);
  }
  return true;
}

bool NbmTriangleSet::GenerateSamplePointsOnSurface(int count, double* xyz) const {
  std::vector<double> points;
  // The buffer must hold count * 3 doubles; a null buffer fails, and nothing is written to the
  // buffer on failure.
  if (xyz == nullptr || !GenerateSamplePointsOnSurface(count, points)) return false;
  std::copy(points.begin(), points.end(), xyz);
  return true;
}

// Files

NbmFiles::NbmFiles() { ResetLayers(); }

// Deletes every owned cloud and reference model.
NbmFiles::~NbmFiles() { ClearAll(); }

// Every layer gets an empty name, is visible, and has colours of all zero bytes, whose zero alpha
// marks the colour as unset.
void NbmFiles::ResetLayers() {
  layerNames_.assign(kLayerCount, std::wstring());
  visible_.assign(kLayerCount, 1);
  colorH_.assign(kLayerCount * 4, 0);
  colorL_.assign(kLayerCount * 4, 0);
}

// Takes ownership of the given cloud, or creates an empty one when given null. The returned index
// is the cloud's place in the list and shifts down when an earlier cloud is removed.
int NbmFiles::CreatePointCloud(NbmPointCloud* cloud) {
  clouds_.push_back(cloud != nullptr ? cloud : new NbmPointCloud());
  return static_cast<int>(clouds_.size()) - 1;
}

bool NbmFiles::RemovePointCloud(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= clouds_.size()) return false;
  // The cloud is deleted, and every later cloud moves down one index.
  delete clouds_[static_cast<std::size_t>(index)];
  clouds_.erase(clouds_.begin() + index);
  return true;
}

void NbmFiles::RemoveAllPointCloud() {
  for (NbmPointCloud* c : clouds_) delete c;
  clouds_.clear();
}

// Returns to the state of a new object: no project path, revision -1, no depth map and default
// layers.
void NbmFiles::ClearAll() {
  RemoveAllPointCloud();
  unopened_.clear();
  for (NbmRefModel* m : refModels_) delete m;
  refModels_.clear();
  projectPath_.clear();
  revision_ = -1;
  depth_.clear();
  depthWidth_ = depthHeight_ = 0;
  ResetLayers();
}

// Reads the whole file, checks the revision and opens the chosen revision's clouds into local
// lists first. Only after that does it clear the current state and install them, so a failure up
// to that point leaves the open files untouched.
bool NbmFiles::ReadProject(const wchar_t* path, int revision) {
  if (path == nullptr) return false;
  ProjectData project;
  if (!ReadProjectFile(Native(path), project, &error_)) return false;
  if (project.revisions.empty()) {
    error_ = "the project has no revision";
    return false;
  }
  int chosen = revision;
  // A negative revision picks the highest id, e.g. ids 1, 3, 2 choose 3; a given id must be
  // listed.
  if (chosen < 0) {
    chosen = project.revisions.front().id;
    for (const auto& r : project.revisions) chosen = std::max(chosen, r.id);
  } else if (std::none_of(project.revisions.begin(), project.revisions.end(),
                          [chosen](const ProjectData::Revision& r) { return r.id == chosen; })) {
    error_ = "the project has no revision " + std::to_string(chosen);
    return false;
  }
  const std::wstring p(path);
  const auto slash = p.find_last_of(L"\\/");
  // A bare file name places the project in the current folder ".".
  const std::wstring folder = slash == std::wstring::npos ? L"." : p.substr(0, slash);
  // A path of the project (written with either separator) joins the folder
  // with the folder's own, so that a path shown to the user is of one kind.
  const wchar_t separator = slash == std::wstring::npos ? L'/' : p[slash];
  // Relative paths are joined to the project folder, and separators are unified after the folder
  // part only, e.g. folder C:\proj and clouds/a.poc give C:\proj\clouds\a.poc.
  const auto inFolder = [&](const std::string& relative) {
    std::wstring joined = folder + separator + win32::Utf8ToWide(relative.c_str());
    std::replace_if(
        joined.begin() + static_cast<std::ptrdiff_t>(folder.size()), joined.end(),
        [](wchar_t c) { return c == L'\\' || c == L'/'; }, separator);
    return joined;
  };
  // A missing or damaged cloud spoils only itself: the others open, and it
  // is named with the reason.
  std::vector<std::unique_ptr<NbmPointCloud>> clouds;
  std::vector<UnopenedCloud> unopened;
  for (const auto& c : project.clouds) {
    if (c.revision != chosen) continue;
    auto cloud = std::make_unique<NbmPointCloud>();
    cloud->SetName(win32::Utf8ToWide(c.name.c_str()).c_str());
    const std::wstring cloud_path = inFolder(c.path);
    // A cloud that fails to open is recorded with its full path and message in unopened_ and does
    // not stop the read.
    if (!cloud->Open(cloud_path.c_str())) {
      unopened.push_back({cloud_path, cloud->LastError()});
      continue;
    }
    cloud->SetShow(c.show);
    cloud->SetMatrix(c.matrix.data());
    clouds.push_back(std::move(cloud));
  }
  // Nothing below can fail: the old state is cleared and the new one installed.
  error_.clear();
  ClearAll();
  unopened_ = std::move(unopened);
  // Ownership moves from the unique pointers to clouds_, which NbmFiles deletes itself.
  for (auto& c : clouds) clouds_.push_back(c.release());
  for (const auto& r : project.refModels) {
    if (r.revision != chosen) continue;
    // Reference models only get their path, visibility and matrix here; nothing in this method
    // opens their files.
    auto* model = new NbmRefModel();
    model->SetFlgFilePath(inFolder(r.gavPath).c_str());
    model->SetShow(r.show);
    model->SetTotalMatrix(r.matrix.data());
    refModels_.push_back(model);
  }
  for (const auto& l : project.layers) {
    layerNames_[static_cast<std::size_t>(l.index)] = win32::Utf8ToWide(l.name.c_str());
    visible_[static_cast<std::size_t>(l.index)] = l.visible ? 1 : 0;
    std::copy(l.colorH.begin(), l.colorH.end(), colorH_.begin() + l.index * 4);
    std::copy(l.colorL.begin(), l.colorL.end(), colorL_.begin() + l.index * 4);
  }
  // Remembered so that RereadProject can read the same file and revision again.
  projectPath_ = path;
  revision_ = chosen;
  return true;
}

bool NbmFiles::RereadProject() {
  if (projectPath_.empty()) {
    error_ = "no project was read";
    return false;
  }
  // A copy is needed because ReadProject calls ClearAll, which empties projectPath_ while the path
  // is still in use. The stored revision is reread, not the newest one.
  const std::wstring path = projectPath_;
  return ReadProject(path.c_str(), revision_);
}

const wchar_t* NbmFiles::GetPointCloudLayerName(int n) const {
  // Out-of-range layers give an empty string; the returned pointer lasts until that name changes
  // or the layers reset.
  return ValidLayer(n) ? layerNames_[static_cast<std::size_t>(n)].c_str() : L"";
}

bool NbmFiles::SetPointCloudLayerName(int n, const wchar_t* name) {
  if (!ValidLayer(n)) return false;
  layerNames_[static_cast<std::size_t>(n)] = name ? name : L"";
  return true;
}

const std::uint8_t* NbmFiles::GetPointCloudLayerVisibleArray() const {
  // Null when every layer is visible, which lets VisitClouds skip the per-point layer test;
  // otherwise kLayerCount flags, 0 for hidden.
  return std::all_of(visible_.begin(), visible_.end(), [](std::uint8_t v) { return v != 0; }) ? nullptr
                                                                                              : visible_.data();
}

bool NbmFiles::ChangePointCloudLayerVisible(int n, bool visible) {
  if (!ValidLayer(n)) return false;
  visible_[static_cast<std::size_t>(n)] = visible ? 1 : 0;
  return true;
}

bool NbmFiles::ChangePointCloudLayerColorHRGBA(int n, const std::uint8_t rgba[4]) {
  if (!ValidLayer(n) || rgba == nullptr) return false;
  // The four bytes go, in red, green, blue, alpha order, to slot n * 4.
  std::copy(rgba, rgba + 4, colorH_.begin() + n * 4);
  return true;
}

bool NbmFiles::ChangePointCloudLayerColorLRGBA(int n, const std::uint8_t rgba[4]) {
  if (!ValidLayer(n) || rgba == nullptr) return false;
  std::copy(rgba, rgba + 4, colorL_.begin() + n * 4);
  return true;
}

bool NbmFiles::ClearPointCloudLayerColorH(int n) {
  if (!ValidLayer(n)) return false;
  // Zeroing includes alpha, which marks the colour as unset.
  std::fill(colorH_.begin() + n * 4, colorH_.begin() + n * 4 + 4, 0);
  return true;
}

bool NbmFiles::ClearPointCloudLayerColorL(int n) {
  if (!ValidLayer(n)) return false;
  std::fill(colorL_.begin() + n * 4, colorL_.begin() + n * 4 + 4, 0);
  return true;
}

bool NbmFiles::GetMMBox(double box[6], bool withoutNoise) const {
  std::vector<NbmPointCloud*> shown;
  // Only clouds that are both shown and open take part in the box.
  for (NbmPointCloud* c : clouds_)
    if (c != nullptr && c->IsShow() && c->IsOpen()) shown.push_back(c);
  return NbuCalcMMBox::GetPocFilesMMB(shown, box, withoutNoise);
}

bool NbmFiles::Accept(NbuVisitPoints& visitor) const {
  // Hidden clouds are skipped inside VisitClouds unless the visitor's visit flag asks for all.
  return VisitClouds(clouds_, GetPointCloudLayerVisibleArray(), visitor);
}

// Fills a 256 x 256 grid over the x-y extent of the shown clouds' box with the highest z in each
// cell, honouring layer visibility. The previous map is replaced only when the whole visit
// succeeds; cells with no point stay at minus infinity.
bool NbmFiles::GenerateDepthMap() {
  // The highest z per cell of a 256 x 256 grid over the shown clouds' box.
  double box[6];
  if (!GetMMBox(box, false)) return false;
  constexpr int kSize = 256;
  std::vector<float> depth(kSize * kSize, -std::numeric_limits<float>::infinity());
  struct Visitor : NbuVisitPoints {
    double box[6];
    std::vector<float>* depth;
    int CheckBlock(NbmPointCloud*, float[2][3]) override { return 1; }
    int CheckPoint(NbmPointCloud*, float[3]) override { return 1; }
    void VisitPoint(NbmPointCloud* cloud, float p[3], float*, std::uint8_t*, std::uint8_t*, std::uint16_t*) override {
      double q[3];
      cloud->GetTotalMatrix().TransformPoint(p, q);
      const double sx = box[3] - box[0], sy = box[4] - box[1];
      const int x = sx > 0 ? std::min(kSize - 1, static_cast<int>((q[0] - box[0]) / sx * kSize)) : 0;
      const int y = sy > 0 ? std::min(kSize - 1, static_cast<int>((q[1] - box[1]) / sy * kSize)) : 0;
      float& cell = (*depth)[static_cast<std::size_t>(std::max(0, y) * kSize + std::max(0, x))];
      cell = std::max(cell, static_cast<float>(q[2]));
    }
  } visitor;
  std::copy(box, box + 6, visitor.box);
  visitor.depth = &depth;
  // Uses the same shown-and-open filter as GetMMBox, so the visited points match the box the grid
  // spans.
  std::vector<NbmPointCloud*> shown;
  for (NbmPointCloud* c : clouds_)
    if (c != nullptr && c->IsShow() && c->IsOpen()) shown.push_back(c);
  if (!VisitClouds(shown, GetPointCloudLayerVisibleArray(), visitor)) return false;
  depth_ = std::move(depth);
  depthWidth_ = depthHeight_ = kSize;
  std::copy(box, box + 6, depthBox_);
  return true;
}

const std::vector<float>& NbmFiles::DepthMap(int& width, int& height, double box[6]) const {
  // Row y of the map starts at y * width. Width and height are 0 and the map is empty until a
  // GenerateDepthMap succeeds; the box is the one from the last successful generation.
  width = depthWidth_;
  height = depthHeight_;
  std::copy(depthBox_, depthBox_ + 6, box);
  return depth_;
}

}  // namespace nbbase
