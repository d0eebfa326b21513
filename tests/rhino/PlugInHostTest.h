// The plug-in in the headless host: a copy of the module in a folder of its
// own with a string pool beside it, a configuration root of its own, and the
// host's message boxes, folder browser and update notice answered by the test.
// Each test runs in its own process, so the module's statics start fresh.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeveloperState.h"
#include "gl_test_support/Image.h"
#include "nubrabase/NubraBaseEnv.h"
#include "nubrabase/PocFile.h"
#include "rhino_sdk/Host.h"
#include "win32/Shell.h"
#include "win32/System.h"
#include "win32/Wide.h"

class Nubra4RhinoData;
class Nubra4RhinoDraw;

namespace nubra4rhino_test {

namespace fs = std::filesystem;
using nbbase::NubraBaseEnv;
using rhino_host::Host;

inline const char kDockBarId[] = "8c3e5a72-6e1f-4a3b-b2c4-1d9e7f5a3c86";

struct PlugInHostTest : ::testing::Test {
  void SetUp() override {
    // A blank in every path a session names, as in a user's folders: scripts
    // must quote them.
    root = fs::temp_directory_path() / ("nubra4rhino " + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "plugin");
    fs::create_directories(root / "work");
    module = (root / "plugin" / "Nubra4Rhino.rhp").string();
    fs::copy_file(NUBRA4RHINO_PLUGIN, module);
    std::ofstream(root / "plugin" / "Nubra4Rhino.str")
        << "[WorkFolder]\n"
           "CannotFind.ENG = No work folder\nCannotFind.JPN = JPN work folder\nCannotFind.CHS = CHS work folder\n"
           "SelectFolder.ENG = Select the work folder\n"
           "[Menu]\n"
           "PocFiles.ENG = Files\nView.ENG = View\nSection.ENG = Section\nLayer.ENG = Layer\nSystem.ENG = System\n"
           "[Archive]\n"
           "VersionErrorDiffVesionMessage.ENG = Unknown document data version\n";
    nbbase::SetUserConfigRootForHost(win32::Utf8ToWide((root / "config").string().c_str()));
    nbbase::SetUpdateNoticeResponderForHost([this](const std::vector<std::wstring>& identity, win32::HWND owner) {
      notices.push_back(identity);
      notice_owner = owner;
    });
    win32::SetMessageBoxResponder([this](const win32::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return win32::IDOK;
    });
    win32::SetBrowseForFolderResponder([this](const win32::BrowseForFolderRequest& request) {
      browses.push_back(request);
      return browse_answer;
    });
  }
  void TearDown() override {
    if (host.PlugIn() != nullptr) host.UnloadPlugIn();
    win32::ReleaseAllKeysForHost();
    for (const auto& [name, value] : saved_environment) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::remove_all(root);
  }
  // Sets a variable for this test only: the test's folder goes with it.
  void SetEnvironment(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_environment.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void SaveWorkFolder(const std::wstring& folder) {
    NubraBaseEnv::SetCompanyName(L"KORAVEL");
    NubraBaseEnv::SetApplicationName(L"Nubra4Rhino");
    NubraBaseEnv::SetApplicationConfigFileName(L"Nubra4Rhino.ini");
    ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"File", L"Work", folder.c_str()));
  }
  std::optional<std::wstring> SavedWorkFolder() {
    wchar_t text[NubraBaseEnv::kTextLength] = {};
    if (!NubraBaseEnv::ReadUserConfig(L"File", L"Work", text)) return std::nullopt;
    return std::wstring(text);
  }
  bool Load() {
    std::string error;
    const bool loaded = host.LoadPlugIn(module, &error);
    load_error = error;
    return loaded;
  }
  // A load with a work folder, as most tests want it; developer mode when
  // Ctrl and F2 are held.
  void LoadWithWorkFolder(bool developer_mode = false) {
    SaveWorkFolder(WorkDir());
    win32::SetKeyStateForHost(win32::VK_CONTROL, developer_mode);
    win32::SetKeyStateForHost(win32::VK_F2, developer_mode);
    ASSERT_TRUE(Load()) << load_error;
    win32::ReleaseAllKeysForHost();
  }
  // A path as a script word: in double quotes, blanks and all.
  static std::string Quoted(const std::string& path) { return '"' + path + '"'; }
  std::wstring WorkDir() const { return win32::Utf8ToWide((root / "work").string().c_str()); }
  const CRhinoUiDockBarManager::Record* DockBar() const {
    ON_UUID id;
    ON_UuidFromString(win32::Utf8ToWide(kDockBarId).c_str(), &id);
    for (const auto& record : RhinoUiDockBarManager().Bars())
      if (record.bar->DockBarID() == id) return &record;
    return nullptr;
  }
  // Shows the dock bar (making its client) and answers the tab control.
  CTabCtrl* ShowDockBarTabs() {
    const auto* bar = DockBar();
    if (bar == nullptr || !RhinoUiDockBarManager().ShowDockBar(bar->bar->DockBarID(), true, false)) return nullptr;
    CWnd* client = bar->bar->DockBarClientWnd();
    return client != nullptr ? dynamic_cast<CTabCtrl*>(client->GetDlgItem(5000)) : nullptr;
  }
  std::vector<std::wstring> TabTitles(const CTabCtrl& tabs) const {
    std::vector<std::wstring> titles;
    for (int i = 0; i < tabs.GetItemCount(); ++i) titles.emplace_back(tabs.GetItemTitle(i).GetString());
    return titles;
  }
  // The module's data singleton and drawer (GetData, GetDrawer).
  Nubra4RhinoData* PlugInData() const {
    auto* get = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav");
    return get != nullptr ? get() : nullptr;
  }
  Nubra4RhinoDraw* PlugInDrawer() const {
    auto* get = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv");
    return get != nullptr ? get() : nullptr;
  }
  // The module's developer state (the plug-in object's).
  nb4rhino::DeveloperState& Developer() const {
    return PlugInSymbol<nb4rhino::DeveloperState&()>("_ZN8nb4rhino9DeveloperEv")();
  }
  bool HasCommand(const std::wstring& name) const {
    for (CRhinoCommand* command : host.Commands())
      if (name == command->EnglishCommandName()) return true;
    return false;
  }

