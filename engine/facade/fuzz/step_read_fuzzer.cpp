// libFuzzer target: any bytes as the STEP file of a STEP2gav run, read in
// process through the facade as the program reads it (the toolkit's Part 21
// reader, then the conversion of its model into the kernel's, with every
// optional kind on). Nothing crashes, hangs or grows without bound; each run
// starts from an empty model.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/StepToGavOptions.h"
#include "facade/Pellam.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& InputPath() {
  static const std::string path = [] {
    char name[] = "/tmp/step-read-fuzz-XXXXXX.stp";
    const int descriptor = mkstemps(name, 4);
    if (descriptor < 0) std::abort();
    close(descriptor);
    return std::string(name);
  }();
  return path;
}

ko_QnStepToGavOpt EveryKindOn() {
  ko_QnStepToGavOpt options;
  options.XConvertSystemProperty = options.XConvertUserProperty = true;
  options.CalcMassProperty = 2;
  options.ConvertGroup = true;
  options.XConvertView = options.XConvertNote = options.XConvertGDT = options.XConvertDimension = true;
  options.XConvertSurfFinish = options.XConvertSpotWeld = options.XConvertLineWeld = true;
  options.XConvertLocator = options.XConvertSymbol = true;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ko_QnStepToGavOpt options = EveryKindOn();
  static const int removed = std::atexit([] { std::remove(InputPath().c_str()); });
  (void)removed;
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  // As STEP2gav builds its facade; its end clears the kernel's model.
  Pellam pellam(nullptr, dv_StepToGav, false, options.DefaultLayerNumber, options.ConvertLayer,
                options.ConvertVisibility, options.ConvertLineType, options.ConvertLineWidth,
                options.Read1byteEncodedCharacter, nullptr);
  // A refused file is an answer, not a finding: only a crash or a sanitizer report is.
  (void)pellam.ReadStep(InputPath(), options);
  return 0;
}
