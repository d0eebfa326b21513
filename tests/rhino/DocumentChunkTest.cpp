// The document chunk's encoding: what the writer writes reads back; chunks of
// every older version, made by a writer of the test's own, read as their
// version says; damaged chunks are refused.
#include "DocumentChunk.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace nb4rhino;

ON_UUID Id(unsigned n) {
  ON_UUID id{};
  id.Data1 = 0x1000 + n;
  id.Data4[7] = static_cast<unsigned char>(n);
  return id;
}

ON_Viewport SampleViewport(double x) {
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
DocumentChunk SampleChunk() {
  DocumentChunk c;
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
    s.m_intensityMax = static_cast<std::uint16_t>(60000 + v);
    s.m_heightTintsDirection = static_cast<int>(v);
    s.m_heightTop = 2500.5f + v;
    s.m_heightBottom = -12.25f - v;
    s.m_heightColorSet = static_cast<int>((v + 1) % 2);
    s.m_heightRepeatType = static_cast<int>(2 - v);
    s.m_bShowColorBar = v != 0;
    c.m_views.push_back(view);
  }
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
  ChunkSavedView saved;
  saved.m_viewId = Id(2);
  saved.m_state.m_origin = ON_3dPoint(1, 2, 3);
  saved.m_state.m_xAxis = ON_3dVector(0, 1, 0);
  saved.m_state.m_yAxis = ON_3dVector(-1, 0, 0);
  saved.m_state.m_name = L"Perspective";
  saved.m_state.m_viewport = SampleViewport(7);
  c.m_savedViews.push_back(saved);
  c.m_cadObjectIds = {Id(90), Id(91)};
  return c;
}

// Counts to write in place of the true ones (a damaged chunk).
struct CountOverride {
  std::optional<int> clouds = {}, views = {}, sections = {}, saved_views = {}, cad_objects = {};
};

void PutText(ON_BinaryArchive& a, const std::wstring& t) { a.WriteString(ON_wString(t.c_str())); }
void PutRgba(ON_BinaryArchive& a, const std::uint8_t* rgba) {
  for (int k = 0; k < 4; ++k) a.WriteChar(rgba[k]);
}

// The layout of the format table, written item by item for any version and
// apart from the plug-in's writer.
std::vector<unsigned char> TestWriter(const DocumentChunk& c, int major, int minor, const CountOverride& counts = {}) {
  ON_BufferArchive a;
  a.Write3dmChunkVersion(major, minor);
  a.WriteInt(counts.clouds.value_or(static_cast<int>(c.m_clouds.size())));
  for (const auto& cloud : c.m_clouds) {
    PutText(a, cloud.m_path);
    a.WriteBool(cloud.m_bShow);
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
  if (minor >= 1)
    for (const auto& l : c.m_layers) {
      PutText(a, l.m_name);
      a.WriteChar(l.m_visible);
      PutRgba(a, l.m_colorH);
      PutRgba(a, l.m_colorL);
    }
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
      v.m_state.m_viewport.Write(a);
    }
  }
  if (minor >= 7) {
    a.WriteInt(counts.cad_objects.value_or(static_cast<int>(c.m_cadObjectIds.size())));
    for (const auto& id : c.m_cadObjectIds) a.WriteUuid(id);
  }
  EXPECT_FALSE(a.Failed());
  return a.Buffer();
}

// The sample with its colour-bar texts as the writer forms them.
DocumentChunk SampleWithTexts() {
  DocumentChunk c = SampleChunk();
  for (const auto& v : c.m_views) c.m_colorBars.push_back({ColorBarText(v.m_id, v.m_settings.m_bShowColorBar), false});
  return c;
}

ChunkReadResult Read(const std::vector<unsigned char>& bytes, DocumentChunk& out) {
  ON_BufferArchive a(bytes.data(), bytes.size());
  return ReadDocumentChunk(a, out);
}

std::vector<double> Elements(const nbbase::NbbMatrix4& m) {
  std::vector<double> e(16);
  m.GetElements(e.data());
  return e;
}

