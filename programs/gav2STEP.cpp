#include <cstring>

#include "ProgramFrame.h"

int main(int argc, char** argv) {
  bool input = false, output = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-i", 2) == 0) input = true;
    if (std::strncmp(argv[i], "-o", 2) == 0) output = true;
  }
  frame::PrintUsage(stdout, "gav2STEP", "GAV file to STEP file");
  if (!input) return frame::kNoInputName;
  if (!output) return frame::kNoOutputName;
  std::printf("ERROR  : the translation is not available in this build\n");
  return frame::kReadFailed;
}
