/*
 * Developer commands that work on the plug-in's point-cloud files from Rhino, plus a show/hide
 * pair for reference models. RegisterSdkCheckCommands builds all of them at once, and only when
 * Ctrl and F2 are held as it runs; building any SdkCheckCommand sets the developer flag its runs
 * need. The clip-plane and cuboid commands store picked planar objects in the shared developer
 * state and set its dirty flags. The same command objects also watch document events, so those
 * stored pointers follow deletes, replaces and document closes. The other commands read
 * Nubra4RhinoData's files to write points, detect inclusion or collision, build a depth map, list
 * the clouds or fit the view.
 */
#include "CommandSdkCheck.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DeveloperState.h"
#include "DeveloperTools.h"
#include "Nubra4RhinoEventWatcher.h"
#include "Ids.h"
#include "PlugInServices.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "ZoomViewToBox.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/System.h"
#include "win32/Wide.h"

using namespace nb4rhino;  // the developer state
using nbbase::NbvClipPlanes;

namespace {

// Most points a detection returns. It sizes each xyz buffer (three doubles per point, 24,000,000
// bytes at this limit) and caps what AddDetectedPoints adds.
constexpr std::size_t kDetectPointLimit = 1000000;
// Points sampled on the picked mesh for collision detection; the sample buffer holds 3 × 10000
// doubles.
constexpr int kCollisionSamples = 10000;
// Wide characters in a file dialog's path buffer. nMaxFile is set one lower, so the buffer's
// zero-filled last character always ends the string.
constexpr DWORD kPathBufferLength = 52000;

// A plain OK box with no owner window and an empty caption, used for every report in these
// commands.
void Message(const wchar_t* text) { win32::MessageBoxW(nullptr, text, L"", MB_OK); }

// Has the plug-in's drawer drop its cached GL depth and colour for every view, then redraws the
// active document. Each step is skipped when its object is missing.
void InvalidateAndRedraw() {
  if (Nubra4RhinoDraw* drawer = GetDrawer(); drawer != nullptr)
    drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc(); doc != nullptr) {
    doc->SetRedrawDisplayHint(3);
    doc->Redraw();
  }
}

// Picks objects whose geometry is a planar surface.
class CGetPlane : public CRhinoGetObject {
 public:
  // Offers only surface objects for picking; CustomGeometryFilter then narrows them to planar
  // ones.
  CGetPlane() { SetGeometryFilter(surface_object); }
  bool CustomGeometryFilter(const CRhinoObject*, const ON_Geometry* geometry, int) const override {
    return IsPlanarSurfaceGeometry(geometry);
  }
};

// Rechecks a picked object before it is stored as a plane; a missing object gives false.
bool IsPlanarObject(const CRhinoObject* object) {
  return object != nullptr && IsPlanarSurfaceGeometry(object->Geometry());
}

// The base of every developer command but the reference-model pair: it turns
// developer mode on when built, and its runs end with "nothing" outside it.
class SdkCheckCommand : public CRhinoCommand {
 public:
  // Every construction turns developer mode on, so building the command set in
  // RegisterSdkCheckCommands is enough to enable these commands.
  SdkCheckCommand(const wchar_t* uuid, const wchar_t* name) : m_uuid(UuidOf(uuid)), m_name(name) {
    Developer().m_sdkCheckMode = true;
  }
  UUID CommandUUID() override { return m_uuid; }
  const wchar_t* EnglishCommandName() override { return m_name.c_str(); }
  const wchar_t* LocalCommandName() const override { return m_name.c_str(); }
  // Run is reached only while developer mode is set; otherwise the command returns nothing without
  // calling it.
  result RunCommand(const CRhinoCommandContext& context) override {
    return Developer().m_sdkCheckMode ? Run(context) : nothing;
  }

 protected:
  virtual result Run(const CRhinoCommandContext& context) = 0;
  ON_UUID m_uuid;
  std::wstring m_name;
};

// Sets debug info on in the shared developer state; the Off command below clears it.
class CCommandNubra4Rhino_SdkCheck_DebugInfo_On : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_DebugInfo_On()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000001", L"Nubra4Rhino_SdkCheck_DebugInfo_On") {}
  result Run(const CRhinoCommandContext&) override {
    Developer().m_debugInfoMode = true;
    return success;
  }
};

