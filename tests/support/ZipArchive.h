// A ZIP archive made in memory, for tests of the readers of zipped STEP files.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pellam_test {

// The archive's bytes, its entries deflated in the order given; a name ending
// in '/' is a folder.
inline std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, text] : entries) {
    if (name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* data = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

// A STEP comment of about `bytes` characters that no deflate packs much: an
// archive of it unpacks to a file far larger than itself, yet well within
// the bound on an archive's ratio.
inline std::string IncompressibleComment(std::size_t bytes) {
  std::string comment = "/* ";
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < bytes; ++i) {
    state = state * 1103515245u + 12345u;
    comment += "0123456789abcdef"[(state >> 16) & 15];
    if (i % 72 == 71) comment += '\n';
  }
  return comment + " */\n";
}

}  // namespace pellam_test
