/*
 * Unpacks a zlib-format stream from one file into another in 4096-byte blocks, returning 0 on
 * success or a code that names the failing step. InflateFile opens both files and the stream. Run
 * then feeds input and drains output until the stream ends. Afterwards the stream and files are
 * closed, and a failure there is folded into the result.
 */
#include <zlib.h>

#include <cstdio>

#include "core/StepFilePasses.h"
#include "win32/Files.h"

namespace STEPUtil {
namespace {

constexpr unsigned kBlockBytes = 4096;

// The end-of-stream failure is added on top of another code, so 130 reads as corrupt data plus a
// failed inflateEnd.
enum InflateResult : int {
  kInflated = 0,
  kInflateNullPath = 1,
  kInflateInputUnreadable = 10,
  kInflateInitFailed = 20,
  kInflateCorrupt = 30,
  kInflateBlockWriteFailed = 40,
  kInflateLastWriteFailed = 50,
  kInflateEndFailed = 100,
};

int Run(std::FILE* input, std::FILE* output, z_stream& stream) {
  unsigned char in[kBlockBytes];
  unsigned char out[kBlockBytes];
  for (;;) {
    stream.next_out = out;
    stream.avail_out = kBlockBytes;
    for (;;) {
      // Refills only once inflate has taken all input; at end of file fread gives 0 bytes, and
      // inflate then reports no progress, which is treated below as a cut-short stream.
      if (stream.avail_in == 0) {
        stream.avail_in = static_cast<uInt>(std::fread(in, 1, kBlockBytes, input));
        stream.next_in = in;
        if (std::ferror(input)) return kInflateCorrupt;
      }
      const int status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t filled = kBlockBytes - stream.avail_out;
      if (status == Z_STREAM_END) {
        if (filled > 0 && std::fwrite(out, 1, filled, output) != filled) return kInflateLastWriteFailed;
        return kInflated;
      }
      if (status != Z_OK) return kInflateCorrupt;  // data error, or input ended before the stream did
      // A full output block is written and the outer loop restarts with an empty one; otherwise
      // the inner loop reads more input.
      if (stream.avail_out == 0) {
        if (std::fwrite(out, 1, kBlockBytes, output) != kBlockBytes) return kInflateBlockWriteFailed;
        break;
      }
    }
  }
}

}  // namespace

int InflateFile(const char* input_path, const char* output_path) {
  if (input_path == nullptr || output_path == nullptr) return kInflateNullPath;
  std::FILE* input = win32::fopen(input_path, "rb");
  if (input == nullptr) return kInflateInputUnreadable;
  std::FILE* output = win32::fopen(output_path, "wb");
  if (output == nullptr) {
    std::fclose(input);
    // An output that cannot be opened reports the block-write code 40.
    return kInflateBlockWriteFailed;
  }
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    std::fclose(input);
    std::fclose(output);
    return kInflateInitFailed;
  }
  int result = Run(input, output, stream);
  if (inflateEnd(&stream) != Z_OK) result += kInflateEndFailed;
  std::fclose(input);
  // fclose flushes buffered bytes, so its failure can lose output; it is reported only when
  // nothing failed before.
  if (std::fclose(output) != 0 && result == kInflated) result = kInflateLastWriteFailed;
  return result;
}

}  // namespace STEPUtil
