#pragma once
// What was read from a document and waits for its view or its files: the
// clouds are reopened when the open ends; view settings, sections and saved
// views go to their views as soon as the read has them (a view that is not
// there yet takes its share when it is first drawn).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SavedViewState.h"
#include "nubrabase/NbbTypes.h"
#include "opennurbs/opennurbs.h"

struct PendingPointCloud {
  int m_position = 0;  // index in the document's cloud list
  std::wstring m_name;
  std::wstring m_path;
  bool m_bShow = true;
  bool m_bMatrixGiven = false;
  nbbase::NbbMatrix4 m_matrix;
};

// Every field of a view record plus the show-colour-bar flag.
struct PendingViewSettings {
  double m_minDrawPixelReciprocal = 1.0;
  double m_pointSize = 1.0;
  bool m_bAdaptivePointSize = false;
  bool m_bColorByOriginal = true;
  bool m_bColorByIntensity = false;
  bool m_bColorByHeight = false;
  std::uint8_t m_colorBarLine[4] = {255, 255, 255, 255};
  std::uint8_t m_colorBarText[4] = {255, 255, 255, 255};
  int m_intensityColorSet = 0;
  int m_intensityContrast = 0;
  std::uint16_t m_intensityMin = 0;
  std::uint16_t m_intensityMax = 65535;
  int m_heightTintsDirection = 2;
  float m_heightTop = 1000.0f;  // point-cloud units
  float m_heightBottom = 0.0f;
  int m_heightColorSet = 1;
  int m_heightRepeatType = 1;
  bool m_bShowColorBar = false;
};

// The view id text and every field of a section record.
struct PendingSection {
  std::wstring m_viewIdText;
  bool m_bActive = false;
  std::uint8_t m_color[4] = {255, 255, 255, 255};
  double m_origin[3] = {0, 0, 0};  // point-cloud units
  double m_normal[3] = {0, 0, 0};
  double m_axis[3] = {0, 0, 0};
  int m_type = 0;
  bool m_bHasPathCurve = false;
  ON_UUID m_pathCurveId = ON_nil_uuid;
  double m_t = 0;
  double m_distance = 0;
  ON_3dPoint m_point = ON_3dPoint(0, 0, 0);
};

struct PendingDocumentState {
  std::wstring m_documentPath;
  std::vector<PendingPointCloud> m_clouds;
  std::map<std::wstring, PendingViewSettings> m_viewSettings;  // by view id text
  bool m_bViewSettingsChanged = false;
  std::map<int, PendingSection> m_sections;             // by position in the document
  std::map<std::wstring, SavedViewState> m_savedViews;  // by view id text
  bool m_bSectionsChanged = false;
};
