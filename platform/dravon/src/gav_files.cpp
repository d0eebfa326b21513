// GAV files: extensions, the write sequence (temporary file, then rename) and the read sequence.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dravon/dravon.h"
#include "file_replacement.hpp"
#include "gav_io.hpp"
#include "units.hpp"
#include "win32/Files.h"

using namespace dravon;

namespace {
// Process-wide state shared by every dv_ call below: the extensions written into headers and
// adopted from files read, the pending output with its header values and old-format switch, the
// path set for the next read, and the last error message.
struct FileState {
  std::string extension = ".gav";
  std::string body_extension = ".gav";
  // Writing.
  std::string write_path;
  // Holds the temporary file that dv_wrtall fills and then commits under write_path; it is
  // discarded when a new write starts, when a write fails and when the neutral files are closed.
  FileReplacement output;
  gav::HeaderValues header;
  // old_version 0 means no older format was asked for; old_revision -1 means no particular
  // revision, so the current revision is written.
  int old_version = 0, old_revision = -1;
  // Reading.
  std::string read_path;
  // Set by every call to Error and cleared when a write or a read is set up; dv_GetLastFileError
  // hands it out.
  std::string last_error;
};

// A function-local static, so the state is built on first use whatever the order of static
// initialisation.
FileState& State() {
  static FileState state;
  return state;
}

// Accepts a dot followed by at least one character, 255 characters at most, with no slash or
// backslash, so the value can be appended to a file name without reaching another directory:
// ".gav" passes, while ".", "gav" and "./x" fail.
bool ValidExtension(const char* ext) {
  if (ext == nullptr || ext[0] != '.') return false;
  std::string e(ext);
  return e.size() >= 2 && e.size() <= 255 && e.find_first_of("/\\") == std::string::npos;
}

// Every failure path goes through here, so the message is both kept for dv_GetLastFileError and
// shown, and the caller always gets dv_ErrFormat.
int Error(const std::string& message) {
  State().last_error = message;
  dv_ShowMessageString(3, 0, message.c_str());
  return dv_ErrFormat;
}

// Write appends at the descriptor's current position and adds the requested size to position;
// Patch rewrites earlier bytes by absolute offset.
class FileSink : public gav::ByteSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool Write(const char* data, std::size_t size) override {
    position += size;
    while (size > 0) {
      // write may store fewer bytes than asked; the loop resumes after the stored part until
      // everything is out, and any negative result ends the write with false.
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Patch(std::uint64_t offset, const char* data, std::size_t size) override {
    // pwrite does not move the descriptor's position, so later Write calls keep appending after
    // the patch; a patch that stores fewer bytes than asked counts as a failure.
    return ::pwrite(fd_, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
  }

 private:
  int fd_;
};

void DiscardTemp() { State().output.Discard(); }
}  // namespace

int dv_SetFileExtension(const char* ext) {
  if (!ValidExtension(ext)) return dv_ErrArgument;
  State().extension = ext;
  return dv_OK;
}

int dv_SetFileExtensionForBody(const char* ext) {
  if (!ValidExtension(ext)) return dv_ErrArgument;
  State().body_extension = ext;
  return dv_OK;
}

int dv_GetFileExtension(std::string* ext) {
  if (ext == nullptr) return dv_ErrArgument;
  *ext = State().extension;
  return dv_OK;
}

int dv_GetFileExtensionForBody(std::string* ext) {
  if (ext == nullptr) return dv_ErrArgument;
  *ext = State().body_extension;
  return dv_OK;
}

int dv_stflwt(const char* path, int originating_id, int execution_type, long product_id, int major, int minor,
              int release) {
  if (path == nullptr || *path == '\0') return dv_ErrArgument;
  const std::string native_path = win32::ToNativePath(path);  // UTF-8 path to the name the system opens
  if (native_path.empty()) return dv_ErrArgument;
  FileState& s = State();
  // A previous uncommitted output is dropped before the path changes, so its temporary file is not
  // left behind.
  DiscardTemp();
  s.write_path = native_path;
  s.header = gav::HeaderValues{};
  s.header.writer_version = {major, minor, release, 0};
  s.header.originating_id = originating_id;
  s.header.execution_type = execution_type;
  s.header.product_id = product_id;
  // Each new write starts with no old-format switch; dv_SetOldFileSwitch must be called after
  // dv_stflwt to ask for an older format.
  s.old_version = 0;
  s.old_revision = -1;
  TheModel().execution_type = execution_type;
  if (!s.output.Open(s.write_path))
    return Error("cannot create a file beside " + s.write_path + ": " + std::strerror(errno));
  s.last_error.clear();
  return dv_OK;
}

// Revision -1 means the current revision of the given version.
int dv_SetOldFileSwitch(int version) { return dv_SetOldFileSwitchWithRev(version, -1); }

int dv_SetOldFileSwitchWithRev(int version, int revision) {
  State().old_version = version;
  State().old_revision = revision;
  return dv_OK;
}

// The final name is only replaced when both the encode and the commit succeed; any failure
// discards the temporary file.
int dv_wrtall() {
  FileState& s = State();
  if (!s.output.IsOpen()) return Error("no GAV file is open for writing (dv_stflwt)");
  // Revision 0 is this file without the second layer's chunk.
  if (s.old_version > 0 && (s.old_version != dv_GavFormatVersion || s.old_revision > dv_GavFormatRevision)) {
    // Only the current version can be written, at a revision no higher than the current one. If
    // this kernel writes 1.2, the switches (1,0) and (1,-1) pass, while (1,3) and (2,-1) are
    // refused.
    DiscardTemp();
    return Error("GAV format version " + std::to_string(s.old_version) +
                 (s.old_revision >= 0 ? "." + std::to_string(s.old_revision) : std::string()) +
                 " cannot be written: this kernel writes version " + std::to_string(dv_GavFormatVersion) + "." +
                 std::to_string(dv_GavFormatRevision));
  }
  Model& m = TheModel();
  NormalizeModelUnits(m);
  // Gives the requested revision, or the current one when no switch or no revision was given.
  const int asked = s.old_version > 0 && s.old_revision >= 0 ? s.old_revision : dv_GavFormatRevision;
  if (asked == 0 && gav::HasSecondLayer())
    dv_ShowMessageString(
        2, 0, "GAV format 1.0 has no second layer: components, polygons, annotations and cameras are not written");
  const bool colours = gav::HasInstanceColours(m);
  if (asked < 2 && colours)
    for (const InstanceColour& colour : m.instance_colours)
      dv_ShowMessageString(
          2, 0,
          ("GAV format 1." + std::to_string(asked) + " has no instance colours: the colour of instance \"" +
           gav::InstanceColourName(colour) + "\" is not written")
              .c_str());
  // The lowest revision that holds what the file has, within what was asked.
  if (asked >= 2 && colours)
    s.header.format_revision = 2;
  else if (asked >= 1 && gav::HasSecondLayer())
    s.header.format_revision = 1;
  else
    s.header.format_revision = 0;
  s.header.extension = s.extension;
  s.header.body_extension = s.body_extension;
  FileSink sink(s.output.fd());
  // Cleared here, so the message cites only a system error raised during the encode or the commit.
  errno = 0;
  if (!gav::EncodeModel(m, s.header, sink) || !s.output.Commit()) {
    const int error = errno;
    DiscardTemp();
    // lstat after the discard tells whether a file still exists under the final name, so the
    // message can say that it remains.
    struct stat earlier {};
    const bool kept = ::lstat(s.write_path.c_str(), &earlier) == 0;
    return Error("cannot write " + s.write_path + (error != 0 ? std::string(": ") + std::strerror(error) : "") +
                 (kept ? "; an earlier file of that name is kept" : ""));
  }
  return dv_OK;
}

int dv_CloseNeutralFiles() {
  DiscardTemp();
  State().read_path.clear();
  return dv_OK;
}

namespace {
// The file read in windows into one buffer used throughout, so a big file costs no more fresh
// memory than its largest chunk. Read, not mapped: a file cut short by another process while it
// is read is a reading error, never a bus error.
class FileWindow : public gav::ByteSource {
 public:
  // size is the length fstat reported; ByteSource callers ask only within it.
  FileWindow(int fd, std::size_t size) : fd_(fd), size_(size) {}
  std::size_t size() const { return size_; }
  bool cut_short() const { return cut_short_; }

