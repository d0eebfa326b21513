#include <zip.h>

#include <cstdio>
#include <string>

#include "core/StepFilePasses.h"
#include "win32/Files.h"

namespace STEPUtil {
namespace {

enum UnzipResult : int { kUnzipped = 0, kUnzipNullPath = 1, kNoArchive = 10, kEntryDamaged = 30, kUnzipWriteFailed = 40 };

// The first entry that is a file, not a folder; -1 when there is none.
zip_int64_t FirstFileEntry(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) continue;
    const std::string entry = name;
    if (!entry.empty() && entry.back() != '/') return i;
  }
  return -1;
}

int Copy(zip_file_t* entry, std::FILE* output) {
  char block[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(entry, block, sizeof block);
    if (got < 0) return kEntryDamaged;  // bad data or checksum
    if (got == 0) return kUnzipped;
    if (std::fwrite(block, 1, static_cast<std::size_t>(got), output) != static_cast<std::size_t>(got))
      return kUnzipWriteFailed;
  }
}

}  // namespace

int UnzipFirstEntry(const char* archive_path, const char* output_path) {
  if (archive_path == nullptr || output_path == nullptr) return kUnzipNullPath;
  int error = 0;
  zip_t* archive = zip_open(win32::ToNativePath(archive_path).c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return kNoArchive;
  const zip_int64_t index = FirstFileEntry(archive);
  zip_file_t* entry = index < 0 ? nullptr : zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (entry == nullptr) {
    zip_discard(archive);
    return index < 0 ? kNoArchive : kEntryDamaged;
  }
  std::FILE* output = win32::fopen(output_path, "wb");
  int result = kUnzipWriteFailed;
  if (output != nullptr) {
    result = Copy(entry, output);
    if (std::fclose(output) != 0 && result == kUnzipped) result = kUnzipWriteFailed;
  }
  zip_fclose(entry);
  zip_discard(archive);
  return result;
}

}  // namespace STEPUtil