class CCommandNubra4Rhino_SdkCheck_DebugInfo_Off : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_DebugInfo_Off()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000002", L"Nubra4Rhino_SdkCheck_DebugInfo_Off") {}
  result Run(const CRhinoCommandContext&) override {
    Developer().m_debugInfoMode = false;
    return success;
  }
};

// Keeps the picked objects valid: a deleted object leaves its place empty, a
// replaced one is followed, and a closed document takes all of them along
// (its objects are gone even when no delete event came).
template <std::size_t N>
class ObjectSlots {
 public:
  // slots points at N stored object pointers and dirty at dirty_count flags. Both stay owned by
  // the developer state, so this object is a light view made afresh for each event.
  ObjectSlots(const CRhinoObject** slots, bool* dirty, std::size_t dirty_count)
      : m_slots(slots), m_dirty(dirty), m_dirtyCount(dirty_count) {}
  // Every slot holding old_object takes new_object (null for a delete). The dirty flags are raised
  // only when at least one slot matched, so events about other objects leave them alone.
  void Replace(const CRhinoObject* old_object, const CRhinoObject* new_object) const {
    bool hit = false;
    for (std::size_t i = 0; i < N; ++i)
      if (m_slots[i] == old_object) m_slots[i] = new_object, hit = true;
    if (hit) MarkDirty();
  }
  // Empties every slot and raises the dirty flags, even when the slots were already empty.
  void ClearAll() const {
    std::fill(m_slots, m_slots + N, nullptr);
    MarkDirty();
  }

 private:
  void MarkDirty() const { std::fill(m_dirty, m_dirty + m_dirtyCount, true); }
  const CRhinoObject** m_slots;
  bool* m_dirty;
  std::size_t m_dirtyCount;
};

class CCommandNubra4Rhino_SdkCheck_ClipPlanes_Set : public SdkCheckCommand, public CNubra4RhinoEventWatcher {
 public:
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_Set()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000003", L"Nubra4Rhino_SdkCheck_ClipPlanes_Set") {}
  // Picks one to six planar surfaces as the developer clip planes. A cancel, or a pick of nothing,
  // leaves the stored planes as they were.
  result Run(const CRhinoCommandContext&) override {
    CGetPlane get;
    get.SetCommandPrompt(L"Pick planes(1-6)");
    if (get.GetObjects(1, 6) != CRhinoGet::object) return nothing;
    // All six slots are rewritten, and slots past the pick count become null: picking 2 planes
    // clears slots 2 to 5 left over from an earlier pick.
    for (int i = 0; i < 6; ++i) {
      const CRhinoObject* object = i < get.ObjectCount() ? get.Object(i).Object() : nullptr;
      Developer().m_clipPlaneObjects[i] = IsPlanarObject(object) ? object : nullptr;
    }
    // Flags the stored objects as changed and clipping as on.
    Developer().m_clipPlanesDirty = true;
    Developer().m_clipPlanesActive = true;
    return success;
  }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject& object) override { Slots().Replace(&object, nullptr); }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& old_object, CRhinoObject& new_object) override {
    Slots().Replace(&old_object, &new_object);
  }
  void OnCloseDocument(CRhinoDoc&) override { Slots().ClearAll(); }

 private:
  // Events on these slots raise only the single clip-plane dirty flag.
  static ObjectSlots<6> Slots() {
    return ObjectSlots<6>(Developer().m_clipPlaneObjects, &Developer().m_clipPlanesDirty, 1);
  }
};

class CCommandNubra4Rhino_SdkCheck_ClipPlanes_Clear : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_Clear()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000004", L"Nubra4Rhino_SdkCheck_ClipPlanes_Clear") {}
  // Empties the six slots, flags them changed and turns clipping off.
  result Run(const CRhinoCommandContext&) override {
    std::fill(Developer().m_clipPlaneObjects, Developer().m_clipPlaneObjects + 6, nullptr);
    Developer().m_clipPlanesDirty = true;
    Developer().m_clipPlanesActive = false;
    return success;
  }
};

