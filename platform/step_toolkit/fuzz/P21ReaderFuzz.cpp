// Any input: the reader returns a design or an error, never crashes, hangs or
// grows without bound; read in pieces it gives what one pass gives; whatever
// it reads cleanly, the writer writes so that it reads back cleanly with the
// same number of instances.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "step_toolkit/step_toolkit.h"

namespace {
RoseReadResult readSplit(std::string_view text, unsigned pieces) {
  RoseP21ReadSplit split;
  split.pieces = pieces;
  split.minimumPieceBytes = 1;
  split.threads = false;
  RoseP21Reader::split(split);
  return RoseP21Reader::readBuffer(text, "fuzz.stp");
}

bool sameRead(const RoseReadResult& a, const RoseReadResult& b) {
  if (a.errors != b.errors || a.warnings != b.warnings || a.firstError != b.firstError) return false;
  if (!a.design || !b.design) return !a.design && !b.design;
  if (a.design->instanceCount() != b.design->instanceCount()) return false;
  for (size_t i = 0; i < a.design->instanceCount(); ++i) {
    const RoseObject* x = a.design->instances()[i];
    const RoseObject* y = b.design->instances()[i];
    if (x->entityId() != y->entityId() || x->domain()->upperName() != y->domain()->upperName() ||
        x->slotCount() != y->slotCount())
      return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoseContext::instance().errorReporter()->minimumSeverity(99);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RoseReadResult first = readSplit(text, 1);
  if (!sameRead(first, readSplit(text, 2 + unsigned(size % 23)))) std::abort();
  RoseP21Reader::split(RoseP21ReadSplit());
  if (!first.design || first.errors) return 0;
  std::string written = RoseP21Writer::writeString(*first.design);
  RoseReadResult second = RoseP21Reader::readBuffer(written, "fuzz-written.stp");
  if (!second.design || second.errors || second.design->instanceCount() != first.design->instanceCount()) std::abort();
  return 0;
}
