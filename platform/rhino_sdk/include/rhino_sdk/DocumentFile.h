#pragma once
// The host's document container (docs/host-document.md): the unit system and
// one chunk of bytes per plug-in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opennurbs/Uuid.h"

namespace rhino_host {

struct DocumentChunk {
  ON_UUID plug_in_id;
  std::vector<std::uint8_t> bytes;
};
// A view as the document keeps it (version 2). The viewport is in its
// archive form; the host checks it when it opens the document.
struct DocumentView {
  ON_UUID id;
  std::uint32_t kind = 0;  // 0 standard, 1 page
  std::string name;        // UTF-8
  std::vector<std::uint8_t> viewport;
  double construction_plane[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};  // origin, x axis, y axis
};
struct DocumentFile {
  std::uint32_t version = 2;
  int unit_system = 2;
  std::vector<DocumentView> views;  // version 2; none: the four standard views
  std::uint32_t active_view = kNoActiveView;
  std::vector<DocumentChunk> chunks;
  static constexpr std::uint32_t kNoActiveView = 0xFFFFFFFFu;
};

inline constexpr std::uint32_t kDocumentFileVersion = 2;  // the version written; 1 is still read
inline constexpr std::uint32_t kMaxDocumentChunks = 4096;
inline constexpr std::uint32_t kMaxDocumentViews = 1000;
inline constexpr std::uint32_t kMaxViewNameBytes = 1024;
inline constexpr std::uint32_t kMaxViewportBytes = 4096;
inline constexpr std::size_t kMaxDocumentFileBytes = std::size_t{1} << 30;  // larger files are not read

// Writes file.version's layout (version 1 holds no views).
std::vector<std::uint8_t> EncodeDocumentFile(const DocumentFile& file);
// Checks every rule of the format; nothing with a message (and its byte
// offset) when one is broken.
std::optional<DocumentFile> DecodeDocumentFile(const std::uint8_t* data, std::size_t size, std::string* error);
// The reader's rules a writer could break (counts, lengths, ranges, ids,
// finite planes), checked against the same limits before anything is
// written: false with what breaks which rule.
bool CheckDocumentFile(const DocumentFile& file, std::string* error);
std::uint32_t DocumentFileCrc32(const std::uint8_t* data, std::size_t size);

}  // namespace rhino_host
