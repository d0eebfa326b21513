// What the File page and CAD import tests share: point-cloud and project
// files made on the spot, the File page's controls, the module's data
// singleton and drawer, and the engine log's entries.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/PocFile.h"
#include "nubrabase/ProjectFile.h"

namespace nubra4rhino_test {

inline std::vector<std::wstring>& LogEntries() {
  static std::vector<std::wstring> entries;
  return entries;
}
inline void RecordLogEntry(int, const wchar_t* entry) { LogEntries().push_back(entry != nullptr ? entry : L""); }

struct FilePageTest : PlugInHostTest {
  enum : UINT { kList = 5001, kAdd = 5002, kDel = 5003, kOpen = 5004, kImport = 5005, kReopen = 5006 };

  // Loaded with a document; the engine log goes to LogEntries().
  void LoadWithDocument(ON::LengthUnitSystem units = ON::LengthUnitSystem::Millimeters) {
    LoadWithWorkFolder();
    host.NewDocument(units);
    nbbase::g_SetNbWriteLogCallBack(RecordLogEntry);
    LogEntries().clear();
  }
  Nubra4RhinoData* Data() {
    auto* get = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav");
    return get != nullptr ? get() : nullptr;
  }
  Nubra4RhinoDraw* Drawer() {
    auto* get = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv");
    return get != nullptr ? get() : nullptr;
  }
  // The File page, its dock bar shown.
  CWnd* Page() {
    auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
    return tabs != nullptr ? tabs->Page(0) : nullptr;
  }
  CListCtrl& List() { return *dynamic_cast<CListCtrl*>(Page()->GetDlgItem(kList)); }
  CButton& Button(UINT id) { return *dynamic_cast<CButton*>(Page()->GetDlgItem(id)); }

  std::vector<std::wstring> RowNames() {
    std::vector<std::wstring> names;
    for (int row = 0; row < List().GetItemCount(); ++row) names.emplace_back(List().GetItemText(row, 0).GetString());
    return names;
  }

  // A cloud of points (x0 + i, 0, i % 7) without attributes.
  static void WriteCloudFile(const fs::path& path, int points, float x0 = 0) {
    fs::create_directories(path.parent_path());
    nbbase::PocWriter writer;
    ASSERT_TRUE(writer.Open(path.string(), 0, 1, 0, 65536, nullptr));
    for (int i = 0; i < points; ++i) {
      const float p[3] = {x0 + static_cast<float>(i), 0.0f, static_cast<float>(i % 7)};
      ASSERT_TRUE(writer.Add(p, nullptr, nullptr, 0, 0));
    }
    ASSERT_TRUE(writer.Finish(nullptr));
  }

  struct RefModel {
    std::string gav_path;  // relative to the project
    bool show = true;
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  };
  // A project of one revision naming clouds (relative paths) and models.
  static void WriteProject(const fs::path& path, const std::vector<std::string>& clouds,
                           const std::vector<RefModel>& models = {}) {
    nbbase::ProjectData project;
    project.revisions.push_back({0, "first"});
    for (const std::string& cloud : clouds) {
      nbbase::ProjectData::Cloud c;
      c.path = cloud;
      std::string slashed = cloud;
      for (char& ch : slashed)
        if (ch == '\\') ch = '/';
      c.name = fs::path(slashed).stem().string();
      project.clouds.push_back(c);
    }
    for (const RefModel& model : models) {
      nbbase::ProjectData::RefModel m;
      m.gavPath = model.gav_path;
      m.show = model.show;
      m.matrix = model.matrix;
      project.refModels.push_back(m);
    }
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(nbbase::WriteProjectFile(path.string(), project, &error)) << error;
  }
  // Opens a project through the Open button and the engine's dialog.
  void OpenProject(const fs::path& path) {
    nbbase::SetProjectRevisionResponderForHost([path](std::wstring& chosen, int& revision) {
      chosen = win32::Utf8ToWide(path.string().c_str());
      revision = -1;
      return true;
    });
    Button(kOpen).TestClick();
  }
};

}  // namespace nubra4rhino_test