// What a chunk of the given minor version holds of the sample.
void ExpectSampleAsOf(const DocumentChunk& got, int minor) {
  const DocumentChunk want = SampleChunk();
  SCOPED_TRACE("minor " + std::to_string(minor));
  EXPECT_EQ(got.m_minor, minor);
  ASSERT_EQ(got.m_clouds.size(), want.m_clouds.size());
  for (std::size_t i = 0; i < want.m_clouds.size(); ++i) {
    const auto &g = got.m_clouds[i], &w = want.m_clouds[i];
    EXPECT_EQ(g.m_position, static_cast<int>(i));
    EXPECT_EQ(g.m_path, w.m_path);
    EXPECT_EQ(g.m_bShow, w.m_bShow);
    EXPECT_EQ(g.m_name, minor >= 5 ? w.m_name : L"");
    EXPECT_EQ(g.m_bMatrixGiven, minor >= 5);
    EXPECT_EQ(Elements(g.m_matrix), minor >= 5 ? Elements(w.m_matrix) : Elements(nbbase::NbbMatrix4()));
  }
  EXPECT_EQ(got.m_projectPath, minor >= 6 ? want.m_projectPath : L"");
  ASSERT_EQ(got.m_views.size(), want.m_views.size());
  for (std::size_t i = 0; i < want.m_views.size(); ++i) {
    const auto &g = got.m_views[i].m_settings, &w = want.m_views[i].m_settings;
    EXPECT_EQ(got.m_views[i].m_id, want.m_views[i].m_id);
    EXPECT_EQ(g.m_minDrawPixelReciprocal, w.m_minDrawPixelReciprocal);
    EXPECT_EQ(g.m_pointSize, w.m_pointSize);
    EXPECT_EQ(g.m_bAdaptivePointSize, minor >= 6 && w.m_bAdaptivePointSize);
    EXPECT_EQ(g.m_bColorByOriginal, w.m_bColorByOriginal);
    EXPECT_EQ(g.m_bColorByIntensity, w.m_bColorByIntensity);
    EXPECT_EQ(g.m_bColorByHeight, w.m_bColorByHeight);
    EXPECT_TRUE(std::equal(g.m_colorBarLine, g.m_colorBarLine + 4, w.m_colorBarLine));
    EXPECT_TRUE(std::equal(g.m_colorBarText, g.m_colorBarText + 4, w.m_colorBarText));
    EXPECT_EQ(g.m_intensityColorSet, w.m_intensityColorSet);
    EXPECT_EQ(g.m_intensityContrast, w.m_intensityContrast);
    EXPECT_EQ(g.m_intensityMin, w.m_intensityMin);
    EXPECT_EQ(g.m_intensityMax, w.m_intensityMax);
    EXPECT_EQ(g.m_heightTintsDirection, w.m_heightTintsDirection);
    EXPECT_EQ(g.m_heightTop, w.m_heightTop);
    EXPECT_EQ(g.m_heightBottom, w.m_heightBottom);
    EXPECT_EQ(g.m_heightColorSet, w.m_heightColorSet);
    EXPECT_EQ(g.m_heightRepeatType, w.m_heightRepeatType);
  }
  ASSERT_EQ(got.m_layers.size(), minor >= 1 ? want.m_layers.size() : 0u);
  for (std::size_t n = 0; n < got.m_layers.size(); ++n) {
    EXPECT_EQ(got.m_layers[n].m_name, want.m_layers[n].m_name);
    EXPECT_EQ(got.m_layers[n].m_visible, want.m_layers[n].m_visible);
    EXPECT_TRUE(std::equal(got.m_layers[n].m_colorH, got.m_layers[n].m_colorH + 4, want.m_layers[n].m_colorH));
    EXPECT_TRUE(std::equal(got.m_layers[n].m_colorL, got.m_layers[n].m_colorL + 4, want.m_layers[n].m_colorL));
  }
  ASSERT_EQ(got.m_colorBars.size(), minor >= 2 ? want.m_views.size() : 0u);
  for (std::size_t i = 0; i < got.m_colorBars.size(); ++i) {
    EXPECT_EQ(got.m_colorBars[i].m_viewIdText, ViewIdText(want.m_views[i].m_id));
    EXPECT_EQ(got.m_colorBars[i].m_bShow, want.m_views[i].m_settings.m_bShowColorBar);
  }
  ASSERT_EQ(got.m_sections.size(), minor >= 3 ? want.m_sections.size() : 0u);
  for (std::size_t i = 0; i < got.m_sections.size(); ++i) {
    const auto &g = got.m_sections[i].m_section, &w = want.m_sections[i].m_section;
    EXPECT_EQ(got.m_sections[i].m_viewId, want.m_sections[i].m_viewId);
    EXPECT_EQ(g.m_bActive, w.m_bActive);
    EXPECT_TRUE(std::equal(g.m_color, g.m_color + 4, w.m_color));
    EXPECT_TRUE(std::equal(g.m_origin, g.m_origin + 3, w.m_origin));
    EXPECT_TRUE(std::equal(g.m_normal, g.m_normal + 3, w.m_normal));
    EXPECT_TRUE(std::equal(g.m_axis, g.m_axis + 3, w.m_axis));
    EXPECT_EQ(g.m_type, w.m_type);
    const bool v4 = minor >= 4;
    EXPECT_EQ(g.m_bHasPathCurve, v4 && w.m_bHasPathCurve);
    EXPECT_EQ(g.m_pathCurveId, v4 ? w.m_pathCurveId : ON_nil_uuid);
    EXPECT_EQ(g.m_t, v4 ? w.m_t : 0.0);
    EXPECT_EQ(g.m_distance, v4 ? w.m_distance : 0.0);
    EXPECT_EQ(g.m_point, v4 ? w.m_point : ON_3dPoint(0, 0, 0));
  }
  const auto &gs = got.m_sectionSettings, &ws = want.m_sectionSettings;
  const ChunkSectionSettings defaults;
  const auto& from3 = minor >= 3 ? ws : defaults;
  EXPECT_EQ(gs.m_sliceMode, from3.m_sliceMode);
  EXPECT_EQ(gs.m_sliceThickness, from3.m_sliceThickness);
  EXPECT_EQ(gs.m_bShowSliceLines, from3.m_bShowSliceLines);
  EXPECT_EQ(gs.m_bShowSliceBoundary, from3.m_bShowSliceBoundary);
  EXPECT_EQ(gs.m_bFixSliceLines, from3.m_bFixSliceLines);
  EXPECT_EQ(gs.m_sliceStep, minor >= 4 ? ws.m_sliceStep : defaults.m_sliceStep);
  EXPECT_EQ(gs.m_slicePosition, minor >= 4 ? ws.m_slicePosition : defaults.m_slicePosition);
  EXPECT_EQ(gs.m_bInterlockCPlane, from3.m_bInterlockCPlane);
  EXPECT_EQ(gs.m_bUseSectionColor, from3.m_bUseSectionColor);
  EXPECT_TRUE(std::equal(gs.m_sectionColor, gs.m_sectionColor + 4, from3.m_sectionColor));
  ASSERT_EQ(got.m_savedViews.size(), minor >= 3 ? 1u : 0u);
  if (!got.m_savedViews.empty()) {
    const auto &g = got.m_savedViews[0], &w = want.m_savedViews[0];
    EXPECT_EQ(g.m_viewId, w.m_viewId);
    EXPECT_EQ(g.m_state.m_origin, w.m_state.m_origin);
    EXPECT_EQ(g.m_state.m_xAxis, w.m_state.m_xAxis);
    EXPECT_EQ(g.m_state.m_yAxis, w.m_state.m_yAxis);
    EXPECT_EQ(g.m_state.m_name, w.m_state.m_name);
    EXPECT_FALSE(g.m_state.m_bRestore);
    EXPECT_EQ(g.m_state.m_viewport.CameraLocation(), w.m_state.m_viewport.CameraLocation());
    EXPECT_TRUE(g.m_state.m_viewport.IsPerspectiveProjection());
  }
  EXPECT_EQ(got.m_cadObjectIds, minor >= 7 ? want.m_cadObjectIds : std::vector<ON_UUID>{});
}

