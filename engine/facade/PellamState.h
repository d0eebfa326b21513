#pragma once

#include <memory>

class STEPErrorReporter;

// State the facade keeps for the whole process, inside the library.
// The toolkit's ISO 10303-28 formats are registered; never reset.
extern bool Part28Enabled;
// The library's one error reporter, made by the first Pellam constructor.
extern std::unique_ptr<STEPErrorReporter> ErrorReporterInstance;
