// One read of a Part 21 file by the toolkit, as a whole process: what a
// program pays for the read, fresh memory included. Prints the instance count
// and the model's size.
#include <cstdio>

#include "step_toolkit/step_toolkit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s file.stp\n", argv[0]);
    return 2;
  }
  RoseContext::instance().errorReporter()->minimumSeverity(4);
  RoseReadResult r = RoseP21Reader::readFile(argv[1]);
  if (!r.design) return 1;
  std::printf("%zu instances, %u errors, model %.1f MB\n", r.design->instanceCount(), unsigned(r.errors),
              double(r.design->memoryUsed()) / 1e6);
  return 0;
}
