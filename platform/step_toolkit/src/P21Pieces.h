// Reading a DATA section in pieces: where to cut it, and what the reading of
// one piece leaves for the closing pass that puts the pieces together in file
// order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ReaderSupport.h"

namespace rose_p21 {

// Cores this process may run on.
unsigned coreCount();

// Starts of the pieces after `from` (which starts the first): at most
// `pieces - 1` positions in [from, end), increasing, each a '#' at the start
// of a line followed by an instance number and '='. They are only
// candidates: one may lie inside a string or a comment, so a piece counts
// only when the piece before it ends exactly at its start. One search window
// per piece, so the search reads the text at most once.
std::vector<const char*> pieceStarts(const char* from, const char* end, unsigned pieces);

// What reading one piece produced, in file order: instances not yet numbered
// in the design, and the messages between them, whose lines and counts are
// settled when the pieces are put together.
struct Piece {
  struct Message {
    const char* at;
    int severity;
    unsigned count;     // more than one: messages of this severity that are counted only
    std::string text;   // empty when only counted
    bool once = false;  // shown only where it is the first of the whole read
  };
  // One word, kept apart from the instances, so putting the pieces together
  // reads a compact list rather than every instance. An instance carries its
  // number, and the offset of its '#' from the piece's start in its position
  // field until it is placed in the design.
  struct Event {
    uintptr_t what;  // a RoseObject*, or (message index << 1) | 1
  };

  const char* start = nullptr;    // the first instance ('#') or the section's text
  const char* stop = nullptr;     // the next piece's start: this one ends there
  const char* landing = nullptr;  // where reading stopped, between two instances
  bool usable = false;            // read without running into `stop` or out of memory
  bool unresolved = false;        // holds instance numbers to resolve
  std::vector<Event> events;
  std::vector<Message> messages;
  unsigned errorsNoted = 0, warningsNoted = 0;
  std::unique_ptr<RoseReaderStore> store;

  // Notes a message; past `shown` of a severity a piece keeps only counts,
  // as no reader shows more than that many of the whole file.
  void note(int severity, const char* at, std::string text, unsigned shown);
  // Notes a warning the whole read gives once: whether this one is that
  // first is known only when the pieces are put together in file order.
  void noteOnce(const char* at, std::string text);
  // Undoes everything noted since the state `mark` described.
  struct Mark {
    size_t events, messages;
    unsigned errors, warnings;
  };
  Mark mark() const { return {events.size(), messages.size(), errorsNoted, warningsNoted}; }
  void rollBack(const Mark& m);
  size_t countFloor = 0;  // events before this index are never merged into
};

}  // namespace rose_p21
