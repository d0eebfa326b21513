#pragma once

#include <stdexcept>

// A validation property that could not be read, computed or stored, when the
// options do not turn such failures into warnings. The text is the message.
// It ends a write, so the writer catches it below the converters that throw it.
class ValidationPropertyException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
