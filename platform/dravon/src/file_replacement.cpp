// Atomic file replacement beside the target, and the signal-time list of named temporary files.
#include "file_replacement.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dravon/message_channel.h"
#include "win32/Files.h"

namespace dravon {
namespace {

bool named_only = false;

// Named temporary files of writes in progress, readable from a signal handler: a slot's path is
// complete before its flag is set, and only unlink() touches it at signal time.
struct CleanupSlot {
  volatile std::sig_atomic_t used;
  char path[PATH_MAX];
};
CleanupSlot cleanup_slots[4];

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < 4; ++i) {
    CleanupSlot& slot = cleanup_slots[i];
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    // The programs' SIGINT/SIGTERM handler removes what this table of the process holds.
    win32::RegisterNativeTemporaryFile(slot.path);
    return i;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) {
    win32::ForgetNativeTemporaryFile(cleanup_slots[slot].path);
    cleanup_slots[slot].used = 0;
  }
  slot = -1;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Linking an unnamed file into a folder goes through /proc (linkat with AT_EMPTY_PATH needs a
// privilege); without /proc the file must have a name from the start.
bool CanLinkUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string UniqueName(const std::string& target) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(std::time(nullptr)) ^
                          (++counter * 40503u);
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name = target + ".";
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// The replaced file's permission bits, owner and group carry over where the user may set them. A
// group that cannot be kept gets no more rights than everybody else had, so that replacing a
// group-private file never opens it to the user's own group.
void KeepAttributes(const std::string& target, int fd) {
  struct stat old_file, new_file;
  if (::lstat(target.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) return;
  if (::fstat(fd, &new_file) != 0) return;
  if (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) {
    if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) != 0) {
      // Not allowed: the file stays the user's own.
    }
    if (::fstat(fd, &new_file) != 0) return;
  }
  mode_t mode = old_file.st_mode & 0777;
  if (new_file.st_gid != old_file.st_gid) mode = (mode & ~mode_t{070}) | (mode & 070 & ((mode & 07) << 3));
  ::fchmod(fd, mode);
}

}  // namespace

void UseNamedTemporaryFiles(bool named) { named_only = named; }

bool FileReplacement::Open(const std::string& target) {
  Discard();
  target_ = target;
  if (!named_only && CanLinkUnnamedFiles()) {
    fd_ = ::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // Any failure falls through: file systems without unnamed files answer with several codes, and a
    // folder that cannot take a file fails below with the same reason.
  }
  std::string temp = target + ".XXXXXX";
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  temp_path_ = temp;
  slot_ = Register(temp_path_);
  // mkostemp creates the file 0600; a new file gets what the user's umask allows, like any other.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  return true;
}

bool FileReplacement::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  auto fail = [this] {
    Discard();  // keeps errno
    return false;
  };
  KeepAttributes(target_, fd_);
  if (::fsync(fd_) != 0) return fail();
  if (temp_path_.empty()) {
    const std::string source = ProcPath(fd_);
    // A new target takes the file's name directly, so there is never a name to clean up.
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(fd_);
      fd_ = -1;
      return true;
    }
    if (errno != EEXIST) return fail();
    for (int attempt = 0; temp_path_.empty(); ++attempt) {
      const std::string name = UniqueName(target_);
      if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_path_ = name;
        slot_ = Register(temp_path_);
      } else if (errno != EEXIST || attempt == 100) {
        return fail();
      }
    }
  }
  if (!win32::MayReplaceNative(target_.c_str())) {
    errno = ENXIO;
    return fail();
  }
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return fail();
  Unregister(slot_);
  temp_path_.clear();
  ::close(fd_);
  fd_ = -1;
  return true;
}

void FileReplacement::Discard() {
  const int saved = errno;
  Unregister(slot_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  errno = saved;
}

}  // namespace dravon

int dv_RemoveTemporaryFiles() {
  for (dravon::CleanupSlot& slot : dravon::cleanup_slots) {
    if (!slot.used) continue;
    ::unlink(slot.path);
    slot.used = 0;
  }
  return dv_OK;
}
