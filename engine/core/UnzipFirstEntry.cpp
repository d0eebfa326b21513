/*
 * Unpacks the first file entry of a ZIP archive into a file that must not exist yet. The entry is
 * read through ZipEntryInput, so the unpacked bytes stay under the bound that UnpackLimit computes
 * for the output's folder. The result is an UnzipResult code. An overrun is reported through
 * ReportError with the limit and the name of the bound, and a failed copy removes the output it
 * created.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/KernelCalls.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/StepFilePasses.h"
#include "core/ZipEntryInput.h"
#include "win32/Files.h"

namespace STEPUtil {
namespace {

enum UnzipResult : int {
  kUnzipped = 0,
  kUnzipNullPath = 1,
  kNoArchive = 10,
  kEntryDamaged = 30,
  kUnzipWriteFailed = 40
};

// Copies in 64 KiB blocks and loops on short writes. A short read ends the copy: a stream error
// (damaged data, or the limit passed, as ZipEntryInput's reader signals) gives kEntryDamaged, and
// a clean end gives kUnzipped.
int Copy(std::FILE* entry, int output) {
  char block[65536];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, entry);
    for (std::size_t done = 0; done < got;) {
      const ssize_t written = ::write(output, block + done, got - done);
      if (written <= 0) return kUnzipWriteFailed;
      done += static_cast<std::size_t>(written);
    }
    if (got < sizeof block) return std::ferror(entry) ? kEntryDamaged : kUnzipped;
  }
}

}  // namespace

int UnzipFirstEntry(const char* archive_path, const char* output_path) {
  if (archive_path == nullptr || output_path == nullptr) return kUnzipNullPath;
  std::string bound;
  const std::uint64_t limit = UnpackLimit(archive_path, output_path, &bound);
  ZipEntryInput entry(archive_path, limit);
  auto report_limit = [&] {
    const std::string text = std::string(archive_path) + ": the archive unpacks to more than " + std::to_string(limit) +
                             " bytes (" + bound + "): not unpacked";
    ReportError(dv_GetModel(), kReadingCategory, 0, nullptr, text.c_str());
  };
  // Without a stream, an entry declared over the limit is reported and counts as damaged, and so
  // does an entry that would not open; anything else means no usable archive.
  if (entry.File() == nullptr) {
    if (entry.PassedLimit()) {
      report_limit();
      return kEntryDamaged;
    }
    return entry.EntryUnreadable() ? kEntryDamaged : kNoArchive;
  }
  // A new file only: an existing name (or a link planted there) is never written through.
  const std::string native = win32::ToNativePath(output_path);
  const int output = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (output < 0) return kUnzipWriteFailed;
  int result = Copy(entry.File(), output);
  // A failing close turns success into a write failure but keeps an earlier error code.
  if (::close(output) != 0 && result == kUnzipped) result = kUnzipWriteFailed;
  // The limit can also be passed during the copy, in which case Copy has already returned
  // kEntryDamaged.
  if (entry.PassedLimit()) report_limit();
  if (result != kUnzipped) ::unlink(native.c_str());  // ours: made above
  return result;
}

}  // namespace STEPUtil
