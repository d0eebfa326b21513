#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nubrabase/NbbTypes.h"
#include "nubrabase/NbvClipPlanes.h"
#include "nubrabase/NbvViewCondition.h"

namespace nbbase {

class NbmFiles;
class NbmPointCloud;
class NbvCloudBuffers;
class NbvPointRaster;
struct NbvPointTransform;
class NbvDrawMethodManager;

// What the renderer knows of a view after asking its getter.
class NbvDrawMethodManagerViewInfo {
 public:
  enum RenderTarget { kRenderTargetDefault = 0, kRenderTargetOffscreen = 1 };

  // The host's answers about its views, asked in slot order during a draw
  // (see the README). The base keeps the renderer it is installed in.
  class ViewInfoGetter {
   public:
    virtual ~ViewInfoGetter() = default;
    virtual bool CanDrawView(int viewId) = 0;
    virtual bool ShouldInterruptDraw(int viewId) = 0;
    virtual bool IsPerspectiveView(int viewId) = 0;
    virtual RenderTarget GetRenderTarget(int viewId);
    virtual bool GetWorldToCameraMatrix(int viewId, NbbMatrix4& matrix) = 0;
    virtual bool GetModelviewMatrixOfSecondEye(int viewId, NbbMatrix4& matrix);
    virtual bool GetProjectionMatrix(int viewId, NbbMatrix4& matrix) = 0;
    virtual bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& nearDist,
                            double& farDist) = 0;
    virtual bool GetViewScreenPort(int viewId, int* left, int* right, int* bottom, int* top) = 0;
    virtual void GetViewIdsToDraw(std::vector<int>& ids) = 0;
    virtual void RedrawView(int viewId) = 0;
    virtual void MarkDrawStartTime() = 0;
    virtual void FlushPendingInvalidate(int viewId) = 0;
    virtual double GetOffAxisDistance(int viewId);

    NbvDrawMethodManager* GetManager() const { return m_pManager; }

   private:
    friend class NbvDrawMethodManager;
    NbvDrawMethodManager* m_pManager = nullptr;
  };

  NbbMatrix4 m_cameraMatrix;                 // world (document units) to camera
  NbbMatrix4 m_projectionMatrix;             // camera to clip space
  double m_frustum[6] = {0, 0, 0, 0, 0, 0};  // left, right, bottom, top, near, far
  double m_frustumWidth = 0, m_frustumHeight = 0;
  int m_screenPort[4] = {0, 0, 0, 0};  // left, right, bottom, top
  bool m_bPerspective = false;
  // Set while the first frame after an invalidation is drawn: it is never interrupted.
  bool m_bFirstFlag = true;
  bool m_bValid = false;  // the getter answered every question of the last draw

  // World point (document units) to screen pixels (x right, y down from the
  // screen port's top) and depth 0 (near) to 1 (far). False when the view is
  // unknown or the point is behind the camera.
  bool WorldToScreenDouble(const double world[3], double screen[3]) const;
  bool ScreenToWorldDouble(const double screen[3], double world[3]) const;
  bool ScreenToWorld(int x, int y, double depth, double world[3]) const;
};

struct NbvDrawMethodManagerViewStatus {
  double m_dFarLimit = 0;            // farthest depth drawn (0..1)
  std::uint64_t m_iDrawnPoints = 0;  // points the last draw sent (clip planes cut those of blocks they cross)
  bool m_bContinue = false;          // the last draw was interrupted and has more to draw
  int m_iStatus = 0;                 // 0 none, 1 complete, 2 interrupted, 3 failed, 4 not allowed
  double m_dLastDepth = 0, m_dCurrentDepth = 0;
  // The view's picture is part drawn: its last draw was stopped and no draw
  // has completed since. Cleared by an invalidation and by a complete draw.
  bool m_bFlag = false;
  int m_iCount = 0;  // complete draws since the view's buffers were last invalidated
};

// How a view colours points.
class NbvPointColorOverrideMethod {
 public:
  enum UseColorSetColorsType { kGrey = 0, kHue = 1 };
  static constexpr int kSelectBoxCount = 8;

  void SetUseColorByOriginal() { mode_ = 0; }
  void SetUseColorByIntensity() { mode_ = 1; }
  void SetUseColorByHeight() { mode_ = 2; }
  // None of the three: points take their layer's colour, else white.
  void SetUseColorByNone() { mode_ = 3; }
  bool IsUseColorByNone() const { return mode_ == 3; }
  bool IsUseColorByOriginal() const { return mode_ == 0; }
  bool IsUseColorByIntensity() const { return mode_ == 1; }
  bool IsUseColorByHeight() const { return mode_ == 2; }