// Writes every point inside the clip planes as one text line.
class st_VisitPoints : public nbbase::NbuVisitPoints {
 public:
  // Takes ownership of file: the destructor closes it, so every return in WritePoints after the
  // visitor is built closes the file.
  st_VisitPoints(std::FILE* file, const NbvClipPlanes* planes) : m_file(file), m_planes(planes) {}
  ~st_VisitPoints() override {
    if (m_file != nullptr) std::fclose(m_file);
  }
  st_VisitPoints(const st_VisitPoints&) = delete;
  st_VisitPoints& operator=(const st_VisitPoints&) = delete;

  bool GetVisitFlag() override { return false; }
  // A block gets -1 when MayInterference rules it out, 1 when each enabled plane reports 1 for it,
  // and 0 otherwise. Disabled planes play no part: with only planes 0 and 1 enabled and both
  // reporting 1, the block gets 1 whatever the other four hold.
  int CheckBlock(nbbase::NbmPointCloud* cloud, float box[2][3]) override {
    int results[6] = {};
    if (!m_planes->MayInterference(results, cloud->GetTotalMatrix(), box)) return -1;
    for (int i = 0; i < 6; ++i)
      if (m_planes->IsEnabledPlane(i) && results[i] != 1) return 0;
    return 1;
  }
  // A point gets 1 when IsInterference holds under its cloud's total matrix, else -1.
  int CheckPoint(nbbase::NbmPointCloud* cloud, float point[3]) override {
    return m_planes->IsInterference(cloud->GetTotalMatrix(), point) ? 1 : -1;
  }
  // Writes one line per point: x y z, the normal, r g b a, value and intensity.
  void VisitPoint(nbbase::NbmPointCloud* cloud, float position[3], float* normal, std::uint8_t* rgba,
                  std::uint8_t* value, std::uint16_t* intensity) override {
    if (m_file == nullptr) return;
    // The total matrix maps the position; TransformVector maps the normal as a direction, without
    // translation.
    const nbbase::NbbMatrix4 matrix = cloud->GetTotalMatrix();
    double xyz[3], n[3] = {0, 0, 0};
    matrix.TransformPoint(position, xyz);
    // A point without a normal writes 0 0 0.
    if (normal != nullptr) {
      const double in[3] = {normal[0], normal[1], normal[2]};
      matrix.TransformVector(in, n);
    }
    // A missing colour, value or intensity channel is written as -1, so every line keeps twelve
    // fields.
    const auto byte = [](const std::uint8_t* p, int i) { return p != nullptr ? static_cast<int>(p[i]) : -1; };
    std::fprintf(m_file, "%f %f %f %f %f %f %d %d %d %d %d %d\n", static_cast<float>(xyz[0]),
                 static_cast<float>(xyz[1]), static_cast<float>(xyz[2]), static_cast<float>(n[0]),
                 static_cast<float>(n[1]), static_cast<float>(n[2]), byte(rgba, 0), byte(rgba, 1), byte(rgba, 2),
                 byte(rgba, 3), byte(value, 0), intensity != nullptr ? static_cast<int>(*intensity) : -1);
  }

 private:
  std::FILE* m_file;
  const NbvClipPlanes* m_planes;
};

class CCommandNubra4Rhino_SdkCheck_ClipPlanes_WritePoints : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_WritePoints()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000005", L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints") {}
  // Needs developer clip planes, asks for an output .txt path, then has the files' Accept pass
  // their points through st_VisitPoints.
  result Run(const CRhinoCommandContext&) override {
    const NbvClipPlanes* planes = GetDeveloperClipPlanes();
    if (planes == nullptr) {
      Message(L"No Clip Planes");
      return nothing;
    }
    std::vector<wchar_t> buffer(kPathBufferLength, L'\0');
    CString path;
    // A file dialog that throws ends the command as a failure.
    try {
      CFileDialog dialog(FALSE, L"txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         L"Point Cloud Text File(*.txt)|*.txt||");
      dialog.m_ofn.lpstrFile = buffer.data();
      dialog.m_ofn.nMaxFile = kPathBufferLength - 1;
      if (dialog.DoModal() != IDOK) return nothing;
      path = dialog.GetPathName();
    } catch (...) {
      return failure;
    }
    if (path.IsEmpty()) return nothing;
    bool draw_point_only = false;
    nbbase::NubraBaseEnv::ReadUserConfig(L"SdkCheck", L"WritePointsInClipPlanesForDrawPoint", draw_point_only);
    std::FILE* file = win32::_wfopen(path, L"w");
    if (file == nullptr) {
      // Nothing could be written: say so rather than report success.
      Message(L"Error");
      return failure;
    }
    st_VisitPoints visitor(file, planes);
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) return failure;
    // With the user-config switch read above set, the file opened for writing is closed empty by
    // the visitor, and the command still reports success after its message.
    if (draw_point_only) {
      Message(L"Not Supported");
      return success;
    }
    // A false result from Accept is shown as Error and returned as a failure.
    if (!data->m_files.Accept(visitor)) {
      Message(L"Error");
      return failure;
    }
    return success;
  }
};

