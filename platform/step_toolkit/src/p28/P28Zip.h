// The zipped XML form: one archive entry holding the document, read and
// read in blocks through libzip so that no whole document is in memory; an
// archive written is built in memory (the document deflated).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace p28zip {

// The bytes of an archive with one deflated entry `entryName` streamed from the file `xmlPath`.
bool archiveBytes(const std::string& entryName, const std::string& xmlPath, std::string& archive, std::string& error);

// "PK\3\4" at the start.
bool isZip(std::string_view firstBytes);

// The document entry of an archive, read in blocks.
class Input {
 public:
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  bool openFile(const std::string& path);
  bool openBuffer(std::string_view data);
  // Bytes read, 0 at the end, -1 on an error (error() tells).
  long read(char* buffer, size_t size);
  const std::string& error() const { return m_error; }
  const std::string& entryName() const { return m_entry; }
  unsigned long long entrySize() const { return m_size; }
  // Most bytes an entry may unpack to: deflate shrinks XML about tenfold, so
  // far more than this is a bomb, not a document.
  static constexpr unsigned long long kMaxRatio = 200;

 private:
  bool openEntry();
  ::zip* m_archive = nullptr;
  ::zip_file* m_file = nullptr;
  std::string m_error, m_entry;
  unsigned long long m_size = 0;
  unsigned long long m_archiveSize = 0, m_unpacked = 0;
};

}  // namespace p28zip
