#pragma once

// Where a STEP file's assemblies place their parts, computed from the file's
// own text with no STEP reader: the measure that tells which of two readers
// misplaces an occurrence.

#include <string>
#include <vector>

#include "WriterTestSupport.h"

namespace writer_test {

// Every part each root places through its chains of next assembly usages, by
// the representation relationships with an item-defined transformation of
// their context dependent shape representations: its product's name and its
// placement in the root's coordinates (rows of the rotation, each followed by
// the translation, mm). The transformation carries its
// first item onto its second, so the representation holding the first item
// is the one placed, whichever the relationship names first. A usage without
// such a transformation places its part where it stands.
std::vector<PlacedPart> PlacedPartsFromText(const std::string& path);

}  // namespace writer_test
