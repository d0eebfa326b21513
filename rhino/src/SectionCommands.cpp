// The section commands: add a normal, two-point or curve section, remove
// them all, and the Section page's step and position actions for toolbars
// and scripts.
#include <cmath>

#include "Nubra4RhinoDockBar.h"
#include "DockBarPropPageSection.h"
#include "Ids.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoSectionData.h"
#include "SectionGetters.h"
#include "nubrabase/NubraBaseEnv.h"
#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

namespace {

// Writes an error entry (level 2) to the engine log under this command unit's name.
void LogCommandFault(int line) { nbbase::g_NbWriteLog(2, nullptr, 0, false, "cmdNubra4RhinoSection", line); }

// Below this length two picks count as one point.
constexpr double kDegenerate = 1.490116119385e-8;
// Cosine of 89 degrees: a view at least this close to edge-on sees a plane as a line.
constexpr double kEdgeOn = 0.017452406437283376;

// The view's direction when GetViewDirection yields one, else the fallback.
ON_3dVector ViewDirectionOr(const CRhinoViewport& viewport, const ON_3dVector& fallback) {
  double dir[3];
  return GetViewDirection(viewport.VP(), dir) ? ON_3dVector(dir) : fallback;
}

void Store(double out[3], const ON_3dVector& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
void Store(double out[3], const ON_3dPoint& p) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }

// A two-point or curve section turns its view to itself at the next idle.
void FollowNewSection(CNubra4RhinoSectionData& section) {
  // Only an active section with a view follows. Its view state is saved first, so the view can be
  // given back when the section goes.
  if (!section.m_bActive || section.m_pView == nullptr) return;
  section.m_bViewUpdatePending = true;
  section.SaveViewState();
}

class CCommandNubra4Rhino_AddNormalSection : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a01"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_AddNormalSection"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_AddNormalSection"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoView* active = RhinoApp().ActiveView();
    if (active == nullptr) return nothing;
    // The normal section needs a parallel projection in the active view; otherwise the command
    // prints a notice and makes nothing.
    if (!active->ActiveViewport().IsParallelProjection()) {
      // A perspective view has no plane parallel to it that stays put.
      RhinoApp().Print((nbbase::NubraBaseEnv::LoadStringW(L"Section", L"NeedsParallelView") + L"\n").c_str());
      return nothing;
    }
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) {
      LogCommandFault(__LINE__);
      return nothing;
    }
    const CRhinoViewport& viewport = active->ActiveViewport();
    const ON_Plane cplane = viewport.ConstructionPlane().m_plane;
    // dir is used only to find a side view; the section's normal itself comes from the
    // construction plane.
    const ON_3dVector dir = ViewDirectionOr(viewport, cplane.Normal());

    // Depth of the section: the centre of the first side view that sees the
    // active view's construction plane edge-on.
    ON_3dPoint depth(0, 0, 0);
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
      ON_SimpleArray<CRhinoView*> views;
      doc->GetViewList(views, true, true);
      for (int i = 0; i < views.Count(); ++i) {
        CRhinoView* view = views[i];
        if (view == nullptr || view == active) continue;
        const CRhinoViewport& side = view->ActiveViewport();
        if (!side.IsParallelProjection()) continue;
        const ON_3dVector dir2 = ViewDirectionOr(side, side.ConstructionPlane().m_plane.Normal());
        // Skips views that are not close to perpendicular: |dir · dir2| must be at most the cosine
        // of 89 degrees.
        if (std::fabs(dir * dir2) > kEdgeOn) continue;
        ON_Line line;
        const ON_Viewport& vp = side.VP();
        // The frustum line through the side view's centre pixel; its midpoint is taken as the
        // depth.
        if (!vp.GetFrustumLine(vp.ScreenPortWidth() / 2, vp.ScreenPortHeight() / 2, line)) continue;
        depth = line.PointAt(0.5);
        break;
      }
    }
    const ON_3dVector n = cplane.Normal();
    // Moves the plane origin along the normal to the depth's level. With origin (0,0,0), n (0,0,1)
    // and depth (5,3,7), this gives (0,0,7). With no side view, the depth stays at the world
    // origin.
    const ON_3dPoint origin = cplane.Origin() + ((depth - cplane.Origin()) * n) * n;

    CNubra4RhinoSectionData* section = data->AddSection(SECTION_NORMAL, active);
    if (section == nullptr) {
      LogCommandFault(__LINE__);
      return failure;
    }
    // Positions are divided by the draw scale so the section stores them in point-cloud units.
    const double s = SectionDrawScale();
    double v[3];
    Store(v, n);
    section->SetNormal(v);
    Store(v, cplane.Xaxis());
    section->SetAxis(v);
    Store(v, origin / s);
    section->SetOrigin(v);
    // Runs after normal, axis and origin are all set.
    section->SyncConstructionPlane(true);
    data->m_bRedrawPending = true;
    return success;
  }
};

