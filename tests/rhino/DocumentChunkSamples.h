// A sample document chunk with something different in every field, and a
// writer of the chunk's layout of the test's own, for any version and with
// counts that may lie.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DocumentChunk.h"

namespace nubra4rhino_test {

using namespace nb4rhino;

// Builds a distinct id from n: Data1 is 0x1000 + n and the last byte of Data4 is n, with every
// other byte zero. For example, Id(2) has Data1 0x1002 and Data4[7] 2, so the ids of views,
// sections, path curves and CAD objects never coincide in the sample.
inline ON_UUID Id(unsigned n) {
  ON_UUID id{};
  id.Data1 = 0x1000 + n;
  id.Data4[7] = static_cast<unsigned char>(n);
  return id;
}

// A perspective viewport whose camera and target both sit at the given x. The tests check a
// read-back only by its camera location and its perspective projection, so x is what tells two
// such viewports apart.
inline ON_Viewport SampleViewport(double x) {
  ON_Viewport vp;
  vp.SetProjection(ON::perspective_view);
  vp.SetCameraLocation(ON_3dPoint(x, -50, 30));
  vp.SetCameraDirection(ON_3dVector(0, 1, -0.5));
  vp.SetCameraUp(ON_3dVector(0, 0, 1));
  vp.SetFrustum(-2, 2, -1.5, 1.5, 1, 500);
  vp.SetScreenPort(0, 400, 300, 0);
  vp.SetTargetPoint(ON_3dPoint(x, 0, 0));
  return vp;
}

// A chunk with something different in every field.
inline DocumentChunk SampleChunk() {
  DocumentChunk c;
  // Two clouds that differ in position, path, name, show flag and matrix. Matrix element k is k +
  // 0.25 * (i + 1), so element 3 is 3.25 for cloud 0 and 3.5 for cloud 1. Both clouds mark their
  // matrix as given, which a reader of minor 5 or later must report.
  for (int i = 0; i < 2; ++i) {
    PendingPointCloud cloud;
    cloud.m_position = i;
    cloud.m_path = L"C:\\scans\\cloud" + std::to_wstring(i) + L".poc";
    cloud.m_name = L"cloud " + std::to_wstring(i);
    cloud.m_bShow = i == 0;
    double m[16];
    for (int k = 0; k < 16; ++k) m[k] = k + 0.25 * (i + 1);
    cloud.m_matrix.SetElements(m);
    cloud.m_bMatrixGiven = true;
    c.m_clouds.push_back(cloud);
  }
  c.m_projectPath = L"C:\\scans\\site.nbprojx";
  // Three views, each with exactly one colour mode set and different numbers in every setting.
  // m_bShowColorBar is false only for view 0; SampleWithTexts turns that flag into each view's
  // colour-bar text.
  for (unsigned v = 0; v < 3; ++v) {
    ChunkView view;
    view.m_id = Id(v);
    PendingViewSettings& s = view.m_settings;
    s.m_minDrawPixelReciprocal = 2 + v;
    s.m_pointSize = 1.5 + v;
    s.m_bAdaptivePointSize = v != 1;
    s.m_bColorByOriginal = v == 0;
    s.m_bColorByIntensity = v == 1;
    s.m_bColorByHeight = v == 2;
    for (int k = 0; k < 4; ++k) {
      s.m_colorBarLine[k] = static_cast<std::uint8_t>(10 * v + k);
      s.m_colorBarText[k] = static_cast<std::uint8_t>(200 - 10 * v - k);
    }
    s.m_intensityColorSet = static_cast<int>(v % 2);
    s.m_intensityContrast = -3 + static_cast<int>(v);
    s.m_intensityMin = static_cast<std::uint16_t>(100 * v);
    // 60000 + v stays below 65535, so the value fits the uint16 field and the short the writer
    // puts it in.
    s.m_intensityMax = static_cast<std::uint16_t>(60000 + v);
    s.m_heightTintsDirection = static_cast<int>(v);
    s.m_heightTop = 2500.5f + v;
    s.m_heightBottom = -12.25f - v;
    s.m_heightColorSet = static_cast<int>((v + 1) % 2);
    s.m_heightRepeatType = static_cast<int>(2 - v);
    s.m_bShowColorBar = v != 0;
    c.m_views.push_back(view);
  }
  // The writer refuses a chunk with fewer than kChunkLayerCount layers. Every third name (n = 0,
  // 3, 6, ...) is empty, so empty texts are round-tripped too.
  c.m_layers.resize(kChunkLayerCount);
  for (int n = 0; n < kChunkLayerCount; ++n) {
    ChunkLayer& l = c.m_layers[static_cast<std::size_t>(n)];
    l.m_name = n % 3 == 0 ? L"" : L"layer " + std::to_wstring(n);
    l.m_visible = static_cast<std::uint8_t>(n % 2);
    for (int k = 0; k < 4; ++k) {
      l.m_colorH[k] = static_cast<std::uint8_t>(n + k);
      l.m_colorL[k] = static_cast<std::uint8_t>(255 - n - k);
    }
  }
  // Two sections, for the views Id(0) and Id(1). Only section 1 has a path curve, so the
  // path-curve id, which is written only when its flag is set, is tested both present and absent.
  for (unsigned i = 0; i < 2; ++i) {
    ChunkSection s;
    s.m_viewId = Id(i);
    PendingSection& p = s.m_section;
    p.m_bActive = i == 0;
    for (int k = 0; k < 4; ++k) p.m_color[k] = static_cast<std::uint8_t>(50 * i + k);
    for (int k = 0; k < 3; ++k) {
      p.m_origin[k] = 1000.0 * i + k;
      p.m_normal[k] = k == 2 ? 1.0 : 0.0;
      p.m_axis[k] = k == 0 ? 1.0 : 0.0;
    }
    p.m_type = i == 1 ? 2 : 0;  // curve, normal
    p.m_bHasPathCurve = i == 1;
    if (p.m_bHasPathCurve) p.m_pathCurveId = Id(40);
    p.m_t = 0.5 * i;
    p.m_distance = 123.0 * i;
    p.m_point = ON_3dPoint(i, 2.0 * i, 3.0 * i);
    c.m_sections.push_back(s);
  }
  ChunkSectionSettings& st = c.m_sectionSettings;
  st.m_sliceMode = 1;
  st.m_sliceThickness = 250;
  st.m_bShowSliceLines = false;
  st.m_bShowSliceBoundary = true;
  st.m_bFixSliceLines = true;
  st.m_sliceStep = 333;
  st.m_slicePosition = -44;
  st.m_bInterlockCPlane = false;
  st.m_bUseSectionColor = true;
  for (int k = 0; k < 4; ++k) st.m_sectionColor[k] = static_cast<std::uint8_t>(7 * k);
  // One saved view, for view Id(2), whose viewport comes from SampleViewport(7).
  ChunkSavedView saved;
  saved.m_viewId = Id(2);
  saved.m_state.m_origin = ON_3dPoint(1, 2, 3);
  saved.m_state.m_xAxis = ON_3dVector(0, 1, 0);
  saved.m_state.m_yAxis = ON_3dVector(-1, 0, 0);
  saved.m_state.m_name = L"Perspective";
  saved.m_state.m_viewport = SampleViewport(7);
  c.m_savedViews.push_back(saved);
  // CAD object ids are written only from minor 7 on.
  c.m_cadObjectIds = {Id(90), Id(91)};
  return c;
}

// Counts to write in place of the true ones (a damaged chunk).
struct CountOverride {
  // An empty field writes the true size of its vector. A set field writes its value as the count
  // instead, while the records that follow are still the chunk's real ones, so a count of -1 is
  // followed by every real record.
  std::optional<int> clouds = {}, views = {}, sections = {}, saved_views = {}, cad_objects = {};
};

// Text goes through ON_wString's string writer; a colour is four single chars in RGBA order.
inline void PutText(ON_BinaryArchive& a, const std::wstring& t) { a.WriteString(ON_wString(t.c_str())); }
inline void PutRgba(ON_BinaryArchive& a, const std::uint8_t* rgba) {
  for (int k = 0; k < 4; ++k) a.WriteChar(rgba[k]);
}

// The layout of the format table, written item by item for any version and
// apart from the plug-in's writer.
inline std::vector<unsigned char> TestWriter(const DocumentChunk& c, int major, int minor,
                                             const CountOverride& counts = {}) {
  // Starts with the chunk version major.minor; after that only the minor decides which items are
  // written. Because the major never gates anything, a chunk of major 2 has the same well-formed
  // body as one of major 1.
  ON_BufferArchive a;
  a.Write3dmChunkVersion(major, minor);
  // With an override, the count and the records that follow can disagree.
  a.WriteInt(counts.clouds.value_or(static_cast<int>(c.m_clouds.size())));
  for (const auto& cloud : c.m_clouds) {
    PutText(a, cloud.m_path);
    a.WriteBool(cloud.m_bShow);
    // From minor 5 on, the cloud's name follows, then all 16 matrix elements as doubles.
    if (minor >= 5) {
      PutText(a, cloud.m_name);
      double m[16];
      cloud.m_matrix.GetElements(m);
      for (double v : m) a.WriteDouble(v);
    }
  }
  if (minor >= 6) PutText(a, c.m_projectPath);
  a.WriteInt(counts.views.value_or(static_cast<int>(c.m_views.size())));
  for (const auto& view : c.m_views) {
    const auto& s = view.m_settings;
    a.WriteUuid(view.m_id);
    a.WriteDouble(s.m_minDrawPixelReciprocal);
    a.WriteDouble(s.m_pointSize);
    if (minor >= 6) a.WriteBool(s.m_bAdaptivePointSize);
    a.WriteBool(s.m_bColorByOriginal);
    a.WriteBool(s.m_bColorByIntensity);
    a.WriteBool(s.m_bColorByHeight);
    PutRgba(a, s.m_colorBarLine);
    PutRgba(a, s.m_colorBarText);
    a.WriteInt(s.m_intensityColorSet);
    a.WriteInt(s.m_intensityContrast);
    a.WriteShort(s.m_intensityMin);
    a.WriteShort(s.m_intensityMax);
    a.WriteInt(s.m_heightTintsDirection);
    a.WriteFloat(s.m_heightTop);
    a.WriteFloat(s.m_heightBottom);
    a.WriteInt(s.m_heightColorSet);
    a.WriteInt(s.m_heightRepeatType);
  }
  // No count comes before the layers. Every layer in m_layers is written, so a reader must take
  // the number of layers from kChunkLayerCount.
  if (minor >= 1)
    for (const auto& l : c.m_layers) {
      PutText(a, l.m_name);
      a.WriteChar(l.m_visible);
      PutRgba(a, l.m_colorH);
      PutRgba(a, l.m_colorL);
    }
  // The colour-bar texts also have no count, one text per entry. SampleChunk leaves m_colorBars
  // empty, which is why the tests write SampleWithTexts.
  if (minor >= 2)
    for (const auto& bar : c.m_colorBars) PutText(a, bar.m_viewIdText);  // the texts as they stand
  if (minor >= 3) {
    a.WriteInt(counts.sections.value_or(static_cast<int>(c.m_sections.size())));
    for (const auto& s : c.m_sections) {
      const auto& p = s.m_section;
      a.WriteUuid(s.m_viewId);
      a.WriteBool(p.m_bActive);
      PutRgba(a, p.m_color);
      for (const double* v : {p.m_origin, p.m_normal, p.m_axis})
        for (int k = 0; k < 3; ++k) a.WriteDouble(v[k]);
      a.WriteInt(p.m_type);
      if (minor >= 4) {
        a.WriteBool(p.m_bHasPathCurve);
        // The path-curve id is written only when the section has a path curve, so the record's
        // length depends on that flag.
        if (p.m_bHasPathCurve) a.WriteUuid(p.m_pathCurveId);
        a.WriteDouble(p.m_t);
        a.WriteDouble(p.m_distance);
        a.WritePoint(p.m_point);
      }
    }
    const auto& st = c.m_sectionSettings;
    a.WriteInt(st.m_sliceMode);
    a.WriteDouble(st.m_sliceThickness);
    a.WriteBool(st.m_bShowSliceLines);
    a.WriteBool(st.m_bShowSliceBoundary);
    a.WriteBool(st.m_bFixSliceLines);
    if (minor >= 4) {
      a.WriteDouble(st.m_sliceStep);
      a.WriteDouble(st.m_slicePosition);
    }
    a.WriteBool(st.m_bInterlockCPlane);
    a.WriteBool(st.m_bUseSectionColor);
    PutRgba(a, st.m_sectionColor);
    a.WriteInt(counts.saved_views.value_or(static_cast<int>(c.m_savedViews.size())));
    for (const auto& v : c.m_savedViews) {
      a.WriteUuid(v.m_viewId);
      a.WritePoint(v.m_state.m_origin);
      a.WriteVector(v.m_state.m_xAxis);
      a.WriteVector(v.m_state.m_yAxis);
      PutText(a, v.m_state.m_name);
      // The viewport is written by ON_Viewport's own Write, not item by item.
      v.m_state.m_viewport.Write(a);
    }
  }
  if (minor >= 7) {
    a.WriteInt(counts.cad_objects.value_or(static_cast<int>(c.m_cadObjectIds.size())));
    for (const auto& id : c.m_cadObjectIds) a.WriteUuid(id);
  }
  // A failed write fails the test, but the buffer is still returned.
  EXPECT_FALSE(a.Failed());
  return a.Buffer();
}

// The sample with its colour-bar texts as the writer forms them.
inline DocumentChunk SampleWithTexts() {
  DocumentChunk c = SampleChunk();
  // Adds one colour-bar entry per view, in view order, with the text ColorBarText forms from the
  // view's id and its show flag. The second member is false.
  for (const auto& v : c.m_views) c.m_colorBars.push_back({ColorBarText(v.m_id, v.m_settings.m_bShowColorBar), false});
  return c;
}

}  // namespace nubra4rhino_test