  void SetUseColorIntensityColors(UseColorSetColorsType t) { intensityColors_ = t; }
  UseColorSetColorsType GetUseColorIntensityColors() const { return intensityColors_; }
  // -10..10: stretches (> 0) or flattens (< 0) the intensity scale around its middle.
  void SetUseColorIntensityContrastCoef(int c) { contrast_ = c < -10 ? -10 : c > 10 ? 10 : c; }
  int GetUseColorIntensityContrastCoef() const { return contrast_; }
  void SetIntensityRangeMin(std::uint16_t v) { intensityMin_ = v; }
  void SetIntensityRangeMax(std::uint16_t v) { intensityMax_ = v; }
  std::uint16_t GetIntensityRangeMin() const { return intensityMin_; }
  std::uint16_t GetIntensityRangeMax() const { return intensityMax_; }

  void SetUseColorHeightTop(float mm) { heightTop_ = mm; }
  void SetUseColorHeightBottom(float mm) { heightBottom_ = mm; }
  float GetUseColorHeightTop() const { return heightTop_; }
  float GetUseColorHeightBottom() const { return heightBottom_; }
  void SetUseColorHeightColors(UseColorSetColorsType t) { heightColors_ = t; }
  UseColorSetColorsType GetUseColorHeightColors() const { return heightColors_; }
  // 0 repeat, 1 no repeat (clamped), 2 only in range (others keep their colour).
  void SetUseColorHeightRepeatType(int t) { repeat_ = t; }
  int GetUseColorHeightRepeatType() const { return repeat_; }
  // 0 x, 1 y, 2 z, 3 work plane.
  void SetHeightTintsDirectionType(int t) { direction_ = t; }
  int GetHeightTintsDirectionType() const { return direction_; }
  void SetHeightWorkPlane(double scale, const double origin[3], const double normal[3]);
  void GetHeightWorkPlane(double& scale, double origin[3], double normal[3]) const;

  void SetColorBarLineColor(const std::uint8_t rgba[4]);
  void GetColorBarLineColor(std::uint8_t rgba[4]) const;
  void SetColorBarStringColor(const std::uint8_t rgba[4]);
  void GetColorBarStringColor(std::uint8_t rgba[4]) const;
  bool m_bShowColorBar = false;

  void SetEnabledSelectBox(int slot, bool on);
  bool IsEnabledSelectBox(int slot) const;
  // box in the box's own frame (min xyz, max xyz, mm); matrix places it,
  // inverse is its inverse.
  void SetSelectBox(int slot, const double box[6], const NbbMatrix4& matrix, const NbbMatrix4& inverse);
  void SetColorInSelectBox(int slot, const std::uint8_t rgba[4]);
  void GetColorInSelectBox(int slot, std::uint8_t rgba[4]) const;

  void SetUseColorOne(bool on) { useOne_ = on; }
  bool IsUseColorOne() const { return useOne_; }
  void SetColorOne(const std::uint8_t rgba[4]);
  void GetColorOne(std::uint8_t rgba[4]) const;

  // The colour of one point (mm position after the cloud's matrix). False:
  // leave the point's own colour.
  bool Colour(const double mm[3], const std::uint16_t* intensity, std::uint8_t rgba[4]) const;
  // Colour of t in 0..1 on a scale.
  static void Scale(UseColorSetColorsType type, double t, std::uint8_t rgba[4]);
  // Every setting Colour reads, as bytes: two methods with equal keys colour
  // every point alike.
  void AppendKey(std::string& key) const;
  // Whether Colour needs the point's position (height, select boxes).
  bool NeedsPosition() const;

 private:
  struct SelectBox {
    bool on = false;
    double box[6] = {0, 0, 0, 0, 0, 0};
    NbbMatrix4 matrix, inverse;
    std::uint8_t rgba[4] = {255, 255, 0, 255};
  };
  int mode_ = 0;
  UseColorSetColorsType intensityColors_ = kGrey, heightColors_ = kHue;
  int contrast_ = 0;
  std::uint16_t intensityMin_ = 0, intensityMax_ = 65535;
  float heightTop_ = 1000, heightBottom_ = 0;
  int repeat_ = 1, direction_ = 2;
  double planeScale_ = 1, planeOrigin_[3] = {0, 0, 0}, planeNormal_[3] = {0, 0, 1};
  std::uint8_t barLine_[4] = {255, 255, 255, 255}, barString_[4] = {255, 255, 255, 255};
  SelectBox boxes_[kSelectBoxCount];
  bool useOne_ = false;
  std::uint8_t one_[4] = {255, 255, 255, 255};
};

