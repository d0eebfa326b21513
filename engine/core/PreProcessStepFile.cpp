#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

#include "core/LineStream.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/StepFilePasses.h"
#include "core/TextEncoding.h"
#include "core/ZipEntryInput.h"
#include "win32/Files.h"

namespace {

enum PrePassResult : int {
  kDone = 0,
  kNullPath = 1,
  kInputUnreadable = 10,
  kOutputUnwritable = 20,
  kUnpackFailed = 30,
  kUnpackedUnreadable = 40,
  kUnpackedEmpty = 50,
  kNotPart21 = 60,
  kInputEmpty = 70,
  kInvalidText = 100,
};

// The kind of a pre-pass code and the file it names: the copy when it cannot
// be written, the input otherwise.
pellam::Error PrePassError(int code, const char* input_path, const char* output_path) {
  pellam::Error error;
  error.code = code;
  error.file = input_path;
  switch (code) {
    case kNullPath: error.kind = pellam::ErrorKind::kInputNotFound; break;
    case kInputUnreadable: error.kind = pellam::ErrorKind::kInputNotReadable; break;
    case kOutputUnwritable:
      error.kind = pellam::ErrorKind::kOutputNotWritable;
      error.file = output_path;
      break;
    default: error.kind = pellam::ErrorKind::kInvalidContent; break;
  }
  return error;
}

constexpr std::string_view kKeyword = "ISO-10303-21";
constexpr int kInvalidTextMessage = 20004;

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes lines converted to STEP text. Non-ASCII bytes are taken as local
// multibyte characters; a character cut by a piece boundary waits for the rest.
class LineWriter {
 public:
  // as_it_stands: every byte is written unchanged.
  LineWriter(std::FILE* output, bool as_it_stands) : output_(output), as_it_stands_(as_it_stands) {}

  // False when checking and the text is no valid multibyte text of the locale.
  bool Write(std::string_view piece, bool ends_line, bool check) {
    if (as_it_stands_) {
      Put(piece);
      if (ends_line) Put("\n");
      return true;
    }
    std::string_view text = piece;
    if (!pending_.empty()) {
      pending_.append(piece);
      text = pending_;
    }
    std::size_t complete = 0;
    bool non_ascii = false;
    bool valid = true;
    while (complete < text.size()) {
      if (static_cast<unsigned char>(text[complete]) < 0x80) {
        ++complete;
        continue;
      }
      non_ascii = true;
      std::mbstate_t state{};
      const std::size_t length = std::mbrtowc(nullptr, text.data() + complete, text.size() - complete, &state);
      if (length == static_cast<std::size_t>(-2) && !ends_line) break;  // the rest comes with the next piece
      if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
        valid = false;
        break;
      }
      complete += length == 0 ? 1 : length;
    }
    if (!valid && check) return false;
    if (!valid) complete = text.size();  // unchecked: the converter drops what it cannot take
    const std::string_view head = text.substr(0, complete);
    if (non_ascii) {
      Put(STEPUtil::LocalToStepText(std::string(head)));
    } else {
      Put(head);
    }
    std::string rest(text.substr(complete));
    pending_ = std::move(rest);
    if (ends_line) {
      pending_.clear();
      Put("\n");
    }
    return true;
  }

  void Put(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), output_) != text.size() && !failed_) {
      failed_ = true;
      error_ = errno;
    }
  }
  bool Failed() const { return failed_; }
  // The system's reason of the first write that failed.
  int Error() const { return error_; }

 private:
  std::FILE* output_;
  bool as_it_stands_;
  std::string pending_;
  bool failed_ = false;
  int error_ = 0;
};

constexpr std::string_view kSectionEnd = "ENDSEC;";
constexpr std::string_view kFileEnd = "END-ISO-10303-21;";
constexpr std::string_view kBlanks = " \t\r\f\v";

// How the text ends: its last line that is not blank (when short) and its last
// character that is not white space.
class Ending {
 public:
  // Keywords are compared in upper case: a file may spell them otherwise.
  void Take(const LineStream::Piece& piece) {
    if (piece.starts_line) line_.clear();
    if (line_.size() <= kKeep) AppendUpper(line_, piece.text.substr(0, kKeep + 1 - line_.size()));
    const std::size_t mark = piece.text.find_last_not_of(kBlanks);
    if (mark != std::string_view::npos) {
      last_mark_ = piece.text[mark];
      line_has_text_ = true;
      AppendUpper(tail_, piece.text.substr(0, mark + 1));
      if (tail_.size() > kKeep) tail_.erase(0, tail_.size() - kKeep);
    }
    if (!piece.ends_line) return;
    // The end keyword may close a line that holds more (a file on one line).
    if (tail_.size() >= kFileEnd.size() &&
        tail_.compare(tail_.size() - kFileEnd.size(), kFileEnd.size(), kFileEnd) == 0)
      ended_ = true;
    if (line_has_text_) {
      const std::size_t first = line_.find_first_not_of(kBlanks);
      const std::size_t last = line_.find_last_not_of(kBlanks);
      last_line_ = line_.size() > kKeep ? std::string() : line_.substr(first, last + 1 - first);
    }
    line_has_text_ = false;
  }
  const std::string& LastLine() const { return last_line_; }
  char LastMark() const { return last_mark_; }
  // A line ended with "END-ISO-10303-21;" (text after it is not the file's).
  bool Ended() const { return ended_; }