// One command per cuboid slot, chosen by m_box; the three instances differ only in slot and id.
class CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set : public SdkCheckCommand, public CNubra4RhinoEventWatcher {
 public:
  explicit CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set(int box, const wchar_t* uuid)
      : SdkCheckCommand(uuid, L""), m_box(box) {}
  // The name is made on first request from m_box and kept in m_name; slot 1 gives
  // "Nubra4Rhino_SdkCheck_ColoredCuboid_Set1".
  const wchar_t* EnglishCommandName() override {
    if (m_name.empty()) m_name = L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set" + std::to_wstring(m_box);
    return m_name.c_str();
  }
  // Const only in its signature: it casts const away to reuse the name filling above.
  const wchar_t* LocalCommandName() const override {
    return const_cast<CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set*>(this)->EnglishCommandName();
  }
  result Run(const CRhinoCommandContext&) override {
    CGetPlane get;
    get.SetCommandPrompt(L"Pick Box (by 6 planes)");
    // A box needs exactly six planes; a cancel leaves the slot as it was.
    if (get.GetObjects(6, 6) != CRhinoGet::object) return nothing;
    const CRhinoObject* picked[6] = {};
    // Any missing or non-planar pick fails before anything is stored, so a slot is never half
    // filled.
    for (int i = 0; i < 6; ++i) {
      picked[i] = i < get.ObjectCount() ? get.Object(i).Object() : nullptr;
      if (!IsPlanarObject(picked[i])) return failure;
    }
    // Copies into this slot's six pointers, then marks only this slot changed and active.
    std::copy(picked, picked + 6, Developer().m_cuboidObjects[m_box]);
    Developer().m_cuboidDirty[m_box] = true;
    Developer().m_cuboidActive[m_box] = true;
    return success;
  }
  // Box 0 watches the objects of all three boxes.
  void OnDeleteObject(CRhinoDoc&, CRhinoObject& object) override {
    if (m_box == 0) Slots().Replace(&object, nullptr);
  }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& old_object, CRhinoObject& new_object) override {
    if (m_box == 0) Slots().Replace(&old_object, &new_object);
  }
  void OnCloseDocument(CRhinoDoc&) override {
    if (m_box == 0) Slots().ClearAll();
  }

 private:
  // Treats the cuboid table as one flat run of kCuboidSlotCount × 6 pointers, so a replaced plane
  // is found in whichever slot holds it. Any hit raises every slot's dirty flag.
  static ObjectSlots<kCuboidSlotCount * 6> Slots() {
    return ObjectSlots<kCuboidSlotCount * 6>(&Developer().m_cuboidObjects[0][0], Developer().m_cuboidDirty,
                                             kCuboidSlotCount);
  }
  int m_box;
};

class CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Clear : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Clear()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000009", L"Nubra4Rhino_SdkCheck_ColoredCuboid_Clear") {}
  result Run(const CRhinoCommandContext&) override {
    for (int slot = 0; slot < kCuboidSlotCount; ++slot) ClearColoredCuboid(slot);
    return success;
  }
};

