#pragma once
// What a section reads and writes of the model that owns it: the section
// settings, the saved states of views turned to a section, the redraw request
// and the clouds' box. The data singleton is this model and hands itself to
// every section it makes.

#include <map>

#include "SavedViewState.h"
#include "SectionGeometry.h"
#include "rhino_sdk/rhinoSdk.h"

class SectionModel {
 public:
  // The box of every cloud in millimetres (min x, y, z, max x, y, z); false
  // without a cloud.
  virtual bool GetCloudBox(double box[6]) const = 0;

  int m_sliceMode = nb4rhino::SLICE_WITH_THICKNESS;
  double m_sliceThickness = 500.0;
  bool m_bShowSliceLines = true;
  bool m_bShowSliceBoundary = false;
  bool m_bFixSliceLines = false;
  double m_sliceStep = 10000.0;
  double m_slicePosition = 0.0;
  bool m_bInterlockCPlane = true;
  std::map<CRhinoView*, SavedViewState> m_savedViews;
  bool m_bRedrawPending = false;

 protected:
  ~SectionModel() = default;
};
