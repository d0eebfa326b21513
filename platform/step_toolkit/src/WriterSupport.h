// What the Part 21 and Part 28 writers share: instance numbers, the schema
// names a file declares, and the file and string targets.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "step_toolkit/RoseDesign.h"
#include "step_toolkit/RoseP21.h"

namespace rose_write {
// The hooks in force while the design is written: those its save was given,
// else the context's.
RoseWriteHooks hooksFor(const RoseDesign& design);

// Gives every unnumbered instance a number after the largest one.
void assignNumbers(RoseDesign& design);

// The design's protocol schema, else what the schema-name hook says, else
// the header's schemas, else the schema's own name.
std::vector<std::string> schemaNames(RoseDesign& design);

// Writes `target` through a temporary file beside it, made anew (never an
// existing name or a link) and then `finish`ed (a rename, say), so a failed
// save leaves no partial file. A file that is replaced keeps its permission
// bits. Failures are reported for `path`, with the reason `finish` gives, if any.
using Finish = std::function<bool(const std::string& temp, std::string& why)>;
bool writeFile(const std::string& path, const std::string& target, const std::function<bool(RoseOutputStream&)>& write,
               const Finish& finish);
// The system's reason (errno) the last writeFile that failed gave; 0 after
// one that succeeded, or when the reason is not known.
int lastWriteError();

std::string writeString(const std::function<void(RoseOutputStream&)>& write);
}  // namespace rose_write