// The picked mesh as a triangle set; a result other than success ends the
// command with it.
CRhinoCommand::result PickTriangleSet(nbbase::NbmTriangleSet& triangles) {
  CRhinoGetObject get;
  get.SetCommandPrompt(L"Pick Mesh Object");
  get.SetGeometryFilter(CRhinoGetObject::mesh_object);
  // A cancel ends the command with nothing; a picked object that yields no mesh is a failure.
  if (get.GetObjects(1, 1) != CRhinoGet::object) return CRhinoCommand::nothing;
  const ON_Mesh* mesh = get.Object(0).Mesh();
  if (mesh == nullptr) return CRhinoCommand::failure;
  // FaceCount also counts quads, so any quad makes the two counts differ; only the first three
  // vertex indices of each face are copied below.
  if (mesh->TriangleCount() != mesh->FaceCount()) {
    Message(L"Contains Non-triangle Face(s)");
    return CRhinoCommand::failure;
  }
  // Sized before filling: FaceCount triangles and VertexCount points.
  triangles.SetSize(mesh->FaceCount(), mesh->VertexCount());
  for (int i = 0; i < mesh->VertexCount(); ++i) {
    const ON_3dPoint& p = mesh->m_V[static_cast<std::size_t>(i)];
    triangles.SetPoint(i, p.x, p.y, p.z);
  }
  for (int i = 0; i < mesh->FaceCount(); ++i) {
    const ON_MeshFace& face = mesh->m_F[static_cast<std::size_t>(i)];
    triangles.SetTriangle(i, face.vi[0], face.vi[1], face.vi[2]);
  }
  if (!triangles.Create()) {
    // A detection on a set that was not built would test against nothing.
    Message(L"Failed to Create TriangleSet");
    return CRhinoCommand::failure;
  }
  return CRhinoCommand::success;
}

// Clamps count to kDetectPointLimit, the most xyz can hold: a count of 1500000 adds 1000000
// points. They go into the active document as one point cloud, and the document is redrawn.
void AddDetectedPoints(std::uint64_t count, const std::vector<double>& xyz) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kDetectPointLimit));
  std::vector<ON_3dPoint> points(n);
  for (std::size_t i = 0; i < n; ++i) points[i] = ON_3dPoint(xyz[i * 3], xyz[i * 3 + 1], xyz[i * 3 + 2]);
  doc->AddPointCloudObject(static_cast<int>(n), points.data());
  doc->Redraw();
}

class CCommandNubra4Rhino_SdkCheck_Detect_Inclusion : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_Detect_Inclusion()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-00000000000a", L"Nubra4Rhino_SdkCheck_Detect_Inclusion") {}
  result Run(const CRhinoCommandContext&) override {
    nbbase::NbmTriangleSet triangles;
    if (const result picked = PickTriangleSet(triangles); picked != success) return picked;
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) return failure;
    nbbase::NbuDetectInclusion detect;
    // A set-up that failed leaves the detection with nothing to test against.
    if (!detect.Setup(data->m_files, triangles, 0.0, 10.0, 12)) return failure;
    std::vector<double> xyz(kDetectPointLimit * 3);
    std::uint64_t count = 0;
    // The same limit sizes the buffer and is passed to DoDetect; count receives how many points
    // were found.
    if (!detect.DoDetect(0.8, static_cast<double>(kDetectPointLimit), count, xyz.data())) return failure;
    // Only last statuses 1 and 2 give a result; any other fails without adding points.
    if (detect.GetLastStatus() != 1 && detect.GetLastStatus() != 2) return failure;
    AddDetectedPoints(count, xyz);
    return success;
  }
};

class CCommandNubra4Rhino_SdkCheck_Detect_Collision : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_Detect_Collision()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-00000000000b", L"Nubra4Rhino_SdkCheck_Detect_Collision") {}
  result Run(const CRhinoCommandContext&) override {
    nbbase::NbmTriangleSet triangles;
    if (const result picked = PickTriangleSet(triangles); picked != success) return picked;
    // Three doubles per sample: 30000 values for 10000 samples.
    std::vector<double> samples(static_cast<std::size_t>(kCollisionSamples) * 3);
    if (!triangles.GenerateSamplePointsOnSurface(kCollisionSamples, samples.data())) return failure;
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) return failure;
    nbbase::NbuDetectCollision detect;
    detect.Setup(data->m_files, kCollisionSamples, samples.data());
    double matrix[16];
    // The mesh set's 4 × 4 matrix, sixteen doubles, is passed to the detection along with the
    // samples set up above.
    triangles.GetMatrix(matrix);
    std::vector<double> xyz(kDetectPointLimit * 3);
    std::uint64_t count = 0;
    if (!detect.DoDetect(matrix, static_cast<double>(kDetectPointLimit), count, xyz.data(), true)) {
      Message(L"Failed to Detect");
      return failure;
    }
    if (detect.GetLastStatus() != 1 && detect.GetLastStatus() != 2) {
      Message(L"No Depth Map");
      return failure;
    }
    // With no hits nothing is added, and the document is only redrawn.
    if (count > 0) {
      AddDetectedPoints(count, xyz);
    } else if (CRhinoDoc* doc = RhinoApp().ActiveDoc(); doc != nullptr) {
      doc->Redraw();
    }
    return success;
  }
};

