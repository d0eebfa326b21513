// Any input, XML or zip: the reader returns a design or an error, never
// crashes, hangs or grows without bound; whatever it reads cleanly, the writer
// writes so that it reads back cleanly with the same number of instances.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "step_toolkit/step_toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoseContext::instance().errorReporter()->minimumSeverity(99);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RoseReadResult first = RoseP28Reader::readBuffer(text, "fuzz.xml");
  if (!first.design || first.errors) return 0;
  std::string written = RoseP28Writer::writeString(*first.design);
  RoseReadResult second = RoseP28Reader::readBuffer(written, "fuzz-written.xml");
  if (!second.design || second.errors || second.design->instanceCount() != first.design->instanceCount()) std::abort();
  return 0;
}
