// The developer commands. Each is a static object of RegisterSdkCheckCommands,
// so none exists unless Ctrl and F2 are held while the module loads.
#include "Nubra4RhinoEventWatcher.h"
#include "Ids.h"
#include "CommandSdkCheck.h"
#include "DeveloperState.h"
#include "rhino_sdk/rhinoSdk.h"
#include "win32/System.h"

namespace {

// A developer command by name and fixed id. Making one enters developer mode,
// except for the reference-model pair.
class CSdkCheckCommand : public CRhinoCommand {
 public:
  CSdkCheckCommand(const wchar_t* name, const wchar_t* id, bool developer_mode = true)
      : m_name(name), m_id(nb4rhino::UuidOf(id)) {
    if (developer_mode) nb4rhino::SdkCheckMode = true;
  }
  UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return m_name.Array(); }
  const wchar_t* LocalCommandName() const override { return m_name.Array(); }
  result RunCommand(const CRhinoCommandContext&) override { return nothing; }

 protected:
  ON_wString m_name;

 private:
  ON_UUID m_id;
};

class CCommandNubra4Rhino_SdkCheck_DebugInfo_On : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_DebugInfo_On()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_DebugInfo_On", L"a9801ca6-efc4-4247-ae26-4ce877bbc217") {}
};
class CCommandNubra4Rhino_SdkCheck_DebugInfo_Off : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_DebugInfo_Off()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_DebugInfo_Off", L"d3acc01f-5946-4576-b7bd-cdb353513044") {}
};
class CCommandNubra4Rhino_SdkCheck_ClipPlanes_Set : public CSdkCheckCommand, public CNubra4RhinoEventWatcher {
 public:
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_Set()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_ClipPlanes_Set", L"e037419f-b325-4eb2-b60b-ce181c4f2fdb") {}
};
class CCommandNubra4Rhino_SdkCheck_ClipPlanes_Clear : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_Clear()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_ClipPlanes_Clear", L"b9c07a32-fa61-4261-8431-86f03dfa0855") {}
};
class CCommandNubra4Rhino_SdkCheck_ClipPlanes_WritePoints : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ClipPlanes_WritePoints()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints", L"672c23af-45bb-4763-a74b-a6b8cbe83f47") {}
};
// Three objects, one per box; the name ends with the box number.
class CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set : public CSdkCheckCommand, public CNubra4RhinoEventWatcher {
 public:
  explicit CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set(int box) : CSdkCheckCommand(L"", kIds[box]), m_box(box) {}
  const wchar_t* EnglishCommandName() override {
    if (m_name.IsEmpty()) m_name.Format(L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set%d", m_box);
    return m_name.Array();
  }
  const wchar_t* LocalCommandName() const override {
    return const_cast<CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set*>(this)->EnglishCommandName();
  }

 private:
  static constexpr const wchar_t* kIds[3] = {L"906dc96c-562d-4a29-a6fa-119127731533",
                                             L"5f127d42-94a8-4f57-b6d0-5e7199f47135",
                                             L"47a0d958-dc8d-4204-b499-1d1978a87a5e"};
  int m_box;
};
class CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Clear : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Clear()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_ColoredCuboid_Clear", L"c6c00dd6-781a-46f0-bbd5-7b0d7bcc82d6") {}
};
class CCommandNubra4Rhino_SdkCheck_Detect_Inclusion : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_Detect_Inclusion()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_Detect_Inclusion", L"0079388a-de54-4cd5-b42a-07e2745faa16") {}
};
class CCommandNubra4Rhino_SdkCheck_Detect_Collision : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_Detect_Collision()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_Detect_Collision", L"fc92d134-f97e-4ead-9623-38a251752f8d") {}
};
class CCommandNubra4Rhino_SdkCheck_Generate_DepthMap : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_Generate_DepthMap()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_Generate_DepthMap", L"5d11ae1a-993d-4163-892c-955e4f4aefe2") {}
};
class CCommandNubra4Rhino_SdkCheck_PointCloudInfo : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_PointCloudInfo()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_PointCloudInfo", L"fed7bbe5-8e0f-4437-8d0e-259b94b667d1") {}
};
class CCommandNubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise",
                         L"9cec8172-5ae0-4335-badc-a8c6bce893b5") {}
};
class CCommandNubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise", L"ecbc4b74-5866-4313-89af-403b1f5b9c4e") {}
};
class CCommandNubra4Rhino_SdkCheck_ReadActiveClipPlanes : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_SdkCheck_ReadActiveClipPlanes()
      : CSdkCheckCommand(L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes", L"856571b9-77eb-4190-8a8e-9d198a230c3b") {}
};
class CCommandNubra4Rhino_ShowRefModel : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_ShowRefModel()
      : CSdkCheckCommand(L"Nubra4Rhino_ShowRefModel", L"94a936ee-aafa-4028-a7bb-b4477b9cb719", false) {}
};
class CCommandNubra4Rhino_HideRefModel : public CSdkCheckCommand {
 public:
  CCommandNubra4Rhino_HideRefModel()
      : CSdkCheckCommand(L"Nubra4Rhino_HideRefModel", L"84a5bc78-a47a-43c4-9275-fd52247c0a33", false) {}
};

bool KeyDown(int virtual_key) { return (win32::GetKeyState(virtual_key) & 0x8000) != 0; }

}  // namespace

void RegisterSdkCheckCommands() {
  if (!KeyDown(win32::VK_CONTROL) || !KeyDown(win32::VK_F2)) return;
  static CCommandNubra4Rhino_SdkCheck_DebugInfo_On debug_info_on;
  static CCommandNubra4Rhino_SdkCheck_DebugInfo_Off debug_info_off;
  static CCommandNubra4Rhino_SdkCheck_ClipPlanes_Set clip_planes_set;
  static CCommandNubra4Rhino_SdkCheck_ClipPlanes_Clear clip_planes_clear;
  static CCommandNubra4Rhino_SdkCheck_ClipPlanes_WritePoints clip_planes_write_points;
  static CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set colored_cuboid_set0(0);
  static CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set colored_cuboid_set1(1);
  static CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Set colored_cuboid_set2(2);
  static CCommandNubra4Rhino_SdkCheck_ColoredCuboid_Clear colored_cuboid_clear;
  static CCommandNubra4Rhino_SdkCheck_Detect_Inclusion detect_inclusion;
  static CCommandNubra4Rhino_SdkCheck_Detect_Collision detect_collision;
  static CCommandNubra4Rhino_SdkCheck_Generate_DepthMap generate_depth_map;
  static CCommandNubra4Rhino_SdkCheck_PointCloudInfo point_cloud_info;
  static CCommandNubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise toggle_fit_without_noise;
  static CCommandNubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise fit_to_files_without_noise;
  static CCommandNubra4Rhino_SdkCheck_ReadActiveClipPlanes read_active_clip_planes;
  static CCommandNubra4Rhino_ShowRefModel show_ref_model;
  static CCommandNubra4Rhino_HideRefModel hide_ref_model;
  nb4rhino::DebugInfoMode = true;
}
