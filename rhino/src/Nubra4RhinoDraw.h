#pragma once
// The single owner of the point-cloud renderer: gives every host view a view
// id, answers the renderer's questions about views, snaps point picking to
// cloud points, and forgets views when they or their document go.

#include <map>
#include <vector>

#include "KeptFrames.h"
#include "Nubra4RhinoEventWatcher.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "rhino_sdk/rhinoSdk.h"

class Nubra4RhinoDraw : public CRhinoMouseCallback, public CNubra4RhinoEventWatcher {
 public:
  // The renderer's questions about views, answered from the host's views.
  class ViewInfoGetter : public nbbase::NbvDrawMethodManagerViewInfo::ViewInfoGetter {
   public:
    bool CanDrawView(int viewId) override;
    bool ShouldInterruptDraw(int viewId) override;
    bool IsPerspectiveView(int viewId) override;
    bool GetWorldToCameraMatrix(int viewId, nbbase::NbbMatrix4& matrix) override;
    bool GetProjectionMatrix(int viewId, nbbase::NbbMatrix4& matrix) override;
    bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& nearDist,
                    double& farDist) override;
    bool GetViewScreenPort(int viewId, int* left, int* right, int* bottom, int* top) override;
    void GetViewIdsToDraw(std::vector<int>& ids) override;
    void RedrawView(int viewId) override;
    void MarkDrawStartTime() override;
    void FlushPendingInvalidate(int viewId) override;
    // After a draw stopped by the wheel: once the wheel has been quiet for
    // 200 ms, redraw the active view.
    void SettleAfterWheel();
    bool MayDraw(int viewId);

    int m_iDrawStartTime = 0;
    int m_iLastCanDraw = -1;       // the last answer of CanDrawView: 0 no, 1 yes, -1 not asked
    int m_iPendingInvalidate = 0;  // 0 none, 1 stopped by the wheel, -1 waiting for the wheel to settle
    int m_iWheelQuietSince = -1;
    // The drawing policies, read from the user configuration at the first
    // call that needs them (-1: the default).
    int m_iOtherViewPolicy = -1;
    bool m_bOtherViewPolicyRead = false;
    int m_iButtonPolicy = -1;
    bool m_bButtonPolicyRead = false;
    int m_iLastPollTime = 0;
  };

  Nubra4RhinoDraw();
  ~Nubra4RhinoDraw() override;
  Nubra4RhinoDraw(const Nubra4RhinoDraw&) = delete;
  Nubra4RhinoDraw& operator=(const Nubra4RhinoDraw&) = delete;

  // The view's id, registering the view on first use; -1 for null.
  int GetViewId(CRhinoView* view);
  CRhinoView* GetViewById(int viewId) const;
  void SetOperatingViewId(int viewId);
  // Redraws the view given and every other view the drawer knows.
  void RedrawAllViews(CRhinoView* view);
  void ResetViews();
  virtual void OnIdle();
  void SnapToPointCloud(CRhinoView* view, const ON_2iPoint& point);
  ViewInfoGetter* GetGetter() const;
  // The camera, projection, size and draw scale the view would draw with now;
  // false when the getter cannot tell.
  bool CurrentFrameKey(int viewId, FrameKey& key);

  void OnBeginMouseMove(unsigned int view_serial, unsigned int flags, const ON_2iPoint& point) override;
  void OnCloseDocument(CRhinoDoc&) override { ResetViews(); }
  void OnNewDocument(CRhinoDoc& doc) override {
    ResetViews();
    UseUnitsOf(doc);
  }
  // A merge keeps the open document's views and their settings. The views
  // were forgotten when the last document closed, and the settings the
  // document read gave its views stay.
  void OnEndOpenDocument(CRhinoDoc& doc, const wchar_t*, BOOL merge, BOOL) override {
    if (!merge) UseUnitsOf(doc);
  }
  // The renderer's draw scale and unit text from the document's unit: clouds
  // added before any view has drawn are boxed and fitted in its units.
  void UseUnitsOf(const CRhinoDoc& doc);
  // A closed view must not stay in the maps: later redraws would reach it.
  void OnDestroyView(CRhinoView* view) override;

  nbbase::NbvDrawMethodManager m_manager;
  std::map<CRhinoView*, int> m_mapViewToId;
  std::map<int, CRhinoView*> m_mapIdToView;
  bool m_bSnapToPoint = true;
  bool m_bSnapToPointPrecisely = false;
  int m_iOperatingViewId = -1;
  // With flicker reduction, what each view's clouds last drew.
  KeptFrames m_keptFrames;
  // Set by the display conduit around its draw of one view: the getter's
  // frustum and projection come from this viewport while it draws.
  bool m_bDrawing = false;
  ON_Viewport m_drawViewport;
  // The clouds picking snaps to: the data singleton's, entered by it while it
  // lives (not owned).
  nbbase::NbmFiles* m_pSnapClouds = nullptr;
};

// The drawer, built on the first call; null only once it has been destroyed
// at module exit.
Nubra4RhinoDraw* GetDrawer();
