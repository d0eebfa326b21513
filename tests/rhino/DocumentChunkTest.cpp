// The document chunk's encoding: what the writer writes reads back; chunks of
// every older version, made by a writer of the test's own, read as their
// version says; damaged chunks are refused.
#include <filesystem>
#include <fstream>

#include "DocumentChunkSamples.h"

namespace {

using namespace nubra4rhino_test;

// Wraps the bytes in a read buffer and returns the reader's verdict unchanged.
ChunkReadResult Read(const std::vector<unsigned char>& bytes, DocumentChunk& out) {
  ON_BufferArchive a(bytes.data(), bytes.size());
  return ReadDocumentChunk(a, out);
}

// Flattens the matrix so EXPECT_EQ can compare it and print it as a whole.
std::vector<double> Elements(const nbbase::NbbMatrix4& m) {
  std::vector<double> e(16);
  m.GetElements(e.data());
  return e;
}

// What a chunk of the given minor version holds of the sample.
void ExpectSampleAsOf(const DocumentChunk& got, int minor) {
  // Compares against a fresh sample. An item the given minor lacks must come back as its default:
  // an empty text, false, the nil id, zeros, the default matrix or the default
  // ChunkSectionSettings.
  const DocumentChunk want = SampleChunk();
  SCOPED_TRACE("minor " + std::to_string(minor));
  EXPECT_EQ(got.m_minor, minor);
  ASSERT_EQ(got.m_clouds.size(), want.m_clouds.size());
  for (std::size_t i = 0; i < want.m_clouds.size(); ++i) {
    const auto &g = got.m_clouds[i], &w = want.m_clouds[i];
    // A cloud's position is its index in the order it was read, which matches the sample's own
    // positions 0 and 1.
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
    // Before minor 6 the flag must read false, even for views 0 and 2, whose sample value is true.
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
  // From minor 2 on, each view's colour-bar text is split back into the view id's text and its
  // show flag. For example, view 0 must read back as hidden, because its sample flag is false.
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
  // Section settings come from the sample from minor 3 on. Slice step and position come from it
  // only from minor 4 on.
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
  // The saved view comes back from minor 3 on. m_bRestore, which the writer does not store, must
  // read false.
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
  // The plug-in's writer writes version 1.7 and forms the colour-bar texts itself from the views.
  // Its bytes must match the test's writer fed SampleWithTexts.
  ASSERT_TRUE(WriteDocumentChunk(out, SampleChunk()));
  DocumentChunk got;
  ASSERT_EQ(Read(out.Buffer(), got), ChunkReadResult::kRead);
  ExpectSampleAsOf(got, 7);
  EXPECT_EQ(out.Buffer(), TestWriter(SampleWithTexts(), 1, 7)) << "the layout of the format table";
}

TEST(DocumentChunkTest, EveryVersionReadsAsItsItemsSay) {
  // Each minor from 0 to 7 must read, holding exactly what ExpectSampleAsOf expects of that
  // version.
  for (int minor = 0; minor <= 7; ++minor) {
    DocumentChunk got;
    ASSERT_EQ(Read(TestWriter(SampleWithTexts(), 1, minor), got), ChunkReadResult::kRead) << minor;
    ExpectSampleAsOf(got, minor);
  }
}

TEST(DocumentChunkTest, AnotherMajorOrALaterMinorIsAnUnknownVersion) {
  // A major other than 1 (0, 2 or 15) is unknown even with a valid minor; so is a minor past 7
  // under major 1.
  for (const auto& [major, minor] : {std::pair{0, 7}, {2, 0}, {1, 8}, {15, 15}}) {
    DocumentChunk got;
    EXPECT_EQ(Read(TestWriter(SampleWithTexts(), major, minor), got), ChunkReadResult::kUnknownVersion)
        << major << "." << minor;
  }
}

TEST(DocumentChunkTest, EveryTruncationIsRefused) {
  // Every prefix shorter than the whole chunk must read as damaged, starting with the empty one.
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
  // Each case changes one count while writing the real records. The last case uses
  // kMaxChunkCadObjects, a count that is in bounds, yet only two ids follow it, so the reader runs
  // off the end.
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
  // The flag reads as shown for 1, 7 and 9 and as hidden for 0 and x. The character before the
  // flag is not checked, as "ABC-9" reads.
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
    // A text shorter than two characters makes the whole chunk damaged.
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
  // One layer short of kChunkLayerCount: the writer fails and leaves the archive empty.
  chunk.m_layers.pop_back();
  ON_BufferArchive out;
  EXPECT_FALSE(WriteDocumentChunk(out, chunk));
  EXPECT_TRUE(out.Buffer().empty());
}

}  // namespace

namespace {

// The fuzzer's seeds are chunks of 1.0, 1.3 and 1.7 that read.
TEST(DocumentChunkTest, FuzzSeedsRead) {
  // The corpus folder comes from NUBRA4RHINO_CHUNK_CORPUS. Each of its files must read with one
  // view, and there must be exactly three of them.
  const std::filesystem::path corpus = NUBRA4RHINO_CHUNK_CORPUS;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    DocumentChunk chunk;
    EXPECT_EQ(Read(bytes, chunk), ChunkReadResult::kRead) << entry.path();
    EXPECT_EQ(chunk.m_views.size(), 1u) << entry.path();
    ++seeds;
  }
  EXPECT_EQ(seeds, 3);
}

}  // namespace
