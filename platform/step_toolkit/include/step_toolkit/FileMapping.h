// Read-only view of a whole file, memory-mapped.
//
// Another process may shrink the file while it is read (a CAD system rewriting
// a file in a watched folder). Touching a mapped page past the new end raises
// SIGBUS; while a mapping lives, a handler replaces such pages with zeros and
// marks the mapping, so the reader runs to its end on harmless bytes and the
// caller turns `changed()` into a reading error. The handler is installed
// while at least one mapping lives, chains to the previous one for faults
// elsewhere, and is restored when the last mapping goes.
#pragma once
#include <cstddef>
#include <string>

class FileMapping {
 public:
  explicit FileMapping(const std::string& path);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }
  // The system's reason (errno) the file could not be opened or mapped (out
  // of address space: ENOMEM); 0 when it was, or the reason is another.
  int systemError() const { return m_errno; }
  const char* data() const { return m_data; }
  size_t size() const { return m_size; }
  // Lets the system drop pages before `offset` that the reader has passed,
  // once kReleaseStep bytes have gathered: pages read and not yet dropped
  // count in the process's memory, on every thread reading at once.
  static constexpr size_t kReleaseStep = size_t(1) << 18;
  void release(size_t offset);
  // The same for the pages inside [from, to) only; safe from several threads.
  void releaseRange(size_t from, size_t to) const;
  // True when the file shrank or was rewritten since it was mapped: what was
  // read is not the file.
  bool changed() const;

  // Called between mapping and returning from the constructor (tests only:
  // a way to change the file at the worst moment).
  static void (*afterMapHook)(const std::string& path);

 private:
  const char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_released = 0;
  int m_fd = -1;
  int m_slot = -1;
  long long m_mtimeNs = 0;
  bool m_mapped = false;
  bool m_ok = false;
  std::string m_buffer;  // the file's bytes when no guard slot was free
  std::string m_error;
  int m_errno = 0;
};