class CCommandNubra4Rhino_SdkCheck_Generate_DepthMap : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_Generate_DepthMap()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-00000000000c", L"Nubra4Rhino_SdkCheck_Generate_DepthMap") {}
  result Run(const CRhinoCommandContext&) override {
    Nubra4RhinoData* data = GetData();
    return data != nullptr && data->m_files.GenerateDepthMap() ? success : failure;
  }
};

class CCommandNubra4Rhino_SdkCheck_PointCloudInfo : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_PointCloudInfo()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-00000000000d", L"Nubra4Rhino_SdkCheck_PointCloudInfo") {}
  result Run(const CRhinoCommandContext&) override {
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) return failure;
    std::wstring text;
    // One line per cloud, for example "name:Show:Scan2D:poc_version3" for a shown type-1 cloud of
    // file version 3. Null entries are skipped, and types other than 1 and 2 read General.
    for (const nbbase::NbmPointCloud* cloud : data->m_files.GetPointCloudArray()) {
      if (cloud == nullptr) continue;
      const int type = cloud->GetPointCloudType();
      text += cloud->GetName();
      text += cloud->IsShow() ? L":Show:" : L":NoShow:";
      text += type == 1 ? L"Scan2D" : type == 2 ? L"Scan1D" : L"General";
      text += L":poc_version" + std::to_wstring(cloud->GetFileVersion()) + L"\n";
    }
    Message(text.c_str());
    return success;
  }
};

class CCommandNubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-00000000000e",
                        L"Nubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise") {}
  result Run(const CRhinoCommandContext&) override {
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) return failure;
    // Only flips the flag in the plug-in data; nothing is redrawn here.
    data->m_bFitWithoutNoise = !data->m_bFitWithoutNoise;
    return success;
  }
};

class CCommandNubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-00000000000f", L"Nubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise") {}
  result Run(const CRhinoCommandContext&) override {
    Nubra4RhinoData* data = GetData();
    double box[6];
    // Fails with a message when the data or its box is missing. With no active view it ends with
    // nothing after the box was computed.
    if (data == nullptr || !data->m_files.GetMMBox(box, true)) {
      Message(L"Error");
      return failure;
    }
    CRhinoView* view = RhinoApp().ActiveView();
    if (view == nullptr) return nothing;
    ZoomViewToBox(view, box);
    view->Invalidate(true);
    return success;
  }
};

class CCommandNubra4Rhino_SdkCheck_ReadActiveClipPlanes : public SdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ReadActiveClipPlanes()
      : SdkCheckCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000010", L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes") {}
  // The plug-in data is only checked for here; the planes come from a chosen project file.
  result Run(const CRhinoCommandContext&) override {
    if (GetData() == nullptr) return failure;
    std::vector<wchar_t> buffer(kPathBufferLength, L'\0');
    CString path;
    try {
      CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         L"Nubra Project File(*.nbprojx)|*.nbprojx||");
      dialog.m_ofn.lpstrFile = buffer.data();
      dialog.m_ofn.nMaxFile = kPathBufferLength - 1;
      if (dialog.DoModal() != IDOK) return nothing;
      // Only the first selected path is used.
      POSITION position = dialog.GetStartPosition();
      if (position != nullptr) path = dialog.GetNextPathName(position);
    } catch (...) {
      // A dialog that throws is logged through g_NbWriteLog, with this command's tag and the
      // source line, then fails.
      nbbase::g_NbWriteLog(2, nullptr, 0, false, "cmdNubra4RhinoSdkCheck", __LINE__);
      return failure;
    }
    NbvClipPlanes planes;
    if (path.IsEmpty() || !nbbase::NbuProjectFile::ReadActiveClipPlanes(path, planes)) return failure;
    // The planes read replace the developer planes directly, clipping turns on, and the views are
    // refreshed.
    Developer().m_clipPlanes = planes;
    Developer().m_clipPlanesDirty = false;  // the planes read stay until the next pick
    Developer().m_clipPlanesActive = true;
    InvalidateAndRedraw();
    return success;
  }
};

