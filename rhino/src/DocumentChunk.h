#pragma once
// The plug-in's chunk of a host document, version 1.7, as a plain record, and
// its encoding over a binary archive. Reading checks every count and text
// before it trusts it; nothing here touches the live plug-in state.

#include <string>
#include <vector>

#include "PendingDocumentState.h"
#include "SavedViewState.h"
#include "opennurbs/opennurbs.h"

namespace nb4rhino {

inline constexpr int kChunkMajorVersion = 1;
inline constexpr int kChunkMinorVersion = 7;
inline constexpr int kChunkLayerCount = 256;

// Bounds on the counts of a chunk. They lie far above what the plug-in
// makes (sections are capped at 100 by the data singleton), and keep a
// damaged or hostile chunk from asking for giant loops or allocations.
inline constexpr int kMaxChunkClouds = 100000;
inline constexpr int kMaxChunkViews = 1000;
inline constexpr int kMaxChunkSections = 100;
inline constexpr int kMaxChunkSavedViews = kMaxChunkViews;
inline constexpr int kMaxChunkCadObjects = 10000000;

struct ChunkView {
  ON_UUID m_id = ON_nil_uuid;
  PendingViewSettings m_settings;  // with the show-colour-bar flag of its text
};
struct ChunkSection {
  ON_UUID m_viewId = ON_nil_uuid;
  PendingSection m_section;  // its view id text is left empty
};
struct ChunkSavedView {
  ON_UUID m_viewId = ON_nil_uuid;
  SavedViewState m_state;
};
// One colour-bar text, taken apart: the view id text and the flag.
struct ChunkColorBar {
  std::wstring m_viewIdText;
  bool m_bShow = false;
};
struct ChunkSectionSettings {
  int m_sliceMode = 2;
  double m_sliceThickness = 500.0;
  bool m_bShowSliceLines = true;
  bool m_bShowSliceBoundary = false;
  bool m_bFixSliceLines = false;
  double m_sliceStep = 10000.0;  // from 1.4
  double m_slicePosition = 0.0;  // from 1.4
  bool m_bInterlockCPlane = true;
  bool m_bUseSectionColor = false;
  std::uint8_t m_sectionColor[4] = {255, 255, 255, 255};
};
struct ChunkLayer {
  std::wstring m_name;
  std::uint8_t m_visible = 1;
  std::uint8_t m_colorH[4] = {0, 0, 0, 0};
  std::uint8_t m_colorL[4] = {0, 0, 0, 0};
};

// Every item of a chunk. A read fills only the items its minor version
// holds; the writer writes them all under 1.7.
struct DocumentChunk {
  int m_major = kChunkMajorVersion;
  int m_minor = kChunkMinorVersion;
  std::vector<PendingPointCloud> m_clouds;  // matrix given from 1.5
  std::wstring m_projectPath;               // 1.6
  std::vector<ChunkView> m_views;
  std::vector<ChunkLayer> m_layers;          // 1.1: 256 of them
  std::vector<ChunkColorBar> m_colorBars;    // 1.2: as read; the writer forms them from the views
  std::vector<ChunkSection> m_sections;      // 1.3
  ChunkSectionSettings m_sectionSettings;    // 1.3
  std::vector<ChunkSavedView> m_savedViews;  // 1.3
  std::vector<ON_UUID> m_cadObjectIds;       // 1.7
};

// False at the first failing write. The record must hold 256 layers.
bool WriteDocumentChunk(ON_BinaryArchive& archive, const DocumentChunk& chunk);

enum class ChunkReadResult { kRead, kUnknownVersion, kDamaged };
// kUnknownVersion for a major version other than 1 or a minor above 7;
// kDamaged for a failing item, a negative or too large count, or a
// colour-bar text shorter than 2. The chunk is complete only with kRead.
ChunkReadResult ReadDocumentChunk(ON_BinaryArchive& archive, DocumentChunk& chunk);

// "%s_%d": the view id text and the flag.
std::wstring ColorBarText(const ON_UUID& view_id, bool show);
std::wstring ViewIdText(const ON_UUID& view_id);

}  // namespace nb4rhino
