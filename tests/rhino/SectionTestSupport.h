// Sections in the headless host: the plug-in loaded with a document, its
// data singleton and drawer, the Section page found through the dock bar's
// windows, and the geometry of views on screen.
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "Nubra4RhinoSectionData.h"
#include "PlugInHostTest.h"

namespace nubra4rhino_test {

using nb4rhino::CNubra4RhinoSectionData;

struct SectionTest : PlugInHostTest {
  void LoadWithDocument(ON::LengthUnitSystem units = ON::LengthUnitSystem::Millimeters, int width = 400,
                        int height = 300) {
    SaveWorkFolder(WorkDir());
    ASSERT_TRUE(Load()) << load_error;
    host.NewDocument(units, width, height);
    data = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")();
    drawer = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(drawer, nullptr);
  }
  CRhinoView& View(const wchar_t* name) {
    CRhinoView* view = host.FindView(name);
    EXPECT_NE(view, nullptr) << "no view named " << win32::WideToUtf8(name);
    return *view;
  }
  CNubra4RhinoSectionData& Section(std::size_t i) {
    EXPECT_LT(i, data->m_sections.size());
    return *data->m_sections.at(i);
  }
  // Screen position (pixels, y down) of a document point in a view.
  static ON_3dPoint ToScreen(CRhinoView& view, const ON_3dPoint& point) {
    ON_Xform xform;
    EXPECT_TRUE(view.ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, xform));
    return xform * point;
  }
  static ON_2iPoint Pixel(CRhinoView& view, const ON_3dPoint& point) {
    const ON_3dPoint s = ToScreen(view, point);
    return {static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y))};
  }
  // A normal section in the Top view (horizontal) at height z (document
  // units), added through its command with a Front view panned to z.
  void AddHorizontalSectionAt(double z) {
    CRhinoView& front = View(L"Front");
    ON_Viewport vp = front.ActiveViewport().VP();
    ON_3dPoint camera = vp.CameraLocation();
    camera.z = z;
    vp.SetCameraLocation(camera);
    front.ActiveViewport().SetVP(vp, true);
    host.SetActiveView(&View(L"Top"));
    ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_AddNormalSection"), CRhinoCommand::success);
  }

  // Windows of the dock bar.
  static CWnd* FindWindow(CWnd* root, const std::function<bool(CWnd*)>& match) {
    if (root == nullptr) return nullptr;
    if (match(root)) return root;
    for (CWnd* child : root->Children())
      if (CWnd* found = FindWindow(child, match)) return found;
    return nullptr;
  }
  // Shows the dock bar and answers the Section page (template 5010).
  CDialog* ShowSectionPage() {
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino"), CRhinoCommand::success);
    const auto* record = DockBar();
    if (record == nullptr) return nullptr;
    return static_cast<CDialog*>(FindWindow(record->bar->DockBarClientWnd(), [](CWnd* w) {
      auto* dialog = dynamic_cast<CDialog*>(w);
      return dialog != nullptr && dialog->template_id() == 5010;
    }));
  }
  template <class Control>
  static Control& Item(CDialog* page, int id) {
    auto* control = dynamic_cast<Control*>(page->GetDlgItem(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return *control;
  }

  Nubra4RhinoData* data = nullptr;
  Nubra4RhinoDraw* drawer = nullptr;
};

}  // namespace nubra4rhino_test
