// The run's temporary files: created exclusively, and removed when a signal
// ends the process. The signal handler may only make async-signal-safe calls,
// so the names live in tables of plain character arrays whose entries change
// state through lock-free atomics. A full table is followed by another, made
// outside the handler and linked in once ready; tables are never freed.
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "win32/Files.h"

namespace win32 {
namespace {

constexpr int kEntries = 32;
enum EntryState : int { kFree = 0, kBusy = 1, kRegistered = 2 };

struct Entry {
  std::atomic<int> state{kFree};
  char name[PATH_MAX];
};
struct Table {
  Entry entries[kEntries];
  std::atomic<Table*> next{nullptr};
};
Table first_table;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
static_assert(std::atomic<Table*>::is_always_lock_free, "the signal handler needs lock-free atomics");

// Calls f on every entry of every table, as long as it returns false; true
// when it stopped there.
template <typename F>
bool ForEachEntry(F f) {
  for (Table* table = &first_table; table != nullptr; table = table->next.load()) {
    for (Entry& entry : table->entries)
      if (f(entry)) return true;
  }
  return false;
}

// Links one more table behind the last; false when there is no memory for it.
bool AddTable() {
  Table* added = new (std::nothrow) Table;
  if (added == nullptr) return false;
  Table* last = &first_table;
  for (;;) {
    Table* expected = nullptr;
    if (last->next.compare_exchange_strong(expected, added)) return true;
    last = expected;
  }
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The handlers found when ours were installed: another copy of this library
// in the process (a static library linked into both a program and a shared
// library) keeps its own table and must still clean up.
struct sigaction previous_actions[kSignalCount];

void RemoveRegisteredFiles(int signal_number) {
  const int saved_errno = errno;
  ForEachEntry([](Entry& entry) {
    if (entry.state.load() == kRegistered) unlink(entry.name);
    return false;
  });
  errno = saved_errno;
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != signal_number) continue;
    const struct sigaction& previous = previous_actions[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal_number, nullptr, nullptr);
    } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
               previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal_number);
    }
  }
  // SA_RESETHAND restored the default action; the signal is blocked until the
  // handler returns and then ends the process as it would have.
  raise(signal_number);
}

void InstallHandlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction& previous = previous_actions[i];
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(kSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveRegisteredFiles;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(kSignals[i], &action, nullptr);
  }
}

// Blocks the handled signals for the life of the object, so that a file is
// never created without being registered.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kSignals) sigaddset(&set, signal_number);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

bool Register(const std::string& native) {
  if (native.empty() || native.size() >= PATH_MAX) return false;
  InstallHandlers();
  const auto take = [&native](Entry& entry) {
    int expected = kFree;
    if (!entry.state.compare_exchange_strong(expected, kBusy)) return false;
    std::memcpy(entry.name, native.c_str(), native.size() + 1);
    entry.state.store(kRegistered);
    return true;
  };
  return ForEachEntry(take) || (AddTable() && ForEachEntry(take));
}

Entry* Find(const std::string& native) {
  if (native.empty()) return nullptr;
  Entry* found = nullptr;
  ForEachEntry([&](Entry& entry) {
    if (entry.state.load() != kRegistered || native != entry.name) return false;
    found = &entry;
    return true;
  });
  return found;
}

void Forget(const std::string& native) {
  if (Entry* entry = Find(native)) {
    entry->state.store(kBusy);
    entry->state.store(kFree);
  }
}

// A free entry must exist before the file is made: a file nobody would remove
// is not made at all.
bool HasFreeEntry() {
  return ForEachEntry([](Entry& entry) { return entry.state.load() == kFree; }) || AddTable();
}

int CreateExclusively(const std::string& native) {
  if (native.empty() || native.size() >= PATH_MAX || !HasFreeEntry()) return -1;
  // O_EXCL refuses any existing name, a dangling link included; O_NOFOLLOW says so twice.
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (!Register(native)) {
    close(fd);
    unlink(native.c_str());
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::FILE* CreateTemporaryFile(const char* path) {
  if (path == nullptr) return nullptr;
  const std::string native = ToNativePath(path);
  SignalsBlocked blocked;
  const int fd = CreateExclusively(native);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(native.c_str());
    Forget(native);
  }
  return file;
}

bool CopyToTemporaryFile(const char* existing_path, const char* new_path) {
  if (existing_path == nullptr || new_path == nullptr) return false;
  const int from = open(ToNativePath(existing_path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return false;
  struct stat info {};
  if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(from);
    return false;
  }
  const std::string native = ToNativePath(new_path);
  int to = -1;
  {
    SignalsBlocked blocked;
    to = CreateExclusively(native);
  }
  if (to < 0) {
    close(from);
    return false;
  }
  bool copied = true;
  int reason = 0;  // the first failure's, kept in errno for the caller
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = read(from, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = errno;
      copied = false;
      break;
    }
    if (!WriteAll(to, block.data(), static_cast<std::size_t>(n))) {
      reason = errno;
      copied = false;
      break;
    }
  }
  if (close(to) != 0 && copied) {
    reason = errno;
    copied = false;
  }
  close(from);
  if (!copied) {
    unlink(native.c_str());
    Forget(native);
    errno = reason;
  }
  return copied;
}

bool MoveToTemporaryFile(const char* existing_path, const char* new_path) {
  if (existing_path == nullptr || new_path == nullptr) return false;
  const std::string from = ToNativePath(existing_path);
  const std::string native = ToNativePath(new_path);
  // A link, or a file of several names, would take its other names' text along.
  struct stat info {};
  if (lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return false;
  if (native.empty() || native.size() >= PATH_MAX) return false;
  SignalsBlocked blocked;
  if (!HasFreeEntry()) return false;
  // RENAME_NOREPLACE refuses any existing name, a dangling link included.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) != 0) return false;
  if (!Register(native)) {
    rename(native.c_str(), from.c_str());
    return false;
  }
  return true;
}

bool RegisterNativeTemporaryFile(const char* native_path) { return native_path != nullptr && Register(native_path); }

void ForgetNativeTemporaryFile(const char* native_path) {
  if (native_path != nullptr) Forget(native_path);
}

bool IsTemporaryFile(const char* path) { return path != nullptr && Find(ToNativePath(path)) != nullptr; }

void ForgetTemporaryFile(const char* path) {
  if (path != nullptr) Forget(ToNativePath(path));
}

int RemoveTemporaryFile(const char* path) {
  if (path == nullptr) return -1;
  const std::string native = ToNativePath(path);
  SignalsBlocked blocked;
  Entry* entry = Find(native);
  if (entry == nullptr) return -1;
  const int result = unlink(native.c_str());
  entry->state.store(kBusy);
  entry->state.store(kFree);
  return result == 0 ? 0 : -1;
}

int RemoveAllTemporaryFiles() {
  SignalsBlocked blocked;
  int removed = 0;
  ForEachEntry([&removed](Entry& entry) {
    if (entry.state.load() != kRegistered) return false;
    if (unlink(entry.name) == 0) ++removed;
    entry.state.store(kBusy);
    entry.state.store(kFree);
    return false;
  });
  return removed;
}

}  // namespace win32