  // The dock bar shown and the page at tab made the active one; null when
  // the bar has no such page.
  CRhinoUiTabCtrlPage* ShowPage(int tab) {
    const auto* bar = DockBar();
    if (bar == nullptr) return nullptr;
    RhinoUiDockBarManager().ShowDockBar(bar->bar->DockBarID(), true, false);
    CWnd* client = bar->bar->DockBarClientWnd();
    auto* tabs = client != nullptr ? dynamic_cast<CRhinoUiTabPageCtrl*>(client->GetDlgItem(5000)) : nullptr;
    if (tabs == nullptr || !tabs->SetActivePage(tab)) return nullptr;
    return tabs->Page(tab);
  }
  // A control of a page or dialog by id and kind; null when there is none.
  template <class T>
  static T* Item(CWnd* window, int id) {
    return window != nullptr ? dynamic_cast<T*>(window->GetDlgItem(id)) : nullptr;
  }
  // A function or variable of the loaded module by its symbol name (the
  // mangled one for C++ names, as `nm` shows it); null when absent. A
  // member function is called with the object as its first argument.
  template <class T>
  T* PlugInSymbol(const char* symbol) const {
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* address = ::dlsym(handle, symbol);
    ::dlclose(handle);
    return reinterpret_cast<T*>(address);
  }

  struct CloudPoint {
    float x, y, z;  // mm
    std::uint8_t rgba[4];
  };
  // Writes a ".poc" cloud of coloured points into the test folder, in blocks
  // of at most block_capacity points; its path.
  std::wstring WriteCloud(const std::string& name, const std::vector<CloudPoint>& points,
                          std::uint32_t block_capacity = 4096) {
    const std::string path = (root / (name + ".poc")).string();
    nbbase::PocWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(path, 0, 1, nbbase::kPocRgba, block_capacity, &error)) << error;
    for (const CloudPoint& p : points) {
      const float position[3] = {p.x, p.y, p.z};
      EXPECT_TRUE(writer.Add(position, nullptr, p.rgba, 0, 0));
    }
    EXPECT_TRUE(writer.Finish(&error)) << error;
    return win32::Utf8ToWide(path.c_str());
  }

  // Invalidates the view (the drawer draws only views waiting for a redraw)
  // and draws it; the picture goes to $PELLAM_GL_TEST_OUTPUT/<png>.png too
  // when that is set.
  gl_test_support::Image DrawView(CRhinoView& view, const std::string& png = "", bool printing = false) {
    view.Invalidate(true);
    return Repaint(view, png, printing);
  }
  // Draws the view as a plain repaint does, without invalidating it.
  gl_test_support::Image Repaint(CRhinoView& view, const std::string& png = "", bool printing = false) {
    gl_test_support::Image image;
    std::string error;
    EXPECT_TRUE(host.DrawView(view, &image, &error, printing)) << error;
    const char* out = std::getenv("PELLAM_GL_TEST_OUTPUT");
    if (out != nullptr && !png.empty()) gl_test_support::WritePng(image, std::string(out) + "/" + png + ".png", &error);
    return image;
  }

  // Compares a picture with a reviewed reference in tests/rhino/references:
  // the same size, and at most 0.5 % of the pixels off by more than 24 in a
  // colour channel (alpha is not compared).
  static void ExpectLikeReference(const gl_test_support::Image& image, const std::string& name) {
    std::string error;
    const auto reference = gl_test_support::ReadPng(std::string(NUBRA4RHINO_REFERENCES) + "/" + name + ".png", &error);
    ASSERT_TRUE(reference.has_value()) << error;
    ASSERT_EQ(reference->width, image.width);
    ASSERT_EQ(reference->height, image.height);
    int off = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const gl_test_support::Rgba a = image.At(x, y), b = reference->At(x, y);
        off += std::abs(a.r - b.r) > 24 || std::abs(a.g - b.g) > 24 || std::abs(a.b - b.b) > 24;
      }
    EXPECT_LE(off, image.width * image.height / 200) << name << ": " << off << " pixels differ";
  }

  Host& host = Host::Get();
  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment;  // restored in TearDown
  std::string module, load_error;
  std::vector<std::wstring> boxes;
  std::vector<win32::BrowseForFolderRequest> browses;
  std::optional<std::wstring> browse_answer;
  std::vector<std::vector<std::wstring>> notices;
  win32::HWND notice_owner = reinterpret_cast<win32::HWND>(1);
};

}  // namespace nubra4rhino_test