  const unsigned char* Bytes(std::size_t offset, std::size_t n) override {
    // The current window answers when [offset, offset + n) lies inside it. The test is written as
    // offset - start_ <= filled_ - n so that no sum can overflow.
    if (offset >= start_ && n <= filled_ && offset - start_ <= filled_ - n) return buffer_.get() + (offset - start_);
    // Reads at least n bytes, and up to 1 MiB ahead without passing the file's size. With a 3 MiB
    // file, offset 2.5 MiB and n 16, want is 0.5 MiB.
    const std::size_t want = std::max(n, std::min(kWindow, size_ - offset));
    // The buffer only grows; a smaller request reuses the one already allocated.
    if (want > capacity_) {
      buffer_.reset();  // the old window goes before the larger one is made
      buffer_.reset(new unsigned char[want]);
      capacity_ = want;
    }
    start_ = offset;
    filled_ = 0;
    // pread may return fewer bytes than asked. EINTR retries, while end of file or another error
    // stops the loop with what has been read so far.
    while (filled_ < want) {
      const ssize_t got = ::pread(fd_, buffer_.get() + filled_, want - filled_, static_cast<off_t>(offset + filled_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled_ += static_cast<std::size_t>(got);
    }
    // Fewer than n bytes means the file is now shorter than fstat said. cut_short_ lets dv_rednut2
    // report a changed file instead of a damaged one.
    if (filled_ < n) {
      cut_short_ = true;
      return nullptr;
    }
    return buffer_.get();
  }

 private:
  static constexpr std::size_t kWindow = std::size_t(1) << 20;
  int fd_;
  std::size_t size_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t capacity_ = 0, start_ = 0, filled_ = 0;
  bool cut_short_ = false;
};
}  // namespace

// Only checks and remembers the path; dv_rednut2 opens and reads the file.
int dv_stflrd(const char* path) {
  if (path == nullptr || *path == '\0') return dv_ErrArgument;
  if (dv_CheckFileStatus2(path) != dv_OK) return Error(std::string("cannot open ") + path);
  State().read_path = win32::ToNativePath(path);
  State().last_error.clear();
  return dv_OK;
}

int dv_rednut() { return dv_rednut2(1); }

int dv_rednut2(int uv_curves) {
  FileState& s = State();
  if (s.read_path.empty()) return Error("no GAV file is open for reading (dv_stflrd)");
  Model& m = TheModel();
  // Cleared before the open, so the model is empty even when the file cannot be opened.
  m.Clear();
  // Non-blocking, so that a FIFO cannot hold the open; only a regular file is read.
  const int fd = ::open(s.read_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Error("cannot open " + s.read_path);
  struct stat st;
  // fstat runs on the open descriptor, so the file checked is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error("cannot read " + s.read_path + ": not a regular file");
  }
  FileWindow window(fd, static_cast<std::size_t>(st.st_size));
  gav::HeaderValues header;
  std::string error;
  const bool ok = gav::DecodeModel(window, window.size(), m, header, error, uv_curves != 0);
  ::close(fd);
  if (!ok) {
    m.Clear();  // no partial model behind a failure
    // Checked before the decoder's message, because a file cut short also makes the decode fail,
    // with no cause named.
    if (window.cut_short()) return Error(s.read_path + ": the file changed while it was read");
    return Error(s.read_path + ": damaged GAV file, " + error);
  }
  // Extensions end up in file names: take them only when they are plain extensions.
  if (ValidExtension(header.extension.c_str())) s.extension = header.extension;
  if (ValidExtension(header.body_extension.c_str())) s.body_extension = header.body_extension;
  return dv_OK;
}

int dv_GetLastFileError(std::string* message) {
  if (message == nullptr) return dv_ErrArgument;
  *message = State().last_error;
  return dv_OK;
}
