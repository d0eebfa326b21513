// ISO 10303-28 (XML) reading and writing, plain and zipped. The form written
// is described in docs/p28-form.md.
#pragma once
#include <string>
#include <string_view>
#include "step_toolkit/RoseDesign.h"
#include "step_toolkit/RoseP21.h"

class RoseP28Reader {
 public:
  // Reads a plain or zipped file (told apart by content). Errors go to the
  // context's reporter; the result is shaped as the Part 21 reader's. The
  // hooks, when given, are this read's.
  static RoseReadResult readFile(const std::string& path, const RoseReadHooks* hooks = nullptr);
  // Reads a document (or zip archive) in memory; `name` is used in messages and as design name.
  static RoseReadResult readBuffer(std::string_view data, const std::string& name,
                                   const RoseReadHooks* hooks = nullptr);

 private:
  struct Parser;
  // `path` set: reads that file; otherwise `data` holds the document or archive.
  static RoseReadResult read(const std::string& name, std::string_view data, const std::string* path,
                             const RoseReadHooks* hooks);
};

class RoseP28Writer {
 public:
  // Writes the design through a temporary name and renames; false (with
  // errors reported) when the file cannot be written or a hook stops the write.
  static bool writeFile(RoseDesign& design, const std::string& path, bool zipped = false);
  // The plain document to a stream; the write progress hook sees this stream.
  static bool write(RoseDesign& design, RoseOutputStream& out);
  static std::string writeString(RoseDesign& design);
};

namespace rose_p28 {
// The save-format names of the XML forms: plain ("p28-raw", "p28-uncompressed",
// "xml") and zipped ("zp28", "p28-compressed", "p28-raw-zip").
bool isFormat(std::string_view saveFormat);
bool isZippedFormat(std::string_view saveFormat);
// Registers all six names with the context, with this reader and the plain or
// zipped writer: `RoseDesign::save` then writes them and
// `RoseContext::readDesign` reads XML and zip input through this reader.
void registerFormats();
}  // namespace rose_p28