TEST(DocumentChunkTest, WhatTheWriterWritesReadsBack) {
  ON_BufferArchive out;
  ASSERT_TRUE(WriteDocumentChunk(out, SampleChunk()));
  DocumentChunk got;
  ASSERT_EQ(Read(out.Buffer(), got), ChunkReadResult::kRead);
  ExpectSampleAsOf(got, 7);
  EXPECT_EQ(out.Buffer(), TestWriter(SampleWithTexts(), 1, 7)) << "the layout of the format table";
}

TEST(DocumentChunkTest, EveryVersionReadsAsItsItemsSay) {
  for (int minor = 0; minor <= 7; ++minor) {
    DocumentChunk got;
    ASSERT_EQ(Read(TestWriter(SampleWithTexts(), 1, minor), got), ChunkReadResult::kRead) << minor;
    ExpectSampleAsOf(got, minor);
  }
}

TEST(DocumentChunkTest, AnotherMajorOrALaterMinorIsAnUnknownVersion) {
  for (const auto& [major, minor] : {std::pair{0, 7}, {2, 0}, {1, 8}, {15, 15}}) {
    DocumentChunk got;
    EXPECT_EQ(Read(TestWriter(SampleWithTexts(), major, minor), got), ChunkReadResult::kUnknownVersion)
        << major << "." << minor;
  }
}

