// One read of a Part 21 file by the toolkit, as a whole process: what a
// program pays for the read, fresh memory included. Prints the instance count
// and the model's size. --threads=N reads in N pieces (1: one thread);
// without it the reader follows the cores it may run on.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "step_toolkit/step_toolkit.h"

int main(int argc, char** argv) {
  const char* path = nullptr;
  RoseP21ReadSplit split;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--threads=", 10) == 0)
      split.pieces = unsigned(std::atoi(argv[i] + 10));
    else if (!path)
      path = argv[i];
    else
      path = nullptr, i = argc;
  }
  if (!path) {
    std::fprintf(stderr, "usage: %s [--threads=N] file.stp\n", argv[0]);
    return 2;
  }
  RoseP21Reader::split(split);
  RoseContext::instance().errorReporter()->minimumSeverity(4);
  RoseReadResult r = RoseP21Reader::readFile(path);
  if (!r.design) return 1;
  std::printf("%zu instances, %u errors, model %.1f MB\n", r.design->instanceCount(), unsigned(r.errors),
              double(r.design->memoryUsed()) / 1e6);
  return 0;
}
