#include "core/STEPErrorReporter.h"

// Deliberately silent: the reporter is deleted at the end of every run, so a
// closing "Fatal error" line here would follow successful runs too.
STEPErrorReporter::~STEPErrorReporter() = default;
