// The programs' malloc under a limit of the address space: threads share one
// arena, so no thread asks again and again for an arena the limit refuses.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFrame.h"
#include "Sanitized.h"

namespace {

constexpr int kThreads = 4;

// The arenas malloc holds once kThreads threads have each allocated while
// all are alive (malloc_info lists one heap element per arena).
int ArenasAfterThreadsAllocate() {
  std::barrier all_allocated(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&all_allocated] {
      void* volatile block = std::malloc(256);
      all_allocated.arrive_and_wait();
      std::free(block);
    });
  for (std::thread& thread : threads) thread.join();
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (out == nullptr || ::malloc_info(0, out) != 0) return -1;
  std::fclose(out);
  const std::string info(text, size);
  std::free(text);
  int arenas = 0;
  for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) ++arenas;
  return arenas;
}

// In a child process: `limit_bytes` past what it maps already (0: no limit),
// then the frame's setting when `share` is set; the child's exit status is the
// count of arenas, 100 more when the frame reported the setting made.
int ArenasInAChild(rlim_t limit_bytes, bool share) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (limit_bytes != 0) {
      long pages = 0;
      if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      const rlimit limit{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + limit_bytes, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(255);
    }
    const bool set = share && frame::ShareOneMallocArenaUnderAMemoryLimit();
    const int arenas = ArenasAfterThreadsAllocate();
    ::_exit(arenas < 0 ? 254 : arenas + (set ? 100 : 0));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A limit that leaves room for every thread's arena (2 GiB), so that without
// the setting the threads make arenas of their own: the count shows it.
TEST(MallocArenas, UnderAMemoryLimitEveryThreadSharesOne) {
  if (PELLAM_TEST_ASAN) GTEST_SKIP() << "the address sanitizer replaces malloc";
  constexpr rlim_t kRoom = rlim_t(2) << 30;
  EXPECT_GT(ArenasInAChild(kRoom, false), 1);
  EXPECT_EQ(ArenasInAChild(kRoom, true), 100 + 1);
  // Without a limit nothing is set: threads keep arenas of their own.
  EXPECT_GT(ArenasInAChild(0, true), 1);
  EXPECT_LT(ArenasInAChild(0, true), 100);
}

}  // namespace
