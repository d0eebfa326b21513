// Hostile bytes through the plug-in's document chunk reader: it must refuse
// or read within its bounds, and what it reads must write again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DocumentChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ON_BufferArchive archive(data, size);
  nb4rhino::DocumentChunk chunk;
  if (nb4rhino::ReadDocumentChunk(archive, chunk) != nb4rhino::ChunkReadResult::kRead) return 0;
  if (chunk.m_clouds.size() > nb4rhino::kMaxChunkClouds || chunk.m_views.size() > nb4rhino::kMaxChunkViews ||
      chunk.m_sections.size() > nb4rhino::kMaxChunkSections || chunk.m_colorBars.size() > chunk.m_views.size())
    std::abort();
  chunk.m_layers.resize(nb4rhino::kChunkLayerCount);
  ON_BufferArchive out;
  nb4rhino::WriteDocumentChunk(out, chunk);
  return 0;
}
