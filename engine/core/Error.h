#pragma once

#include <string>
#include <utility>

// A failure as a value: its kind, the number the layer that met it documents,
// and what it names (a file, an entity, the step that failed). Layers hand it
// up instead of a bare number, so a caller or a test decides on the kind and
// reads the name without parsing a message; the messages themselves are
// reported where the failure happens, as before.
namespace pellam {

enum class ErrorKind : unsigned char {
  kNone,                // no failure
  kInputNotFound,       // the file named does not exist
  kInputNotReadable,    // it exists but cannot be opened or read (no regular file, no right)
  kOutputNotWritable,   // a file cannot be made, written or put in place (an output, a copy)
  kInvalidContent,      // the text is not what its format allows (no STEP or GAV, cut short, damaged)
  kUnsupportedContent,  // read, but nothing in it is of a kind that is translated
  kSelectionEmpty,      // an entity id the user gave selects nothing
  kLimitExceeded,       // a bound on the input was passed (nesting depth, unpacked size)
  kToolkitFailure,      // the STEP toolkit refused a step (a design it cannot create)
  kKernelFailure,       // a kernel call failed (healing, the model, mirrored copies)
  kValidationFailed,    // a validation property could not be read, computed or stored
};

// The kind in words ("input not found"), for logs and test output.
const char* ToText(ErrorKind kind);

struct Error {
  Error() = default;
  Error(ErrorKind kind_, long code_, std::string file_ = {}, std::string operation_ = {})
      : kind(kind_), code(code_), file(std::move(file_)), operation(std::move(operation_)) {}

  ErrorKind kind = ErrorKind::kNone;
  // The number the failing layer documents for it (a reader or writer code,
  // a file-pass code); 0 when it has none.
  long code = 0;
  std::string file;         // the file it names (UTF-8), empty when none
  long entity = 0;          // the entity instance number it names (#n), 0 when none
  std::string entity_type;  // that entity's type, empty when none
  std::string operation;    // the step that failed ("LoadPart"), empty when the kind says it all
};

// Either a value or the error that kept it from being made. Test it before
// taking the value; a result left unread is a failure left unseen.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}  // a value: success
  Result(Error error) : error_(std::move(error)) {}         // an error: failure

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }
  ErrorKind kind() const { return error_.kind; }
  // The documented number: 0 on success.
  long code() const { return error_.code; }

  // Only when ok(): otherwise the value is default-made.
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }

 private:
  T value_{};
  Error error_;
  bool ok_ = false;
};

// Success or an error, for a step that makes no value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // of kind kNone: a success

  bool ok() const { return error_.kind == ErrorKind::kNone; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  ErrorKind kind() const { return error_.kind; }
  long code() const { return error_.code; }

 private:
  Error error_;
};

}  // namespace pellam