TEST(DocumentChunkTest, EveryTruncationIsRefused) {
  const auto bytes = TestWriter(SampleWithTexts(), 1, 7);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    DocumentChunk got;
    ON_BufferArchive a(bytes.data(), size);
    ASSERT_EQ(ReadDocumentChunk(a, got), ChunkReadResult::kDamaged) << "cut at " << size << " of " << bytes.size();
  }
}

// Negative and huge counts are refused before any record is read; the
// bounds themselves still read.
TEST(DocumentChunkTest, CountsOutOfBoundsAreRefused) {
  const struct {
    const char* name;
    CountOverride counts;
  } cases[] = {
      {"negative clouds", {.clouds = -1}},
      {"huge clouds", {.clouds = kMaxChunkClouds + 1}},
      {"negative views", {.views = -5}},
      {"huge views", {.views = 0x7fffffff}},
      {"negative sections", {.sections = -1}},
      {"too many sections", {.sections = kMaxChunkSections + 1}},
      {"negative saved views", {.saved_views = -2}},
      {"huge saved views", {.saved_views = kMaxChunkSavedViews + 1}},
      {"negative CAD objects", {.cad_objects = -1}},
      {"huge CAD objects", {.cad_objects = kMaxChunkCadObjects + 1}},
      {"CAD objects past the end", {.cad_objects = kMaxChunkCadObjects}},
  };
  for (const auto& c : cases) {
    DocumentChunk got;
    EXPECT_EQ(Read(TestWriter(SampleWithTexts(), 1, 7, c.counts), got), ChunkReadResult::kDamaged) << c.name;
  }
}

// The flag is the last character and the view id what stands before the
// last two; a text too short to hold both is refused.
TEST(DocumentChunkTest, ColourBarTexts) {
  const struct {
    std::wstring text;
    std::optional<std::wstring> id;  // none: refused
    bool show;
  } cases[] = {
      {L"", std::nullopt, false}, {L"1", std::nullopt, false}, {L"_1", L"", true},        {L"ABC_0", L"ABC", false},
      {L"ABC_1", L"ABC", true},   {L"ABC_7", L"ABC", true},    {L"ABC_x", L"ABC", false}, {L"ABC-9", L"ABC", true},
  };
  for (const auto& c : cases) {
    DocumentChunk chunk = SampleChunk();
    for (std::size_t i = 0; i < chunk.m_views.size(); ++i)
      chunk.m_colorBars.push_back({i == 1 ? c.text : ColorBarText(chunk.m_views[i].m_id, false), false});
    DocumentChunk got;
    const ChunkReadResult result = Read(TestWriter(chunk, 1, 7), got);
    SCOPED_TRACE(ON_wString(c.text.c_str()).ToUtf8());
    if (!c.id) {
      EXPECT_EQ(result, ChunkReadResult::kDamaged);
      continue;
    }
    ASSERT_EQ(result, ChunkReadResult::kRead);
    EXPECT_EQ(got.m_colorBars[1].m_viewIdText, *c.id);
    EXPECT_EQ(got.m_colorBars[1].m_bShow, c.show);
  }
}

TEST(DocumentChunkTest, WriterRefusesARecordWithoutItsLayers) {
  DocumentChunk chunk = SampleChunk();
  chunk.m_layers.pop_back();
  ON_BufferArchive out;
  EXPECT_FALSE(WriteDocumentChunk(out, chunk));
  EXPECT_TRUE(out.Buffer().empty());
}

}  // namespace
