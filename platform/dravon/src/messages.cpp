// Message channel, debug level, warnings, environment, switches and file queries.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "dravon/dravon.h"
#include "model.hpp"
#include "win32/Files.h"

namespace {
struct Channel {
  int debug_level = 0;
  dv_MessageFunction function = nullptr;
  dv_WarningCallback warning = nullptr;
  int character_set_mode = 0;
  std::string program_path;
  std::map<int, int> switches;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

const char* Tag(int type) {
  static const char* kTags[] = {"STATUS ", "INFO   ", "WARNING", "ERROR  "};
  return (type >= 0 && type <= 3) ? kTags[type] : "INFO   ";
}
}  // namespace

namespace dravon {
void Warn(int flag, const std::string& text) {
  Channel& c = TheChannel();
  if (c.warning != nullptr)
    c.warning(flag, text.c_str());
  else
    dv_ShowMessageString(2, 1, text.c_str());
}
}  // namespace dravon

int dv_stdbfg(int level) {
  TheChannel().debug_level = level < 0 ? 0 : level;
  return dv_OK;
}

int dv_GetDebugLevel() { return TheChannel().debug_level; }

int dv_ShowMessageString(int type, int level, const char* text) {
  if (type < 0 || type > 3) return dv_ErrArgument;
  Channel& c = TheChannel();
  if (c.function != nullptr) {
    c.function(type, level, dravon::Text(text));
    return dv_OK;
  }
  // Warnings and errors on standard error, status and information on standard output.
  if (level <= c.debug_level) {
    std::FILE* out = type >= 2 ? stderr : stdout;
    std::fprintf(out, "%s: %s\n", Tag(type), dravon::Text(text));
    std::fflush(out);
  }
  return dv_OK;
}

int dv_SetFuncShowMessageString(dv_MessageFunction function) {
  TheChannel().function = function;
  return dv_OK;
}

int dv_RegisterWarningCallback(dv_Handle model, dv_WarningCallback callback, void* reserved) {
  if (model != dv_GetModel() || reserved != nullptr) return dv_ErrArgument;
  TheChannel().warning = callback;
  return dv_OK;
}

namespace {
// The model's many small records come from the C heap, which a translation
// grows to hundreds of megabytes. Grown here by one step of address space
// advised to use transparent huge pages, filling it costs one page fault per
// 2 MiB instead of one per 4 KiB; untouched pages cost nothing. Past the step
// the heap grows as before. Once per process.
// The step is kept by every later growth of the heap too, so a process under
// a limit of its address space or data (ulimit -v, -d) is left as it is: it
// would fail to grow long before the limit.
void PrepareModelHeap() {
  static bool done = false;
  if (done) return;
  done = true;
  constexpr size_t kStep = size_t(1) << 30;
  constexpr size_t kDefaultTopPad = size_t(128) << 10;
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
  }
  if (mallopt(M_TOP_PAD, int(kStep)) != 1) return;
  // Blocks under the mapping threshold come from the heap's top: take some
  // until the heap grows (by the step), then give them back.
  void* blocks[4] = {};
  const void* before = sbrk(0);
  bool refused = false;
  for (void*& block : blocks) {
    if (sbrk(0) != before) break;
    block = std::malloc(size_t(64) << 10);
    refused = refused || block == nullptr;
  }
  for (void* block : blocks) std::free(block);
  // A system that commits no such step (strict overcommit) gets the default back.
  if (refused) {
    mallopt(M_TOP_PAD, int(kDefaultTopPad));
    return;
  }
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  const size_t heap = mallinfo2().arena;
  if (heap == 0 || heap > end) return;
  const uintptr_t first = (end - heap + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = end & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
}  // namespace

int dv_inienv(int argc, char** argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return dv_ErrEnvironment;
  PrepareModelHeap();
  TheChannel().program_path = argv[0];
  dv_GetModel();
  return dv_OK;
}

int dv_SetCharacterSetMode(int mode) {
  if (mode != 0 && mode != 1) return dv_ErrArgument;
  TheChannel().character_set_mode = mode;
  return dv_OK;
}

int dv_GetCharacterSetMode() { return TheChannel().character_set_mode; }

int dv_CheckFileStatus2(const char* path) {
  struct stat st;
  if (path == nullptr || *path == '\0' || ::stat(win32::ToNativePath(path).c_str(), &st) != 0) return dv_ErrNotFound;
  return S_ISREG(st.st_mode) ? dv_OK : dv_ErrNotFound;
}

int dv_GetFileSize(const char* path, long long* size) {
  struct stat st;
  if (path == nullptr || size == nullptr) return dv_ErrArgument;
  if (::stat(win32::ToNativePath(path).c_str(), &st) != 0) return dv_ErrIo;
  *size = static_cast<long long>(st.st_size);
  return dv_OK;
}

int dv_GetFileLastWriteTime(const char* path, long long* time64) {
  struct stat st;
  if (path == nullptr || time64 == nullptr) return dv_ErrArgument;
  if (::stat(win32::ToNativePath(path).c_str(), &st) != 0) return dv_ErrIo;
  *time64 = static_cast<long long>(st.st_mtime);
  return dv_OK;
}

int dv_SetSwitch(int number, int value) {
  if (number < 0 || number > 1000) return dv_ErrArgument;
  TheChannel().switches[number] = value;
  return dv_OK;
}

int dv_GetSwitch(int number, int* value) {
  if (value == nullptr) return dv_ErrArgument;
  auto& s = TheChannel().switches;
  auto it = s.find(number);
  if (it == s.end()) return dv_ErrNotFound;
  *value = it->second;
  return dv_OK;
}
