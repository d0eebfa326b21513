/*
 * Maps each ErrorKind to the short phrase that logs and test output show for it, with one fallback
 * phrase for any value the switch does not name.
 */
#include "core/Error.h"

namespace pellam {

const char* ToText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNone: return "no error";
    case ErrorKind::kInputNotFound: return "input not found";
    case ErrorKind::kInputNotReadable: return "input not readable";
    case ErrorKind::kOutputNotWritable: return "output not writable";
    case ErrorKind::kInvalidContent: return "invalid content";
    case ErrorKind::kUnsupportedContent: return "unsupported content";
    case ErrorKind::kSelectionEmpty: return "selection empty";
    case ErrorKind::kLimitExceeded: return "limit exceeded";
    case ErrorKind::kToolkitFailure: return "toolkit failure";
    case ErrorKind::kKernelFailure: return "kernel failure";
    case ErrorKind::kValidationFailed: return "validation failed";
  }
  // Reached only by a value outside the declared kinds, such as one cast from an unchecked number,
  // since every enumerator returns inside the switch.
  return "unknown";
}

}  // namespace pellam
