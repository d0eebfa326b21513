#include "step_toolkit/FileMapping.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "step_toolkit/RoseP21.h"

void (*FileMapping::afterMapHook)(const std::string& path) = nullptr;

namespace {

// Live mappings the SIGBUS handler may repair. A slot is published by storing
// its end first and its begin last; the handler reads begin first.
constexpr int kSlots = 64;
struct Slot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};  // page-rounded end of the mapping
  std::atomic<bool> hit{false};
};
Slot g_slots[kSlots];
std::mutex g_guardMutex;
int g_liveMappings = 0;       // under g_guardMutex
uintptr_t g_pageSize = 4096;  // set before the handler is installed; read by it
struct sigaction g_previous {};

long long mtimeNs(const struct stat& st) { return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec; }

void onBusError(int signal, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t page = g_pageSize;
  for (Slot& slot : g_slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    // Zero pages from the fault to the end: the file ended there.
    const uintptr_t from = address / page * page;
    void* p =
        ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      slot.hit.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  // Not ours: what would have happened without us.
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) {
      g_previous.sa_sigaction(signal, info, context);
      return;
    }
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  // Default action: the faulting access repeats after return and kills.
  ::signal(SIGBUS, SIG_DFL);
}

// A slot for [begin, end), installing the handler for the first one; -1 when all are taken.
int guard(const char* begin, size_t size) {
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t b = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t e = (b + size + page - 1) / page * page;
  std::lock_guard<std::mutex> lock(g_guardMutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].begin.load() != 0) continue;
    if (g_liveMappings++ == 0) {
      g_pageSize = page;
      struct sigaction action {};
      action.sa_sigaction = onBusError;
      action.sa_flags = SA_SIGINFO | SA_NODEFER;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGBUS, &action, &g_previous);
    }
    g_slots[i].hit.store(false);
    g_slots[i].end.store(e, std::memory_order_release);
    g_slots[i].begin.store(b, std::memory_order_release);
    return i;
  }
  return -1;
}

void unguard(int slot) {
  std::lock_guard<std::mutex> lock(g_guardMutex);
  g_slots[slot].begin.store(0, std::memory_order_release);
  g_slots[slot].end.store(0, std::memory_order_release);
  if (--g_liveMappings == 0) ::sigaction(SIGBUS, &g_previous, nullptr);
}

bool readWhole(int fd, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

FileMapping::FileMapping(const std::string& path) {
  // Without blocking: a FIFO is refused below rather than waited on.
  m_fd = ::open(rose_file::nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    m_errno = errno;
    m_error = std::strerror(m_errno);
    return;
  }
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    m_error = "not a regular file";
    return;
  }
  m_size = size_t(st.st_size);
  m_mtimeNs = mtimeNs(st);
  if (m_size == 0) {
    m_data = "";
    m_ok = true;
    return;
  }
  void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
  if (p == MAP_FAILED) {
    m_errno = errno;
    m_error = std::strerror(m_errno);
    return;
  }
  m_slot = guard(static_cast<const char*>(p), m_size);
  if (m_slot < 0) {
    // Every guard slot is taken: read the bytes instead of risking a signal.
    ::munmap(p, m_size);
    if (!readWhole(m_fd, m_size, m_buffer)) {
      m_error = "the file shrank while it was read";
      return;
    }
    m_data = m_buffer.data();
    m_ok = true;
    return;
  }
  ::madvise(p, m_size, MADV_SEQUENTIAL);
  // Text mapped 2 MiB at a time stays in the process's memory until all of
  // it is passed, on each thread reading at once: small pages give it back
  // as the reader moves on.
  ::madvise(p, m_size, MADV_NOHUGEPAGE);
  m_data = static_cast<const char*>(p);
  m_mapped = true;
  m_ok = true;
  if (afterMapHook) afterMapHook(path);
}

FileMapping::~FileMapping() {
  if (m_mapped) {
    unguard(m_slot);
    ::munmap(const_cast<char*>(m_data), m_size);
  }
  if (m_fd >= 0) ::close(m_fd);
}

bool FileMapping::changed() const {
  if (m_slot >= 0 && g_slots[m_slot].hit.load(std::memory_order_acquire)) return true;
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return true;
  return size_t(st.st_size) != m_size || mtimeNs(st) != m_mtimeNs;
}

void FileMapping::release(size_t offset) {
  if (!m_mapped) return;
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  size_t end = offset / page * page;
  if (end <= m_released + kReleaseStep) return;
  ::madvise(const_cast<char*>(m_data) + m_released, end - m_released, MADV_DONTNEED);
  m_released = end;
}

void FileMapping::releaseRange(size_t from, size_t to) const {
  if (!m_mapped) return;
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const size_t first = (from + page - 1) / page * page;
  const size_t last = std::min(to, m_size) / page * page;
  if (last > first) ::madvise(const_cast<char*>(m_data) + first, last - first, MADV_DONTNEED);
}
