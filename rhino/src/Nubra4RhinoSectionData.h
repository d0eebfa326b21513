#pragma once
// One section: a plane that cuts the point clouds of its own view, and its
// markers in the other views. Positions, thickness and step are held in
// point-cloud units (mm); the draw scale turns them into document units.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nubrabase/NbvClipPlanes.h"
#include "SectionGeometry.h"
#include "SectionModel.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

enum SectionType { SECTION_NORMAL = 0, SECTION_TWO_POINTS = 1, SECTION_CURVE = 2 };

class CNubra4RhinoSectionData {
 public:
  // The marker of this section in one view. It is drawn and dragged above
  // the data, in its own files, which also hold SetMarkerView and FindMarker:
  // the section owns its markers only as the renderer symbols they are.
  class PairSymbol;

  // colourOrder: the channel order of the next new section's colour, which
  // the construction moves on, so that sections made in a row look different.
  CNubra4RhinoSectionData(int type, int& colourOrder);
  virtual ~CNubra4RhinoSectionData();
  CNubra4RhinoSectionData(const CNubra4RhinoSectionData&) = delete;
  CNubra4RhinoSectionData& operator=(const CNubra4RhinoSectionData&) = delete;

  // Forgets the marker and the saved state of a view being destroyed.
  virtual void OnViewDestroyed(CRhinoView* view);
  // Applies a pending view update; always true.
  virtual bool OnIdleUpdate(unsigned int);

  // Rebuilt when the plane or the slice settings changed.
  const nbbase::NbvClipPlanes& GetClipPlanes();
  void SetOrigin(const double origin[3]);
  void SetNormal(const double normal[3]);
  void SetAxis(const double axis[3]);
  // Binds the path curve of a curve section; the samples are rebuilt when it
  // differs from the one bound.
  void SetPathCurve(const CRhinoCurveObject* curve);

  void StepForward();
  void StepBackward();
  std::vector<CurveSample>& GetCurveSamples();
  void MoveToSample(const CurveSample& sample);
  void MoveToDistance(double distance);

  void SyncConstructionPlane(bool reorient);
  void SaveViewState();
  void CaptureViewOffset();
  void ApplyViewFollow();
  void RequestViewRestore();

  // Enables (creating it when missing) or disables the marker of a view.
  // Defined with the marker, which it makes.
  void SetMarkerView(CRhinoView* view, nbbase::NbvDrawMethodManager* renderer, bool enable);
  PairSymbol* FindMarker(CRhinoView* view) const;
  std::wstring GetViewName() const;

  CRhinoView* m_pView = nullptr;
  bool m_bActive = false;
  bool m_bSelected = false;
  std::uint8_t m_color[4] = {255, 255, 255, 255};
  double m_origin[3] = {0, 0, 0};
  double m_normal[3] = {0, 0, 0};
  double m_axis[3] = {0, 0, 0};
  bool m_bViewUpdatePending = false;
  bool m_bViewOffsetValid = false;
  double m_viewOffset[2] = {0, 0};
  int m_type = SECTION_NORMAL;
  bool m_bClipDirty = true;
  nbbase::NbvClipPlanes m_clipPlanes;
  int m_sliceMode = SLICE_WITH_THICKNESS;
  double m_sliceThickness = 0;
  // Every one a PairSymbol, made by SetMarkerView.
  std::map<CRhinoView*, std::unique_ptr<nbbase::NbvSymbol>> m_markers;
  bool m_bSamplesDirty = true;
  const CRhinoCurveObject* m_pPathCurve = nullptr;
  std::vector<CurveSample> m_samples;
  CurveSample m_current;
  double m_samplePitch = 0;
  // The model that owns the section (not owned), set by the model as it makes it.
  SectionModel* m_pModel = nullptr;

 private:
  void Step(bool forward);
};

// Document units per point-cloud unit: the drawer's draw scale, 1 without it.
double SectionDrawScale();

}  // namespace nb4rhino