class CCommandNubra4Rhino_Add2PointsSection : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a02"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_Add2PointsSection"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_Add2PointsSection"; }
  result RunCommand(const CRhinoCommandContext&) override {
    Nubra4RhinoData* data = GetData();
    if (data == nullptr || RhinoApp().ActiveDoc() == nullptr) {
      LogCommandFault(__LINE__);
      return nothing;
    }
    CRhinoGetPoint start;
    start.SetCommandPrompt(L"Start point");
    start.ConstrainToConstructionPlane(false, false);
    // Snapping to the construction plane is turned off for both picks, so raw points are taken and
    // projected afterwards.
    if (start.GetPoint(nullptr, false) != CRhinoGet::point) return nothing;
    CRhinoView* pick_view = start.View();
    // The view of the first pick must use a parallel projection, and must still do so after the
    // second pick; otherwise nothing is made.
    if (pick_view == nullptr || !pick_view->ActiveViewport().IsParallelProjection()) return nothing;
    const ON_3dPoint p1 = start.Point();

    CGetLineEndPoint end;
    end.m_startPoint = p1;
    end.SetCommandPrompt(L"End Point");
    end.ConstrainToConstructionPlane(false, false);
    end.SetBasePoint(p1, false);
    end.DrawLineFromPoint(p1, true);
    if (end.GetPoint(nullptr, false) != CRhinoGet::point) return nothing;
    if (!pick_view->ActiveViewport().IsParallelProjection()) return nothing;
    const ON_3dPoint p2 = end.Point();

    const ON_Plane cplane = pick_view->ActiveViewport().ConstructionPlane().m_plane;
    // Both points are projected onto that view's construction plane before the line is formed.
    const ON_3dPoint q1 = cplane.ClosestPointTo(p1), q2 = cplane.ClosestPointTo(p2);
    ON_3dVector d = q2 - q1;
    if (d.Length() < kDegenerate) return nothing;
    d = d / d.Length();
    // The normal lies in the construction plane, across the picked line, so the section plane
    // contains the line and the construction-plane normal.
    ON_3dVector v = ON_CrossProduct(d, cplane.Normal());
    if (v.Length() < kDegenerate) return nothing;
    v = v / v.Length();

    CRhinoGetView get_view;
    get_view.SetCommandPrompt(L"Select view");
    if (get_view.GetView() != CRhinoGet::view || get_view.View() == nullptr) return nothing;

    // The section belongs to a separately chosen view, which can differ from the view the points
    // were picked in.
    CNubra4RhinoSectionData* section = data->AddSection(SECTION_TWO_POINTS, get_view.View());
    if (section == nullptr) {
      LogCommandFault(__LINE__);
      return failure;
    }
    const double s = SectionDrawScale();
    double values[3];
    Store(values, d);
    section->SetAxis(values);
    Store(values, v);
    section->SetNormal(values);
    // The origin is the midpoint of the projected picks, in point-cloud units.
    Store(values, (q1 + q2) / 2 / s);
    section->SetOrigin(values);
    FollowNewSection(*section);
    section->SyncConstructionPlane(true);
    data->m_bRedrawPending = true;
    return success;
  }
};

