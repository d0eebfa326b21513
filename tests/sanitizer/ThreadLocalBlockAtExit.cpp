// The leak check at exit in a process whose thread-local block of a loaded
// module starts 16 bytes into a page, as the GL driver's LLVM block may by
// chance. Passes when the process ends cleanly: the runtime must not take the
// allocator's chunk header before the block for the block's bounds (the
// option that keeps it from guessing is in scripts/test).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {
// Chunks of the block's size class, kept so that none is a leak.
void* kept[8192];
}  // namespace

int main() {
  void* module = dlopen(THREAD_LOCAL_MODULE, RTLD_NOW);
  if (!module) {
    std::fprintf(stderr, "cannot load %s: %s\n", THREAD_LOCAL_MODULE, dlerror());
    return 1;
  }
  auto block_of_this_thread = reinterpret_cast<long* (*)()>(dlsym(module, "ThreadLocalBlock"));
  if (!block_of_this_thread) return 1;
  // Chunks are handed out at a fixed step: take them until the next one
  // starts 16 bytes into a page, where the block then lands.
  for (std::size_t i = 0; i + 1 < std::size(kept); i += 2) {
    kept[i] = std::malloc(24), kept[i + 1] = std::malloc(24);
    const auto step = reinterpret_cast<std::intptr_t>(kept[i + 1]) - reinterpret_cast<std::intptr_t>(kept[i]);
    if (((reinterpret_cast<std::uintptr_t>(kept[i + 1]) + step) & 0xfff) == 0x10) break;
  }
  const auto offset = reinterpret_cast<std::uintptr_t>(block_of_this_thread()) & 0xfff;
  if (offset != 0x10) {
    std::fprintf(stderr, "the block starts 0x%zx into its page, not 0x10: the case is not made\n",
                 static_cast<std::size_t>(offset));
    return 1;
  }
  return 0;
}
