// A program body that throws after the facade and its text log exist: shows
// what the translators' catch-all does (argv[1] names the text log).
#include <stdexcept>

#include "ProgramFrame.h"
#include "facade/Pellam.h"

int main(int argc, char** argv) {
  return frame::GuardedMain([&]() -> int {
    Pellam pellam(argc > 1 ? argv[1] : "", dv_StepToGav, false, -1, false, false, false, false, false, nullptr);
    pellam.InitializeLog("", argc > 1 ? argv[1] : "", "", dv_StepToGav);
    // Through the kernel, as the programs do: the facade installed its message function there.
    dv_ShowMessageString(kStatusMessage, 0, "before the exception");
    throw std::runtime_error("probe");
  });
}
