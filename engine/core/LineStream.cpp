/*
 * Implements LineStream over one buffer of at least 64 bytes. begin_ and end_ bound the unread
 * bytes; Fill compacts and tops them up, and Next cuts pieces at line breaks or at full capacity.
 * line_open_ records that the last piece ended mid-line, so the next is not marked as starting
 * one.
 */
#include "core/LineStream.h"

#include <cstring>

LineStream::LineStream(std::FILE* file, std::size_t piece_bytes)
    : file_(file), buffer_(piece_bytes < 64 ? 64 : piece_bytes) {}

// Moves the unread rest to the front and reads until the buffer is full or the file ends.
bool LineStream::Fill() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  bool grew = false;
  while (!at_eof_ && end_ < buffer_.size()) {
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += got;
    grew = grew || got > 0;
    // A zero-byte read ends reading, and ferror tells a read error from a plain end of file.
    if (got == 0) {
      at_eof_ = true;
      if (std::ferror(file_)) failed_ = true;
    }
  }
  return grew;
}

bool LineStream::Next(Piece& piece) {
  if (failed_) return false;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = available ? std::memchr(start, '\n', available) : nullptr;
    if (newline != nullptr) {
      const std::size_t length = static_cast<const char*>(newline) - start;
      piece = {std::string_view(start, length), !line_open_, true, true};
      begin_ += length + 1;
      line_open_ = false;
      return true;
    }
    // A buffer full from its front with no break holds a line longer than the buffer. With 64
    // bytes and a 100-byte line, the first piece has 64 bytes and stays open, and the next piece
    // carries the last 36.
    const bool full = begin_ == 0 && end_ == buffer_.size();
    if (full || at_eof_) {
      if (available == 0) {
        if (failed_) return false;
        // The last piece filled the buffer exactly, so an empty piece closes the line.
        if (line_open_) {
          // The file ended right after a piece that filled the buffer.
          piece = {std::string_view(), false, true, false};
          line_open_ = false;
          return true;
        }
        return false;
      }
      piece = {std::string_view(start, available), !line_open_, at_eof_, false};
      begin_ = end_;
      // At end of file the piece ends its line without a break; otherwise more of the line
      // follows.
      line_open_ = !at_eof_;
      return !failed_;
    }
    // Compacting moves a partial line to the front, so a line that outgrows the buffer is caught
    // as full on the next pass.
    Fill();
    if (failed_) return false;
  }
}

std::string_view LineStream::WholeLinesWithout(char byte) {
  // Works only between lines and with bytes buffered, so Next's piece flags stay right.
  if (failed_ || line_open_ || begin_ == end_) return {};
  const char* start = buffer_.data() + begin_;
  const std::size_t available = end_ - begin_;
  const void* found = std::memchr(start, byte, available);
  // Cuts before the first `byte`, then back to the last break. "ab\ncd\nx#y\n" with '#' gives
  // clean 7 and returns "ab\ncd\n".
  const std::size_t clean = found != nullptr ? static_cast<const char*>(found) - start : available;
  const void* last_break = clean > 0 ? memrchr(start, '\n', clean) : nullptr;
  if (last_break == nullptr) return {};
  const std::size_t length = static_cast<const char*>(last_break) - start + 1;
  begin_ += length;
  return {start, length};
}