// A thing drawn by the host in a view after the points. Registered with one
// renderer at a time; destroying it unregisters it.
class NbvSymbol {
 public:
  NbvSymbol() = default;
  virtual ~NbvSymbol();
  NbvSymbol(const NbvSymbol&) = delete;
  NbvSymbol& operator=(const NbvSymbol&) = delete;
  virtual void DrawInView(int viewId) = 0;
  NbvDrawMethodManager* GetManager() const { return m_pManager; }

 private:
  friend class NbvDrawMethodManager;
  NbvDrawMethodManager* m_pManager = nullptr;
};

// Draws clouds with OpenGL into the current context, one view at a time.
class NbvDrawMethodManager {
 public:
  NbvDrawMethodManager();
  ~NbvDrawMethodManager();
  NbvDrawMethodManager(const NbvDrawMethodManager&) = delete;
  NbvDrawMethodManager& operator=(const NbvDrawMethodManager&) = delete;

  // Document units per millimetre.
  double GetDrawScale() const { return drawScale_; }
  void SetDrawScale(double scale);
  void SetDrawScaleUnitString(const wchar_t* unit) { unit_ = unit ? unit : L""; }
  const wchar_t* GetDrawScaleUnitString() const { return unit_.c_str(); }

  // Ids run 0, 1, ... until ResetDrawMethodManager forgets every view.
  int RegisterNewViewID(bool offscreen, bool stereo);
  int GetViewIDNum() const { return static_cast<int>(views_.size()); }
  void ResetDrawMethodManager();
  // Takes ownership when owned; the getter's base then keeps this renderer.
  void SetViewInfoGetter(NbvDrawMethodManagerViewInfo::ViewInfoGetter* getter, bool owned);
  NbvDrawMethodManagerViewInfo::ViewInfoGetter* GetViewInfoGetter() const { return getter_; }

  // Draws the shown clouds of files into the current GL context. target: bit 1
  // point clouds, bit 2 reference models (drawn by the host). False for an
  // unknown view, no getter, a getter that fails a question, or no memory for
  // a cloud's points; true also when the view may not draw now or the draw was
  // stopped. Damaged blocks are not drawn; the first draw that meets them logs
  // their cloud.
  bool Draw(int viewId, NbmFiles& files, int target);
  bool DrawSymbols(int viewId);
  void AddSymbol(NbvSymbol* symbol);
  void RemoveSymbol(NbvSymbol* symbol);
  std::size_t GetSymbolNum() const { return symbols_.size(); }
  bool SetClipPlanes(int viewId, const NbvClipPlanes& planes);
  const NbvClipPlanes* GetClipPlanes(int viewId) const;

  double GetMinDrawPixelReciprocal(int viewId) const;
  void SetMinDrawPixelReciprocal(int viewId, double value);
  float GetPointSize(int viewId) const;
  void SetPointSize(int viewId, float size);
  bool IsEnabledAdaptivePointSize(int viewId) const;
  void SetEnabledAdaptivePointSize(int viewId, bool on);
  bool IsEnabledEDLshader(int viewId) const;
  void SetEnabledEDLshader(int viewId, bool on);
  float GetEDLstrength(int viewId) const;
  void SetEDLstrength(int viewId, float value);
  float GetEDLradius(int viewId) const;
  void SetEDLradius(int viewId, float value);

  void SetPrinting(bool printing) { printing_ = printing; }
  bool IsPrinting() const { return printing_; }
  void InvalidateGLDepthAndColorBuffer(int viewId);
  // Invalidates every view and asks the getter to redraw those it lists.
  void InvalidateGLDepthAndColorBuffer_For_AllViews();
  // Invalidates the view's buffers and asks the getter to redraw it.
  void InvalidateView(int viewId);

  NbvDrawMethodManagerViewInfo GetViewInfo(int viewId) const;
  NbvDrawMethodManagerViewStatus GetViewStatus(int viewId) const;
  NbvPointColorOverrideMethod* GetColorOverrideMethod(int viewId);

  void SetEnabledAsyncDraw(bool on) { async_ = on; }
  bool IsEnabledAsyncDraw() const { return async_; }
  // Drawing runs on the calling thread: an asynchronous draw never succeeds.
  bool IsSucceededAsyncDraw() const { return false; }
  static void SetEnabledPointCloudGLBufferDraw(bool on);
  static bool IsEnabledPointCloudGLBufferDraw();
  static std::uint64_t s_iPointNumLimitForVBO;

