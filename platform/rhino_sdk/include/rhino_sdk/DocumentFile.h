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
struct DocumentFile {
  int unit_system = 2;
  std::vector<DocumentChunk> chunks;
};

inline constexpr std::uint32_t kDocumentFileVersion = 1;
inline constexpr std::uint32_t kMaxDocumentChunks = 4096;

std::vector<std::uint8_t> EncodeDocumentFile(const DocumentFile& file);
// Checks every rule of the format; nothing with a message (and its byte
// offset) when one is broken.
std::optional<DocumentFile> DecodeDocumentFile(const std::uint8_t* data, std::size_t size, std::string* error);
std::uint32_t DocumentFileCrc32(const std::uint8_t* data, std::size_t size);

}  // namespace rhino_host
