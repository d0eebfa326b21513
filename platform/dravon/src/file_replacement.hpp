// Replacing a file atomically: write a temporary file beside it, then put it in place in one step.
#pragma once

#include <string>

namespace dravon {

// The temporary file is unnamed while it is written (O_TMPFILE) where the file system allows, so
// that a killed run leaves nothing behind; otherwise it gets a unique name "<target>.XXXXXX",
// created exclusively, which dv_RemoveTemporaryFiles removes on a signal. Either way the target
// holds its earlier contents until Commit succeeds, and nothing but the run's own temporary file
// is ever removed.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Discard(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary file in the folder of target; false with errno set when it cannot.
  bool Open(const std::string& target);
  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Flushes the data to disk, gives the file the permission bits (and, where allowed, the owner
  // and group) of the regular file it replaces, and puts it in place of the target. A name that
  // was a symbolic link is replaced, not followed, and hard links of the old file keep the old
  // contents. A device, FIFO, socket or folder at the name, also behind a link, is refused (errno
  // ENXIO).
  // False with errno set on failure; the target is then untouched.
  bool Commit();

  // Drops an uncommitted temporary file; harmless when there is none.
  void Discard();

 private:
  std::string target_;
  std::string temp_path_;  // empty while the file has no name
  int fd_ = -1;
  int slot_ = -1;  // entry in the signal-time cleanup list
};

// Only for tests: use named temporary files even where unnamed ones are possible.
void UseNamedTemporaryFiles(bool named);

}  // namespace dravon