  void SetDrawWay(int way) { drawWay_ = way < 0 || way > 2 ? 2 : way; }
  int GetDrawWay() const { return drawWay_; }
  void SetDrawWayAuto_FineForSmallPointNum(bool on) { fineForSmall_ = on; }
  bool GetDrawWayAuto_FineForSmallPointNum() const { return fineForSmall_; }
  void SetDrawWayAuto_NumberForFineForSmallPointNum(std::uint64_t n) { fineNumber_ = n; }
  std::uint64_t GetDrawWayAuto_NumberForFineForSmallPointNum() const { return fineNumber_; }
  void SetDrawWayAuto_FineFor1Poc(bool on) { fineFor1Poc_ = on; }
  bool GetDrawWayAuto_FineFor1Poc() const { return fineFor1Poc_; }
  void SetMemorySavingMode(bool on) { memorySaving_ = on; }
  bool GetMemorySavingMode() const { return memorySaving_; }

  void SetShowPointCloud(bool on) { showPointCloud_ = on; }
  bool IsShowPointCloud() const { return showPointCloud_; }
  void SetEnabledPointCloudSimpleDraw(bool on) { simpleDraw_ = on; }
  bool IsEnabledPointCloudSimpleDraw() const { return simpleDraw_; }
  void SetShowRefModel(bool on) { showRefModel_ = on; }
  bool IsShowRefModel() const { return showRefModel_; }
  // Point size, colour mode and density of every view, draw way, models shown.
  void SetCondition(const NbvViewCondition& condition);

  // The shown cloud point whose screen position is nearest screenPoint
  // (pixels, y down) within radius pixels in the view's last drawn camera;
  // ties go to the point nearer the eye. xyz in mm, pixel its screen position.
  bool GetRough3DPoint(int viewId, const double screenPoint[2], int radius, double xyz[3], double pixel[2]);

  // Points polled between two ShouldInterruptDraw questions.
  void SetInterruptPollInterval(std::uint64_t points) { pollInterval_ = points == 0 ? 1 : points; }
  std::uint64_t GetInterruptPollInterval() const { return pollInterval_; }

  // Where the view's last draw put the colour bar's scale: pixels of the
  // screen port from its lower left corner (left, bottom, right, top). False
  // when that draw showed no colour bar; the host writes the scale's values
  // beside it.
  bool GetColourBarRect(int viewId, int rect[4]) const;

  // Counters for tests.
  std::uint64_t GetDrawCount() const { return drawCount_; }
  std::uint64_t GetInvalidateCount(int viewId) const;

  // Share of each block's points a view draws now: its density (at most 1),
  // a quarter of it when the draw way is speed (0, or auto choosing speed).
  double GetDrawnFraction(int viewId, const NbmFiles& files) const;
  // Drops the clouds' points held between draws; the next draw reads the
  // clouds again.
  void ReleaseGLResources();

 private:
  struct View;
  View* Find(int viewId);
  const View* Find(int viewId) const;
  bool DrawClouds(int viewId, View& view, NbmFiles& files);
  bool DrawCloud(int viewId, View& view, NbmFiles& files, NbmPointCloud& cloud, const NbvPointTransform& transform,
                 double fraction, std::uint64_t& sincePoll, bool& interrupted);
  void DrawColourBar(View& view);

  double drawScale_ = 1.0;
  std::wstring unit_ = L"mm";
  std::vector<std::unique_ptr<View>> views_;
  NbvDrawMethodManagerViewInfo::ViewInfoGetter* getter_ = nullptr;
  bool ownsGetter_ = false;
  std::vector<NbvSymbol*> symbols_;
  NbmFiles* lastFiles_ = nullptr;
  bool printing_ = false, async_ = false;
  int drawWay_ = 2;
  bool fineForSmall_ = true, fineFor1Poc_ = false, memorySaving_ = true;
  std::uint64_t fineNumber_ = 50000000;
  bool showPointCloud_ = true, simpleDraw_ = false, showRefModel_ = true;
  std::uint64_t pollInterval_ = 65536;
  std::uint64_t drawCount_ = 0;
  // Points of the clouds drawn, by the cloud's serial.
  std::map<std::uint64_t, std::unique_ptr<NbvCloudBuffers>> buffers_;
  std::unique_ptr<NbvPointRaster> raster_;
  std::set<std::uint64_t> reportedDamage_;  // clouds whose damaged blocks were logged
  static bool s_bGLBufferDraw;
};

// Writes width x height pixels of colour (RGBA bytes) and depth (0 to 1) at
// the origin of the current GL framebuffer, rows from the bottom, whatever the
// tests, masks and blending in force; GL's state is left as it was.
void NbvWritePixels(int width, int height, const std::uint8_t* rgba, const float* depth);

}  // namespace nbbase