// Shows or hides the project's reference models; usable outside developer
// mode too.
class RefModelCommand : public CRhinoCommand {
 public:
  // Not an SdkCheckCommand, so it neither sets nor tests developer mode. m_bShow fixes which way
  // it sets the reference-model display, and name points at the caller's string, here a literal.
  RefModelCommand(const wchar_t* uuid, const wchar_t* name, bool show)
      : m_uuid(UuidOf(uuid)), m_name(name), m_bShow(show) {}
  UUID CommandUUID() override { return m_uuid; }
  const wchar_t* EnglishCommandName() override { return m_name; }
  const wchar_t* LocalCommandName() const override { return m_name; }
  result RunCommand(const CRhinoCommandContext&) override {
    // Without a drawer, only the redraw happens.
    if (Nubra4RhinoDraw* drawer = GetDrawer(); drawer != nullptr) drawer->m_manager.SetShowRefModel(m_bShow);
    InvalidateAndRedraw();
    return success;
  }

 private:
  ON_UUID m_uuid;
  const wchar_t* m_name;
  bool m_bShow;
};

class CCommandNubra4Rhino_ShowRefModel : public RefModelCommand {
 public:
  CCommandNubra4Rhino_ShowRefModel()
      : RefModelCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000011", L"Nubra4Rhino_ShowRefModel", true) {}
};

class CCommandNubra4Rhino_HideRefModel : public RefModelCommand {
 public:
  CCommandNubra4Rhino_HideRefModel()
      : RefModelCommand(L"5d1c0e00-7a2b-4c3d-9e4f-000000000012", L"Nubra4Rhino_HideRefModel", false) {}
};

// All developer commands, in the order they are built.
struct SdkCheckCommands {
  CCommandNubra4Rhino_SdkCheck_DebugInfo_On debugInfoOn;
  CCommandNubra4Rhino_SdkCheck_DebugInfo_Off debugInfoOff;
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_Set clipPlanesSet;
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_Clear clipPlanesClear;
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_WritePoints clipPlanesWritePoints;
  CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set cuboidSet0{0, L"5d1c0e00-7a2b-4c3d-9e4f-000000000006"};
  CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set cuboidSet1{1, L"5d1c0e00-7a2b-4c3d-9e4f-000000000007"};
  CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set cuboidSet2{2, L"5d1c0e00-7a2b-4c3d-9e4f-000000000008"};
  CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Clear cuboidClear;
  CCommandNubra4Rhino_SdkCheck_Detect_Inclusion detectInclusion;
  CCommandNubra4Rhino_SdkCheck_Detect_Collision detectCollision;
  CCommandNubra4Rhino_SdkCheck_Generate_DepthMap generateDepthMap;
  CCommandNubra4Rhino_SdkCheck_PointCloudInfo pointCloudInfo;
  CCommandNubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise toggleFitWithoutNoise;
  CCommandNubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise fitWithoutNoise;
  CCommandNubra4Rhino_SdkCheck_ReadActiveClipPlanes readActiveClipPlanes;
  CCommandNubra4Rhino_ShowRefModel showRefModel;
  CCommandNubra4Rhino_HideRefModel hideRefModel;
};

// Tests the high byte of GetKeyState's result, which holds the pressed bit; the toggle bit in the
// low byte plays no part.
bool KeyDown(int virtual_key) { return ((win32::GetKeyState(virtual_key) >> 8) & 0xFF) != 0; }

}  // namespace

// Developer commands exist only when Ctrl and F2 are both down at this call, and the
// function-local static builds the set at most once. Passing the key test also turns debug info
// on.
void RegisterSdkCheckCommands() {
  if (!KeyDown(win32::VK_CONTROL) || !KeyDown(win32::VK_F2)) return;
  static SdkCheckCommands commands;
  Developer().m_debugInfoMode = true;
}
