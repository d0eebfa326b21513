// Values of the ISO 10303-28 reader: attribute elements, member elements,
// aggregates, typed values and references, straight into the design's arena.
#include "P28Parser.h"

// Text, CDATA and both kinds of whitespace nodes count as text; comments and processing
// instructions do not.
bool RoseP28Reader::Parser::isText(int t) {
  return t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA || t == XML_READER_TYPE_WHITESPACE ||
         t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

// Attributes are matched by local name in any namespace, and namespace declarations are left out.
// When two namespaces give the same local name, the last one read wins.
RoseP28Reader::Parser::Attributes RoseP28Reader::Parser::attributes() {
  Attributes a;
  if (xmlTextReaderHasAttributes(r) != 1) return a;
  for (int rc = xmlTextReaderMoveToFirstAttribute(r); rc == 1; rc = xmlTextReaderMoveToNextAttribute(r)) {
    if (xmlTextReaderIsNamespaceDecl(r) == 1) continue;
    std::string_view n = local();
    std::string value(sv(xmlTextReaderConstValue(r)));
    if (n == "id")
      a.id = std::move(value);
    else if (n == "ref")
      a.ref = std::move(value);
    else if (n == "nil")
      a.nil = std::move(value);
    else if (n == "cType")
      a.cType = std::move(value);
    else if (n == "itemType")
      a.itemType = std::move(value);
    else if (n == "escapes")
      a.escapes = std::move(value);
    else if (n == "pos")
      a.pos = std::move(value);
    else if (n == "entity")
      a.entity = std::move(value);
    else if (n == "type")
      a.type = std::move(value);
    else if (n == "types")
      a.types = std::move(value);
    else if (n == "express")
      a.express = std::move(value);
    else if (n == "extraBits")
      a.extraBits = std::move(value);
  }
  // Moves the reader back to the element, so empty(), local() and depthNow() refer to it again and
  // not to its last attribute.
  xmlTextReaderMoveToElement(r);
  return a;
}

// Joins every text piece up to the end tag, ignoring comments. The buffer is a member, so the
// returned reference changes on the next call. An empty element returns "" without moving the
// reader.
const std::string& RoseP28Reader::Parser::elementText() {
  text.clear();
  if (empty()) return text;
  for (;;) {
    nextIn();
    int t = type();
    if (isText(t))
      text += sv(xmlTextReaderConstValue(r));
    else if (t == XML_READER_TYPE_END_ELEMENT)
      return text;
    else if (t == XML_READER_TYPE_ELEMENT)
      skip("unexpected element <" + std::string(local()) + "> in a simple value");
  }
}

// Steps forward until an end tag at depth. If the reader is already on it, nothing moves. An
// unexpected end of the document is still Fatal.
void RoseP28Reader::Parser::skipElement(int depth, bool wasEmpty) {
  if (wasEmpty) return;
  skipping = true;
  while (!(type() == XML_READER_TYPE_END_ELEMENT && depthNow() == depth)) nextIn();
  skipping = false;
}

// Decodes only when an escapes attribute is present, whatever its value.
std::string RoseP28Reader::Parser::stringText(const std::string& raw, const Attributes& a) {
  if (a.escapes.empty()) return raw;
  std::string out;
  if (!rose_text::decode(raw, out))
    message(ROSE_WARNING, line(), "bad control directive in an escaped string, kept as written");
  return out;
}

RoseValue RoseP28Reader::Parser::stringValue(std::string_view s) {
  return RoseReaderSupport::copiedText(*design, RoseValueKind::String, s);
}

// Logical accepts "true", "false", "1", "0" and "unknown" after trimming. An enumeration value
// must be non-empty and hold only ASCII letters, digits and underscores. Expect::None and failed
// parses end in Skip.
RoseValue RoseP28Reader::Parser::simple(Expect e, const std::string& raw, const Attributes& a) {
  switch (e) {
    case Expect::Real: {
      double x;
      if (!p28::parseReal(raw, x)) skip("bad real value \"" + clip(raw) + "\"");
      return RoseValue::real(x);
    }
    case Expect::Integer: {
      int64_t i;
      if (!p28::parseInteger(raw, i)) skip("bad integer value \"" + clip(raw) + "\"");
      return RoseValue::integer(i);
    }
    case Expect::String: return stringValue(stringText(raw, a));
    case Expect::Logical: {
      std::string_view t = p28::trim(raw);
      if (t == "true" || t == "1") return RoseValue::logical(RoseLogical::True);
      if (t == "false" || t == "0") return RoseValue::logical(RoseLogical::False);
      if (t == "unknown") return RoseValue::logical(RoseLogical::Unknown);
      skip("bad logical value \"" + clip(raw) + "\"");
    }
    case Expect::Enum: {
      std::string_view t = p28::trim(raw);
      if (t.empty() || t.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                           std::string_view::npos)
        skip("bad enumeration value \"" + clip(raw) + "\"");
      return RoseReaderSupport::enumValue(*design, t);
    }
    case Expect::None: break;
  }
  skip("value without a type");
}

// Trims the text, then keeps at most 40 bytes: a 50-byte value becomes its first 40 bytes plus
// "...".
std::string RoseP28Reader::Parser::clip(std::string_view s) {
  s = p28::trim(s);
  return std::string(s.substr(0, 40)) + (s.size() > 40 ? "..." : "");
}

// The checks run in order: nil ("true" or "1", content blank at most), then cType as an aggregate,
// then an empty element as a simple value of "". Otherwise the text pieces are collected with at
// most one member element; a member together with non-blank text is skipped.
RoseValue RoseP28Reader::Parser::container(Expect e, int depth) {
  if (depth > p28::kMaxDepth) skip("values nested too deeply");
  Attributes a = attributes();
  const bool isEmpty = empty();
  if (isTrue(a.nil)) {
    if (!isEmpty && !blank(elementText())) skip("a nil element with content");
    return RoseValue();
  }
  if (!a.cType.empty()) return aggregate(a, depth);
  if (isEmpty) {
    if (e == Expect::None) skip("<" + std::string(local()) + "> holds no value");
    return simple(e, std::string(), a);
  }
  std::string buffer;
  bool haveMember = false;
  RoseValue v;
  for (;;) {
    nextIn();
    int t = type();
    if (isText(t)) {
      buffer += sv(xmlTextReaderConstValue(r));
    } else if (t == XML_READER_TYPE_ELEMENT) {
      if (haveMember) skip("more than one value in an attribute");
      v = member(depth + 1);
      haveMember = true;
    } else if (t == XML_READER_TYPE_END_ELEMENT) {
      break;
    }
  }
  if (haveMember) {
    if (!blank(buffer)) skip("text beside a value element");
    return v;
  }
  if (e == Expect::None) skip("text where a value element was expected");
  return simple(e, buffer, a);
}

// "set" and "bag" match exactly, anything beginning with "array" is an array, and everything else,
// unknown or empty, is a list.
RoseAggKind RoseP28Reader::Parser::aggKind(std::string_view c) {
  if (c == "set") return RoseAggKind::Set;
  if (c == "bag") return RoseAggKind::Bag;
  if (c.substr(0, 5) == "array") return RoseAggKind::Array;
  return RoseAggKind::List;
}

// An itemType prefix up to ':' is dropped, and only double and integer are read. With an item
// type, the element text is split on whitespace, so "1.5 2 3" pushes three reals. Without one,
// each child element is a member. makeAggregate takes the values pushed above first.
RoseValue RoseP28Reader::Parser::aggregate(const Attributes& a, int depth) {
  const size_t first = stack.size();
  std::string_view item = a.itemType;
  if (size_t colon = item.find(':'); colon != std::string_view::npos) item = item.substr(colon + 1);
  if (!a.itemType.empty()) {
    if (item != "double" && item != "integer") skip("unsupported item type \"" + a.itemType + "\"");
    const std::string& t = elementText();
    std::string_view rest = t;
    while (true) {
      rest = p28::trim(rest);
      if (rest.empty()) break;
      size_t end = rest.find_first_of(" \t\r\n");
      std::string token(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
      if (item == "double") {
        double x;
        if (!p28::parseReal(token, x)) skip("bad real value \"" + clip(token) + "\" in a list");
        stack.push_back(RoseValue::real(x));
      } else {
        int64_t i;
        if (!p28::parseInteger(token, i)) skip("bad integer value \"" + clip(token) + "\" in a list");
        stack.push_back(RoseValue::integer(i));
      }
    }
  } else if (!empty()) {
    for (;;) {
      nextIn();
      int t = type();
      if (t == XML_READER_TYPE_ELEMENT)
        stack.push_back(member(depth + 1));
      else if (t == XML_READER_TYPE_END_ELEMENT)
        break;
      else if (isText(t) && !blank(sv(xmlTextReaderConstValue(r))))
        skip("text between aggregate members");
    }
  }
  RoseAggregate* agg = RoseReaderSupport::makeAggregate(*design, stack, first);
  agg->kind(aggKind(a.cType));
  return RoseValue::aggregate(agg);
}

// "i" followed by 1 to 10 digits whose value is from 1 to below kForeignIds keeps that number, so
// "i42" is 42. Any other id, such as "i0", "x7" or "i" alone, gets kForeignIds plus its order of
// first appearance, and the same string always gets the same number.
uint32_t RoseP28Reader::Parser::idNumber(const std::string& id) {
  if (id.size() > 1 && id[0] == 'i' && id.size() <= 11) {
    uint64_t v = 0;
    bool digits = true;
    for (size_t i = 1; i < id.size(); ++i) {
      if (id[i] < '0' || id[i] > '9')
        digits = false;
      else
        v = v * 10 + uint64_t(id[i] - '0');
    }
    if (digits && v > 0 && v < kForeignIds) return uint32_t(v);
  }
  auto it = foreign.find(id);
  if (it != foreign.end()) return it->second;
  if (foreign.size() >= kForeignIds - 1) skip("too many instance ids");
  uint32_t n = kForeignIds + uint32_t(foreign.size());
  foreign.emplace(id, n);
  return n;
}

// An exp:instance with a ref is a reference, and without one an instance written in place. A
// non-exp name longer than 8 bytes ending in "-wrapper" is a value of the type named before that
// suffix. Any other non-exp element is an instance or a reference.
RoseValue RoseP28Reader::Parser::member(int depth) {
  if (depth > p28::kMaxDepth) skip("values nested too deeply");
  std::string_view name = local();
  if (inExp()) {
    std::string n(name);
    Attributes a = attributes();
    if (n == "instance") return a.ref.empty() ? RoseValue::ref(instance(depth + 1)) : reference(a);
    if (n == "aggregate") {
      if (a.cType.empty()) skip("<exp:aggregate> without exp:cType");
      return aggregate(a, depth);
    }
    if (n == "wrapper") {
      if (a.type.empty()) skip("<exp:wrapper> without type");
      return typed(a.type, depth);
    }
    if (n == "unset" || n == "derived") {
      if (!empty() && !blank(elementText())) skip("<exp:" + n + "> with content");
      return n == "unset" ? RoseValue() : RoseValue::derived();
    }
    if (n == "hexBinary") {
      const std::string& t = elementText();
      // extraBits, "0" by default, is put before the digits and must be 0 to 3. Hex letters are
      // upper-cased, so extraBits "2" and text "a0" give "2A0".
      std::string raw = (a.extraBits.empty() ? "0" : a.extraBits) + std::string(p28::trim(t));
      if (raw.size() < 1 || raw[0] < '0' || raw[0] > '3') skip("bad binary value");
      for (char& c : raw) {
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) skip("bad binary value");
      }
      return RoseReaderSupport::copiedText(*design, RoseValueKind::Binary, raw);
    }
    Expect e = n == "integer"                                  ? Expect::Integer
               : n == "double" || n == "real" || n == "number" ? Expect::Real
               : n == "string"                                 ? Expect::String
               : n == "logical" || n == "boolean"              ? Expect::Logical
               : n == "enumeration"                            ? Expect::Enum
                                                               : Expect::None;
    if (e == Expect::None) skip("unknown element <exp:" + n + ">");
    std::string raw = elementText();
    return simple(e, raw, a);
  }
  if (name.size() > 8 && name.substr(name.size() - 8) == "-wrapper")
    return typed(std::string(name.substr(0, name.size() - 8)), depth);
  Attributes a = attributes();
  return a.ref.empty() ? RoseValue::ref(instance(depth + 1)) : reference(a);
}

// The element must be empty or blank. The value stays Unresolved, holding the id number, until
// resolve() looks it up in ids after the document is read.
RoseValue RoseP28Reader::Parser::reference(const Attributes& a) {
  if (!empty() && !blank(elementText())) skip("a reference with content");
  RoseValue v;
  v.kind = RoseValueKind::Unresolved;
  v.i = idNumber(a.ref);
  unresolved = true;
  return v;
}

// The name is upper-cased before lookup, and info may be null for an unknown type.
// kinds.ofType(info) decides which kind of text container() will accept.
RoseValue RoseP28Reader::Parser::typed(const std::string& typeName, int depth) {
  std::string upper = rose_upper(typeName);
  const RoseTypeInfo* info = schema->findTypeInfo(upper);
  RoseValue inner = container(kinds.ofType(info), depth + 1);
  return RoseReaderSupport::typedValue(*design, info, upper, inner);
}