 private:
  static void AppendUpper(std::string& to, std::string_view text) {
    for (const char c : text) to.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  static constexpr std::size_t kKeep = 32;
  std::string line_;
  std::string last_line_;
  bool line_has_text_ = false;
  char last_mark_ = '\0';
  std::string tail_;  // the last characters of text, blanks at line ends left out
  bool ended_ = false;
};

// Damaged data, or more text than the limit allows (said, with the bound).
pellam::Error UnpackFailure(const STEPUtil::ZipEntryInput& unpacked, const char* input_path, const char* output_path,
                            const std::string& bound) {
  pellam::Error error = PrePassError(kUnpackFailed, input_path, output_path);
  if (unpacked.PassedLimit()) {
    // The reason the read fails: an error, where errors go.
    const std::string text = std::string(input_path) + ": the archive unpacks to more than " +
                             std::to_string(unpacked.Limit()) + " bytes (" + bound + "): not read";
    ReportError(dv_GetModel(), kReadingCategory, 0, nullptr, text.c_str());
    error.kind = pellam::ErrorKind::kLimitExceeded;
  }
  return error;
}

}  // namespace

int PreProcessStepFile(const char* input_path, const char* output_path) {
  if (input_path == nullptr || output_path == nullptr) return kNullPath;
  File input(win32::fopen(input_path, "r"));
  if (!input) return kInputUnreadable;
  File output(win32::fopen(output_path, "w"));
  if (!output) return kOutputUnwritable;
  const int code = PreProcessStepFile(input_path, output.get(), output_path);
  if (std::fclose(output.release()) != 0 && code == kDone) return kOutputUnwritable;
  return code;
}

pellam::Result<PrePassText> PrePass(const char* input_path, std::FILE* output, const char* output_path,
                                    bool as_it_stands) {
  if (input_path == nullptr || output == nullptr || output_path == nullptr) return PrePassError(kNullPath, "", "");
  const auto fail = [&](int code) { return PrePassError(code, input_path, output_path); };
  File input(win32::fopen(input_path, "r"));
  if (!input) return fail(kInputUnreadable);

  auto lines = std::make_unique<LineStream>(input.get());
  LineStream::Piece piece;
  if (!lines->Next(piece)) return fail(lines->Failed() ? kInputUnreadable : kInputEmpty);

  LineWriter writer(output, as_it_stands);
  std::unique_ptr<STEPUtil::ZipEntryInput> unpacked;
  std::string bound;
  std::string_view first = piece.text;
  if (piece.starts_line && piece.text.substr(0, 2) == "PK") {
    // A ZIP archive: the STEP text is its first entry, unpacked as it is
    // read, so the only file written is the output.
    lines.reset();
    input.reset();
    unpacked =
        std::make_unique<STEPUtil::ZipEntryInput>(input_path, STEPUtil::UnpackLimit(input_path, output_path, &bound));
    if (unpacked->File() == nullptr) return UnpackFailure(*unpacked, input_path, output_path, bound);
    lines = std::make_unique<LineStream>(unpacked->File());
    if (!lines->Next(piece))
      return lines->Failed() ? UnpackFailure(*unpacked, input_path, output_path, bound) : fail(kUnpackedEmpty);
    first = piece.text;
  } else if (!as_it_stands) {
    std::string upper(piece.text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t keyword = upper.find(kKeyword);
    if (keyword == std::string::npos) return fail(kNotPart21);
    first = piece.text.substr(keyword);
  }

  // The first line is taken as it stands; every further line must be valid text.
  long line_number = 1;
  writer.Write(first, piece.ends_line, false);
  bool checking = false;
  Ending ending;
  ending.Take(piece);
  while (lines->Next(piece)) {
    if (piece.starts_line) {
      ++line_number;
      checking = true;
    }
    ending.Take(piece);
    if (!writer.Write(piece.text, piece.ends_line, checking)) {
      const std::string argument = std::to_string(line_number);
      ReportMessage(input_path, kInvalidTextMessage, argument.c_str());
      return fail(kInvalidText);
    }
    if (writer.Failed()) {
      errno = writer.Error();
      return fail(kOutputUnwritable);
    }
  }
  if (lines->Failed())
    return unpacked ? UnpackFailure(*unpacked, input_path, output_path, bound) : fail(kInputUnreadable);

  // Close what the file left open: its last instance, its data section and
  // the file. A lone ";" after a finished statement, or a second "ENDSEC;",
  // would be statements the toolkit refuses, so only what is missing is added.
  if (!as_it_stands && ending.LastLine() != kFileEnd) {
    if (ending.LastLine() != kSectionEnd) {
      if (ending.LastMark() != ';') writer.Put(";\n");
      writer.Put(kSectionEnd);
      writer.Put("\n");
    }
    writer.Put(kFileEnd);
    writer.Put("\n");
  }
  if (writer.Failed()) {
    errno = writer.Error();
    return fail(kOutputUnwritable);
  }
  if (std::fflush(output) != 0 || std::ferror(output)) return fail(kOutputUnwritable);
  return PrePassText{!ending.Ended(), line_number};
}

int PreProcessStepFile(const char* input_path, std::FILE* output, const char* output_path, bool* cut_short) {
  const pellam::Result<PrePassText> copied = PrePass(input_path, output, output_path);
  if (cut_short != nullptr) *cut_short = copied.ok() && copied.value().cut_short;
  return static_cast<int>(copied.code());
}
