/*
 * Turns a byte source into the text the XML reader sees. On first read it detects UTF-16 by a
 * byte-order mark or by '<' beside a zero byte, and transcodes it to UTF-8. All text then passes a
 * character-level scanner that counts lines and element depth and stops on a tag with too many
 * attributes. Below a fixed depth, the scanner puts one marker element in place of the deeper
 * content. Raw bytes, scanner state and pending output persist between calls, so a tag, surrogate
 * pair or odd byte may straddle blocks. A failure is held with its line, and read returns -1.
 */
#include "P28Input.h"

#include "../Utf8.h"

#include <algorithm>

namespace p28 {

// A source result of 0 ends input for good. A negative result is returned without ending it, and
// read then fails.
long Input::fill() {
  if (m_sourceEnded) return 0;
  long n = m_source(m_block, sizeof m_block);
  if (n > 0) m_raw.append(m_block, size_t(n));
  if (n == 0) m_sourceEnded = true;
  return n;
}

bool Input::transcodes() {
  if (m_primed) return m_utf16;
  m_primed = true;
  // Bytes past the end read as 0x100, so a short input never matches a pattern below; this runs
  // once.
  while (m_raw.size() < 4 && fill() > 0) {
  }
  auto at = [&](size_t i) { return i < m_raw.size() ? static_cast<unsigned char>(m_raw[i]) : 0x100u; };
  // FF FE means little-endian and FE FF big-endian; the mark is removed. Without a mark, the zero
  // byte beside '<' gives the byte order, and the bytes stay because they are text.
  if (at(0) == 0xFF && at(1) == 0xFE) {
    m_utf16 = true;
    m_raw.erase(0, 2);
  } else if (at(0) == 0xFE && at(1) == 0xFF) {
    m_utf16 = m_bigEndian = true;
    m_raw.erase(0, 2);
  } else if (at(0) == '<' && at(1) == 0) {
    m_utf16 = true;
  } else if (at(0) == 0 && at(1) == '<') {
    m_utf16 = m_bigEndian = true;
  }
  return m_utf16;
}

long Input::decodeUtf16() {
  size_t i = 0;
  // Only whole two-byte units are taken; an odd last byte waits in m_raw.
  for (; i + 1 < m_raw.size(); i += 2) {
    const unsigned a = static_cast<unsigned char>(m_raw[i]), b = static_cast<unsigned char>(m_raw[i + 1]);
    const unsigned unit = m_bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (m_highSurrogate) {
      if (unit < 0xDC00 || unit > 0xDFFF) break;
      // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      rose_text::putUtf8(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00), m_text);
      m_highSurrogate = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      m_highSurrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      break;
    } else {
      rose_text::putUtf8(unit, m_text);
    }
  }
  // A break leaves a whole unit unread, which separates a lone surrogate from a normal stop with
  // at most one byte left.
  if (i + 1 < m_raw.size()) {
    m_error = "invalid UTF-16 text (a lone surrogate)";
    m_errorLine = m_line;
    return -1;
  }
  m_raw.erase(0, i);
  // At the end of the source, a leftover byte or an unpaired high surrogate is an error.
  if (m_sourceEnded && (!m_raw.empty() || m_highSurrogate)) {
    m_error = "the UTF-16 text ends inside a character";
    m_errorLine = m_line;
    return -1;
  }
  return 0;
}

long Input::read(char* out, size_t size) {
  transcodes();
  // A block can yield no output, for example when it is all pending bytes or all cut content, so
  // reading continues until there is output or the input ends.
  while (m_outAt == m_out.size()) {
    m_out.clear();
    m_outAt = 0;
    if (fill() < 0) return -1;
    // Nothing left after fill means the source ended with no pending bytes. Any UTF-16 leftover
    // reaches decodeUtf16, which reports it.
    if (m_raw.empty()) return 0;
    if (m_utf16) {
      if (decodeUtf16() < 0) return -1;  // an odd byte or a high surrogate waits for the next block
    } else {
      m_text.swap(m_raw);
      m_raw.clear();
    }
    scan(m_text, m_out);
    m_text.clear();
    if (!m_error.empty()) return -1;
  }
  // Returns at most `size` bytes; the rest is served by later calls.
  const size_t n = std::min(size, m_out.size() - m_outAt);
  m_out.copy(out, n, m_outAt);
  m_outAt += n;
  return long(n);
}

void Input::scan(std::string_view text, std::string& out) {
  for (char c : text) {
    if (c == '\n') {
      ++m_line;
      // While content is cut, newlines in text are still passed on so that line numbers found
      // later match the source.
      if (m_cutting && m_state == State::Text) out += c;  // keeps later line numbers right
    }
    auto emit = [&](char x) {
      if (!m_cutting) out += x;
    };
    switch (m_state) {
      case State::Text:
        if (c == '<')
          m_state = State::Open;  // written once we know what follows
        else
          emit(c);
        break;
      case State::Open:
        if (c == '/') {
          m_state = State::EndTag;
        } else if (c == '!') {
          m_state = State::Bang;
          m_bang.clear();
        } else if (c == '?') {
          m_state = State::Instruction;
        } else {
          // The first start tag at kCutDepth writes one empty marker element, and everything is
          // then dropped until depth returns to m_cutBase.
          if (!m_cutting && m_depth >= kCutDepth) {
            out += '<';
            out += kNestingCutElement;
            out += "/>";
            m_cutting = true;
            m_cutBase = m_depth;
          }
          m_state = State::StartTag;
          m_quote = 0;
          m_attributes = 0;
        }
        // These run after cutting may have begun, so the cut tag's own '<' is dropped.
        emit('<');
        emit(c);
        break;
      case State::StartTag:
        emit(c);
        if (m_quote) {
          if (c == m_quote) m_quote = 0;
        } else if (c == '"' || c == '\'') {
          m_quote = c;
        } else if (c == '=') {
          // Each '=' outside quotes in a start tag counts as an attribute.
          if (++m_attributes > kMaxXmlAttributes) {
            m_error = "an element has more than " + std::to_string(kMaxXmlAttributes) +
                      " XML attributes, more than any element of the form has";
            m_errorLine = m_line;
            return;
          }
        } else if (c == '>') {
          m_state = State::Text;
          // Only a tag not ending in "/>" opens an element. A self-closing tag at the cut base
          // ends the cut at once.
          if (m_last != '/')
            ++m_depth;
          else if (m_cutting && m_depth == m_cutBase)
            m_cutting = false;
        }
        break;
      case State::EndTag:
        emit(c);
        if (c == '>') {
          m_state = State::Text;
          // Depth never goes below zero. When the element that began a cut closes, cutting stops.
          if (m_depth > 0) --m_depth;
          if (m_cutting && m_depth == m_cutBase) m_cutting = false;
        }
        break;
      case State::Bang:
        emit(c);
        m_bang += c;
        // Characters after "<!" gather until they read "--" or "[CDATA[" or can no longer begin
        // either: "<!D" becomes a declaration, and "<!>" returns to text.
        if (m_bang == "--") {
          m_state = State::Comment;
        } else if (m_bang == "[CDATA[") {
          m_state = State::CData;
        } else if (std::string_view("--").substr(0, m_bang.size()) != m_bang &&
                   std::string_view("[CDATA[").substr(0, m_bang.size()) != m_bang) {
          m_state = c == '>' ? State::Text : State::Declaration;
        }
        break;
      case State::Comment:
        emit(c);
        // A comment ends at "-->", and m_last and m_beforeLast carry the two previous characters
        // across blocks. A CDATA section ends at "]]>", and its contents are never read as tags.
        if (c == '>' && m_last == '-' && m_beforeLast == '-') m_state = State::Text;
        break;
      case State::CData:
        emit(c);
        if (c == '>' && m_last == ']' && m_beforeLast == ']') m_state = State::Text;
        break;
      case State::Declaration:
        emit(c);
        if (c == '>') m_state = State::Text;
        break;
      case State::Instruction:
        emit(c);
        // An instruction ends at "?>".
        if (c == '>' && m_last == '?') m_state = State::Text;
        break;
    }
    // These are updated after the switch so that each test sees the characters before the current
    // one.
    m_beforeLast = m_last;
    m_last = c;
  }
}

}  // namespace p28
