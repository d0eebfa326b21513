// The bytes of a document on their way to libxml2. Two jobs the library does
// badly on hostile input are done here, in one linear pass:
// - UTF-16 (with or without a byte-order mark) is turned into UTF-8, so the
//   pass below reads one encoding;
// - elements nested deeper than libxml2 accepts (it ends the whole read at
//   256) are cut: the subtree is replaced by one empty <pellam-nesting-cut/>
//   element, on which the reader skips the instance around it;
// - a start tag with more XML attributes than any document element of ours
//   has ends the read (libxml2 checks duplicate attributes in quadratic time).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace p28 {

constexpr std::string_view kNestingCutElement = "pellam-nesting-cut";

class Input {
 public:
  // Bytes into the buffer, 0 at the end, -1 on an error.
  using Source = std::function<long(char*, size_t)>;
  static constexpr int kCutDepth = 200;         // open elements kept; libxml2 fails beyond 256
  static constexpr int kMaxXmlAttributes = 64;  // the root has a few namespaces; an instance element 2

  explicit Input(Source source) : m_source(std::move(source)) {}
  // Reads the first bytes; true when the document is UTF-16 (libxml2 then
  // gets UTF-8 and must ignore the encoding the declaration names).
  bool transcodes();
  long read(char* out, size_t size);
  // Set when this pass stopped the read (the source's own errors are not here).
  const std::string& error() const { return m_error; }
  unsigned long errorLine() const { return m_errorLine; }

 private:
  long fill();         // raw bytes into m_raw
  long decodeUtf16();  // m_raw as UTF-16 into m_text
  void scan(std::string_view text, std::string& out);

  Source m_source;
  std::string m_error;
  bool m_primed = false, m_utf16 = false, m_bigEndian = false, m_sourceEnded = false;
  char m_block[16384];  // what the source gives, one call at a time
  std::string m_raw;    // bytes not yet decoded
  std::string m_text;   // UTF-8 not yet scanned
  std::string m_out;    // scanned, not yet handed out
  size_t m_outAt = 0;
  unsigned m_highSurrogate = 0;

  // Lexer state.
  enum class State { Text, Open, StartTag, EndTag, Bang, Comment, CData, Declaration, Instruction };
  State m_state = State::Text;
  char m_quote = 0;
  char m_last = 0, m_beforeLast = 0;
  std::string m_bang;  // "<!" prefix seen so far, to tell comments and CDATA apart
  int m_depth = 0;
  int m_attributes = 0;
  bool m_cutting = false;
  int m_cutBase = 0;
  unsigned long m_line = 1, m_errorLine = 0;
};

}  // namespace p28
