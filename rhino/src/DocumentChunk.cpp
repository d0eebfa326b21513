/*
 * Encodes and decodes the plug-in's document chunk over an openNURBS binary archive. Writing puts
 * the 1.7 version first, then clouds, project path, views, the 256 layers, one colour-bar text per
 * view, sections, section settings, saved views and CAD object ids, and stops at the first failed
 * write. Reading resets the record, checks the version, then walks the same order, skipping items
 * its minor version lacks and bounding every count through ReadList. Each Write helper has a Read
 * twin that must keep its field order, or later items are read from the wrong bytes.
 */
#include "DocumentChunk.h"

namespace nb4rhino {

namespace {

bool WriteRgba(ON_BinaryArchive& a, const std::uint8_t rgba[4]) {
  for (int i = 0; i < 4; ++i)
    if (!a.WriteChar(rgba[i])) return false;
  return true;
}
bool ReadRgba(ON_BinaryArchive& a, std::uint8_t rgba[4]) {
  // Bytes go to a local buffer first, so rgba is left untouched unless all four reads succeed.
  unsigned char c[4];
  for (unsigned char& v : c)
    if (!a.ReadChar(&v)) return false;
  for (int i = 0; i < 4; ++i) rgba[i] = c[i];
  return true;
}
bool WriteText(ON_BinaryArchive& a, const std::wstring& text) { return a.WriteString(ON_wString(text.c_str())); }
bool ReadText(ON_BinaryArchive& a, std::wstring& text) {
  ON_wString s;
  if (!a.ReadString(s)) return false;
  text = s.Array();
  return true;
}
// A count in [0, limit].
bool ReadCount(ON_BinaryArchive& a, int limit, int& count) { return a.ReadInt(&count) && count >= 0 && count <= limit; }

// Always writes the 1.5 layout with name and matrix; m_position is not stored, as the reader
// numbers clouds itself.
bool WriteCloud(ON_BinaryArchive& a, const PendingPointCloud& c) {
  double m[16];
  c.m_matrix.GetElements(m);
  return WriteText(a, c.m_path) && a.WriteBool(c.m_bShow) && WriteText(a, c.m_name) && a.WriteDouble(16, m);
}
// Before minor 5 only path and show flag exist, so name and matrix keep their defaults and
// m_bMatrixGiven stays unset.
bool ReadCloud(ON_BinaryArchive& a, int minor, PendingPointCloud& c) {
  if (!ReadText(a, c.m_path) || !a.ReadBool(&c.m_bShow)) return false;
  if (minor < 5) return true;
  double m[16];
  if (!ReadText(a, c.m_name) || !a.ReadDouble(16, m)) return false;
  c.m_matrix.SetElements(m);
  c.m_bMatrixGiven = true;
  return true;
}

// The show-colour-bar flag is not part of this record; WriteDocumentChunk writes it later as a
// separate text per view.
bool WriteView(ON_BinaryArchive& a, const ChunkView& v) {
  const PendingViewSettings& s = v.m_settings;
  return a.WriteUuid(v.m_id) && a.WriteDouble(s.m_minDrawPixelReciprocal) && a.WriteDouble(s.m_pointSize) &&
         a.WriteBool(s.m_bAdaptivePointSize) && a.WriteBool(s.m_bColorByOriginal) &&
         a.WriteBool(s.m_bColorByIntensity) && a.WriteBool(s.m_bColorByHeight) && WriteRgba(a, s.m_colorBarLine) &&
         WriteRgba(a, s.m_colorBarText) && a.WriteInt(s.m_intensityColorSet) && a.WriteInt(s.m_intensityContrast) &&
         a.WriteShort(s.m_intensityMin) && a.WriteShort(s.m_intensityMax) && a.WriteInt(s.m_heightTintsDirection) &&
         a.WriteFloat(s.m_heightTop) && a.WriteFloat(s.m_heightBottom) && a.WriteInt(s.m_heightColorSet) &&
         a.WriteInt(s.m_heightRepeatType);
}
bool ReadView(ON_BinaryArchive& a, int minor, ChunkView& v) {
  PendingViewSettings& s = v.m_settings;
  // Set before the reads because the minor < 6 branch below skips the read and would otherwise
  // leave whatever the record held.
  s.m_bAdaptivePointSize = false;  // not held before 1.6
  // The shorts are read into unsigned locals and copied into the settings after the chain, whether
  // or not it succeeded; the caller sees read.
  unsigned short min = 0, max = 0;
  const bool read =
      a.ReadUuid(v.m_id) && a.ReadDouble(&s.m_minDrawPixelReciprocal) && a.ReadDouble(&s.m_pointSize) &&
      (minor < 6 || a.ReadBool(&s.m_bAdaptivePointSize)) && a.ReadBool(&s.m_bColorByOriginal) &&
      a.ReadBool(&s.m_bColorByIntensity) && a.ReadBool(&s.m_bColorByHeight) && ReadRgba(a, s.m_colorBarLine) &&
      ReadRgba(a, s.m_colorBarText) && a.ReadInt(&s.m_intensityColorSet) && a.ReadInt(&s.m_intensityContrast) &&
      a.ReadShort(&min) && a.ReadShort(&max) && a.ReadInt(&s.m_heightTintsDirection) && a.ReadFloat(&s.m_heightTop) &&
      a.ReadFloat(&s.m_heightBottom) && a.ReadInt(&s.m_heightColorSet) && a.ReadInt(&s.m_heightRepeatType);
  s.m_intensityMin = min;
  s.m_intensityMax = max;
  return read;
}

// The visibility byte goes out as one char; ReadLayer reads it into a local and copies it.
bool WriteLayer(ON_BinaryArchive& a, const ChunkLayer& l) {
  return WriteText(a, l.m_name) && a.WriteChar(l.m_visible) && WriteRgba(a, l.m_colorH) && WriteRgba(a, l.m_colorL);
}
bool ReadLayer(ON_BinaryArchive& a, ChunkLayer& l) {
  unsigned char visible = 0;
  if (!ReadText(a, l.m_name) || !a.ReadChar(&visible)) return false;
  l.m_visible = visible;
  return ReadRgba(a, l.m_colorH) && ReadRgba(a, l.m_colorL);
}

bool WriteTriple(ON_BinaryArchive& a, const double v[3]) { return a.WriteDouble(3, v); }
// The path curve id is written only when the flag is set, and ReadSection mirrors this with the
// same short-circuit.
bool WriteSection(ON_BinaryArchive& a, const ChunkSection& c) {
  const PendingSection& s = c.m_section;
  return a.WriteUuid(c.m_viewId) && a.WriteBool(s.m_bActive) && WriteRgba(a, s.m_color) && WriteTriple(a, s.m_origin) &&
         WriteTriple(a, s.m_normal) && WriteTriple(a, s.m_axis) && a.WriteInt(s.m_type) &&
         a.WriteBool(s.m_bHasPathCurve) && (!s.m_bHasPathCurve || a.WriteUuid(s.m_pathCurveId)) &&
         a.WriteDouble(s.m_t) && a.WriteDouble(s.m_distance) && a.WritePoint(s.m_point);
}
bool ReadSection(ON_BinaryArchive& a, int minor, ChunkSection& c) {
  PendingSection& s = c.m_section;
  if (!a.ReadUuid(c.m_viewId) || !a.ReadBool(&s.m_bActive) || !ReadRgba(a, s.m_color) || !a.ReadDouble(3, s.m_origin) ||
      !a.ReadDouble(3, s.m_normal) || !a.ReadDouble(3, s.m_axis) || !a.ReadInt(&s.m_type))
    return false;
  if (minor < 4) return true;  // no path curve, station at zero
  return a.ReadBool(&s.m_bHasPathCurve) && (!s.m_bHasPathCurve || a.ReadUuid(s.m_pathCurveId)) &&
         a.ReadDouble(&s.m_t) && a.ReadDouble(&s.m_distance) && a.ReadPoint(s.m_point);
}

bool WriteSettings(ON_BinaryArchive& a, const ChunkSectionSettings& s) {
  return a.WriteInt(s.m_sliceMode) && a.WriteDouble(s.m_sliceThickness) && a.WriteBool(s.m_bShowSliceLines) &&
         a.WriteBool(s.m_bShowSliceBoundary) && a.WriteBool(s.m_bFixSliceLines) && a.WriteDouble(s.m_sliceStep) &&
         a.WriteDouble(s.m_slicePosition) && a.WriteBool(s.m_bInterlockCPlane) && a.WriteBool(s.m_bUseSectionColor) &&
         WriteRgba(a, s.m_sectionColor);
}
// Slice step and position exist only from 1.4; older chunks keep the defaults of
// ChunkSectionSettings, 10000 and 0.
bool ReadSettings(ON_BinaryArchive& a, int minor, ChunkSectionSettings& s) {
  return a.ReadInt(&s.m_sliceMode) && a.ReadDouble(&s.m_sliceThickness) && a.ReadBool(&s.m_bShowSliceLines) &&
         a.ReadBool(&s.m_bShowSliceBoundary) && a.ReadBool(&s.m_bFixSliceLines) &&
         (minor < 4 || (a.ReadDouble(&s.m_sliceStep) && a.ReadDouble(&s.m_slicePosition))) &&
         a.ReadBool(&s.m_bInterlockCPlane) && a.ReadBool(&s.m_bUseSectionColor) && ReadRgba(a, s.m_sectionColor);
}

bool WriteSavedView(ON_BinaryArchive& a, const ChunkSavedView& v) {
  const SavedViewState& s = v.m_state;
  return a.WriteUuid(v.m_viewId) && a.WritePoint(s.m_origin) && a.WriteVector(s.m_xAxis) && a.WriteVector(s.m_yAxis) &&
         WriteText(a, s.m_name) && s.m_viewport.Write(a);
}
bool ReadSavedView(ON_BinaryArchive& a, ChunkSavedView& v) {
  SavedViewState& s = v.m_state;
  // The restore flag is not in the stream and is always cleared on read.
  s.m_bRestore = false;
  return a.ReadUuid(v.m_viewId) && a.ReadPoint(s.m_origin) && a.ReadVector(s.m_xAxis) && a.ReadVector(s.m_yAxis) &&
         ReadText(a, s.m_name) && s.m_viewport.Read(a);
}

// Reads count records into list, each through read; count is checked against
// limit first, and the list grows only as records arrive.
template <class T, class Read>
bool ReadList(ON_BinaryArchive& a, int limit, std::vector<T>& list, Read read) {
  int count = 0;
  if (!ReadCount(a, limit, count)) return false;
  // Clearing drops earlier contents; on a failed item the list keeps the records read so far, so
  // callers must rely on the return value.
  list.clear();
  for (int i = 0; i < count; ++i) {
    T item;
    if (!read(item)) return false;
    list.push_back(std::move(item));
  }
  return true;
}

ChunkReadResult Damaged() { return ChunkReadResult::kDamaged; }

}  // namespace

// Shared by ColorBarText, so the id text in a colour-bar entry matches this form.
std::wstring ViewIdText(const ON_UUID& view_id) {
  ON_wString text;
  ON_UuidToString(view_id, text);
  return text.Array();
}

std::wstring ColorBarText(const ON_UUID& view_id, bool show) {
  ON_wString text;
  // For a view with id text T and show true this gives T followed by "_1"; false gives "_0".
  text.Format(L"%ls_%d", ViewIdText(view_id).c_str(), show ? 1 : 0);
  return text.Array();
}

bool WriteDocumentChunk(ON_BinaryArchive& a, const DocumentChunk& chunk) {
  // Checked before any byte is written, so a record with the wrong layer count leaves the archive
  // untouched.
  if (chunk.m_layers.size() != kChunkLayerCount) return false;
  if (!a.Write3dmChunkVersion(kChunkMajorVersion, kChunkMinorVersion)) return false;
  if (!a.WriteInt(static_cast<int>(chunk.m_clouds.size()))) return false;
  for (const PendingPointCloud& c : chunk.m_clouds)
    if (!WriteCloud(a, c)) return false;
  if (!WriteText(a, chunk.m_projectPath) || !a.WriteInt(static_cast<int>(chunk.m_views.size()))) return false;
  for (const ChunkView& v : chunk.m_views)
    if (!WriteView(a, v)) return false;
  for (const ChunkLayer& l : chunk.m_layers)
    if (!WriteLayer(a, l)) return false;
  // One text per view, in view order, after the layers; the reader reads exactly as many texts as
  // it read views.
  for (const ChunkView& v : chunk.m_views)
    if (!WriteText(a, ColorBarText(v.m_id, v.m_settings.m_bShowColorBar))) return false;
  if (!a.WriteInt(static_cast<int>(chunk.m_sections.size()))) return false;
  for (const ChunkSection& s : chunk.m_sections)
    if (!WriteSection(a, s)) return false;
  if (!WriteSettings(a, chunk.m_sectionSettings) || !a.WriteInt(static_cast<int>(chunk.m_savedViews.size())))
    return false;
  for (const ChunkSavedView& v : chunk.m_savedViews)
    if (!WriteSavedView(a, v)) return false;
  if (!a.WriteInt(static_cast<int>(chunk.m_cadObjectIds.size()))) return false;
  for (const ON_UUID& id : chunk.m_cadObjectIds)
    if (!a.WriteUuid(id)) return false;
  return true;
}

ChunkReadResult ReadDocumentChunk(ON_BinaryArchive& a, DocumentChunk& chunk) {
  // Starting from a fresh record lets items an older minor lacks keep their defaults, and leaves
  // no stale data from the caller.
  chunk = DocumentChunk();
  int major = 0, minor = 0;
  if (!a.Read3dmChunkVersion(&major, &minor)) return Damaged();
  // A major 2 chunk, or a minor 8 one, gives kUnknownVersion before anything past the version is
  // read.
  if (major != kChunkMajorVersion || minor > kChunkMinorVersion) return ChunkReadResult::kUnknownVersion;
  chunk.m_major = major;
  chunk.m_minor = minor;

  // Clouds are numbered 0, 1, 2 in file order; the counter advances before ReadCloud, so a failing
  // cloud still uses a number.
  int position = 0;
  if (!ReadList(a, kMaxChunkClouds, chunk.m_clouds, [&](PendingPointCloud& c) {
        c.m_position = position++;
        return ReadCloud(a, minor, c);
      }))
    return Damaged();
  if (minor >= 6 && !ReadText(a, chunk.m_projectPath)) return Damaged();
  if (!ReadList(a, kMaxChunkViews, chunk.m_views, [&](ChunkView& v) { return ReadView(a, minor, v); }))
    return Damaged();
  if (minor >= 1) {
    // Layers have no count in the stream; from 1.1 exactly 256 follow.
    chunk.m_layers.resize(kChunkLayerCount);
    for (ChunkLayer& l : chunk.m_layers)
      if (!ReadLayer(a, l)) return Damaged();
  }
  if (minor >= 2) {
    // One text per view record; the flag is the digit at the end, the view
    // id text what stands before its underscore.
    for (std::size_t i = 0; i < chunk.m_views.size(); ++i) {
      std::wstring text;
      // Worked case: "ABC_1" has size 5, so the id text is its first 3 characters, "ABC", and the
      // trailing '1' gives true; a trailing '0' gives false. Texts shorter than 2 cannot hold the
      // underscore and flag.
      if (!ReadText(a, text) || text.size() < 2) return Damaged();
      const wchar_t flag = text.back();
      chunk.m_colorBars.push_back({text.substr(0, text.size() - 2), flag >= L'1' && flag <= L'9'});
    }
  }
  // Chunks before 1.3 end after the colour-bar texts, so sections, section settings, saved views
  // and CAD ids stay at their defaults.
  if (minor < 3) return ChunkReadResult::kRead;
  if (!ReadList(a, kMaxChunkSections, chunk.m_sections, [&](ChunkSection& s) { return ReadSection(a, minor, s); }) ||
      !ReadSettings(a, minor, chunk.m_sectionSettings) ||
      !ReadList(a, kMaxChunkSavedViews, chunk.m_savedViews, [&](ChunkSavedView& v) { return ReadSavedView(a, v); }))
    return Damaged();
  // CAD object ids exist only from 1.7, the newest minor this reader accepts.
  if (minor >= 7 &&
      !ReadList(a, kMaxChunkCadObjects, chunk.m_cadObjectIds, [&](ON_UUID& id) { return a.ReadUuid(id); }))
    return Damaged();
  return ChunkReadResult::kRead;
}

}  // namespace nb4rhino