class CCommandNubra4Rhino_AddCurveSection : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a03"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_AddCurveSection"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_AddCurveSection"; }
  result RunCommand(const CRhinoCommandContext&) override {
    Nubra4RhinoData* data = GetData();
    if (data == nullptr || RhinoApp().ActiveDoc() == nullptr) {
      LogCommandFault(__LINE__);
      return nothing;
    }
    CGetCurve get_curve;
    get_curve.SetCommandPrompt(L"Pick path curve");
    get_curve.SetGeometryFilter(CRhinoGetObject::curve_object);
    if (get_curve.GetObjects(1, 1) != CRhinoGet::object) return nothing;
    const CRhinoObjRef& picked = get_curve.Object(0);
    const auto* curve_object = dynamic_cast<const CRhinoCurveObject*>(picked.Object());
    // Only a curve object whose geometry is a curve is taken.
    if (curve_object == nullptr || ON_Curve::Cast(picked.Curve()) == nullptr) return nothing;

    CRhinoGetView get_view;
    get_view.SetCommandPrompt(L"Select view");
    if (get_view.GetView() != CRhinoGet::view || get_view.View() == nullptr) return nothing;

    CNubra4RhinoSectionData* section = data->AddSection(SECTION_CURVE, get_view.View());
    if (section == nullptr) {
      LogCommandFault(__LINE__);
      return failure;
    }
    // The path curve must be set before samples are read, since GetCurveSamples follows it.
    section->SetPathCurve(curve_object);
    const std::vector<CurveSample>& samples = section->GetCurveSamples();
    // An empty sample list returns failure after the section has been added.
    if (samples.empty()) return failure;
    // The section starts at the first sample along the curve.
    section->MoveToSample(samples.front());
    FollowNewSection(*section);
    section->SyncConstructionPlane(true);
    data->m_bRedrawPending = true;
    return success;
  }
};

class CCommandNubra4Rhino_RemoveAllSection : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a04"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_RemoveAllSection"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_RemoveAllSection"; }
  // The command result follows whatever RemoveAllSections reports.
  result RunCommand(const CRhinoCommandContext&) override { return RemoveAllSections() ? success : failure; }
};

// The page of a dock bar that exists and has been shown once.
CNubra4RhinoDockBarPropPageSection* FindSectionPage() {
  // Null when there is no dock bar or it has no section page yet. Each of the three page commands
  // then does nothing.
  auto* bar = dynamic_cast<CNubra4RhinoDockBar*>(RhinoUiDockBarManager().FindDockBar(CNubra4RhinoDockBar::ID()));
  return bar != nullptr ? bar->GetSectionPage() : nullptr;
}

class CCommandNubra4Rhino_NextSection : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a05"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_NextSection"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_NextSection"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CNubra4RhinoDockBarPropPageSection* page = FindSectionPage();
    if (page == nullptr) return nothing;
    page->OnNextSlice();
    return success;
  }
};

class CCommandNubra4Rhino_PreviousSection : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a06"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_PreviousSection"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_PreviousSection"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CNubra4RhinoDockBarPropPageSection* page = FindSectionPage();
    if (page == nullptr) return nothing;
    page->OnPrevSlice();
    return success;
  }
};

class CCommandNubra4Rhino_SetSlicePosition : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return UuidOf(L"5d0c7a31-9e2b-4c61-8f3a-2b7e6d1c4a07"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_SetSlicePosition"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_SetSlicePosition"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CNubra4RhinoDockBarPropPageSection* page = FindSectionPage();
    if (page == nullptr) return nothing;
    page->OnSetSlicePosition();
    return success;
  }
};

// Built after the plug-in object, like every command of the module.
CCommandNubra4Rhino_AddNormalSection the_add_normal_section_command;
// Each command object registers itself with the host when it is constructed.
CCommandNubra4Rhino_Add2PointsSection the_add_two_points_section_command;
CCommandNubra4Rhino_AddCurveSection the_add_curve_section_command;
CCommandNubra4Rhino_RemoveAllSection the_remove_all_section_command;
CCommandNubra4Rhino_NextSection the_next_section_command;
CCommandNubra4Rhino_PreviousSection the_previous_section_command;
CCommandNubra4Rhino_SetSlicePosition the_set_slice_position_command;

}  // namespace

}  // namespace nb4rhino
