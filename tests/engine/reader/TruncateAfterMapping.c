/* Preloaded into a program under test: once the file named by
 * TRUNCATE_AFTER_MAPPING has been mapped for the TRUNCATE_AT_MAPPING-th time
 * (default 1), it is cut to nothing, as another process rewriting it would at
 * the worst moment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static int mappings_of_target;

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  static void* (*next)(void*, size_t, int, int, int, off_t);
  if (next == NULL) *(void**)&next = dlsym(RTLD_NEXT, "mmap");
  void* mapped = next(address, length, protection, flags, fd, offset);
  const char* target = getenv("TRUNCATE_AFTER_MAPPING");
  if (mapped == MAP_FAILED || fd < 0 || target == NULL) return mapped;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return mapped;
  path[n] = '\0';
  const char* at = getenv("TRUNCATE_AT_MAPPING");
  if (strcmp(path, target) == 0 && ++mappings_of_target == (at ? atoi(at) : 1)) {
    if (truncate(target, 0) != 0) perror("truncate");
  }
  return mapped;
}
