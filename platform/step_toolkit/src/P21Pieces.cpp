/*
 * Finds where a DATA section may be cut into pieces, and keeps the message log each piece builds
 * while it is read. pieceStarts splits the text into equal windows and takes, in each, the first
 * line start that reads as an instance; note and noteOnce append message records whose events sit
 * among the instance events, and rollBack truncates that log back to a mark.
 */
#include "P21Pieces.h"

#include <sched.h>

#include <cstring>
#include <thread>

namespace rose_p21 {

// The affinity mask counts only the cores this process may use; the hardware count is the
// fallback, and the result is at least 1.
unsigned coreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return unsigned(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A '#' at `q` (just after a line break) that reads as "#<number> =". It
// looks a few bytes ahead at most, so no stretch of text is read often.
bool looksLikeInstanceStart(const char* q, const char* end) {
  if (q >= end || *q != '#') return false;
  const char* d = ++q;
  while (q < end && q - d < 12 && isDigit(*q)) ++q;
  // No digit after '#' means the '#' cannot start an instance.
  if (q == d) return false;
  const char* s = q;
  while (q < end && q - s < 8 && (*q == ' ' || *q == '\t')) ++q;
  return q < end && *q == '=';
}
}  // namespace

std::vector<const char*> pieceStarts(const char* from, const char* end, unsigned pieces) {
  std::vector<const char*> starts;
  const size_t bytes = size_t(end - from);
  for (unsigned k = 1; k < pieces; ++k) {
    // Example: 1000 bytes in 4 pieces gives windows starting at 250, 500 and 750, and the last
    // window runs to `end`.
    const char* q = from + bytes / pieces * k;
    const char* windowEnd = k + 1 < pieces ? from + bytes / pieces * (k + 1) : end;
    // A newline that is the last byte of the previous window puts its start exactly here, so the
    // search resumes one byte past it to keep the starts strictly increasing.
    if (!starts.empty() && q <= starts.back()) q = starts.back() + 1;
    while (q < windowEnd) {
      const void* nl = std::memchr(q, '\n', size_t(windowEnd - q));
      if (!nl) break;
      q = static_cast<const char*>(nl) + 1;
      if (looksLikeInstanceStart(q, end)) {
        starts.push_back(q);
        break;
      }
    }
  }
  return starts;
}

void Piece::note(int severity, const char* at, std::string text, unsigned shown) {
  unsigned& noted = severity >= ROSE_ERROR ? errorsNoted : warningsNoted;
  ++noted;
  if (noted > shown) {
    // Never shown, only counted: runs of them share one record.
    if (events.size() > countFloor && (events.back().what & 1)) {
      Message& last = messages[events.back().what >> 1];
      if (last.text.empty() && (last.severity >= ROSE_ERROR) == (severity >= ROSE_ERROR)) {
        ++last.count;
        return;
      }
    }
    text.clear();
  }
  // The low bit set marks a message index rather than an object pointer.
  events.push_back({(uintptr_t(messages.size()) << 1) | 1});
  messages.push_back({at, severity, 1, std::move(text)});
}

void Piece::noteOnce(const char* at, std::string text) {
  events.push_back({(uintptr_t(messages.size()) << 1) | 1});
  messages.push_back({at, ROSE_WARNING, 1, std::move(text), true});
}

void Piece::rollBack(const Mark& m) {
  events.resize(m.events);
  messages.resize(m.messages);
  errorsNoted = m.errors;
  warningsNoted = m.warnings;
}

}  // namespace rose_p21
