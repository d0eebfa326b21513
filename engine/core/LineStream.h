#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

// Reads a text file line by line in pieces of bounded size, so that a file
// without line breaks costs no more memory than one with them.
class LineStream {
 public:
  struct Piece {
    std::string_view text;  // without the line break; valid until the next call
    bool starts_line = false;
    bool ends_line = false;  // nothing of this line follows
    bool has_break = false;  // the line ended with "\n" (not with the end of the file)
  };

  // A line longer than this comes in several pieces; the first piece of a
  // line always holds min(line length, kPieceBytes) bytes.
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

  explicit LineStream(std::FILE* file, std::size_t piece_bytes = kPieceBytes);

  // False at the end of the file or after a read error (see Failed).
  bool Next(Piece& piece);
  // Between lines: the whole lines already read, with their breaks, up to the
  // first that holds `byte`; empty when there is none (Next reads on).
  std::string_view WholeLinesWithout(char byte);
  bool Failed() const { return failed_; }

 private:
  bool Fill();

  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
  bool failed_ = false;
  bool line_open_ = false;
};
