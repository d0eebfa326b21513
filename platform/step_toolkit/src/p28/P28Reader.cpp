// Streaming ISO 10303-28 reader: libxml2's pull reader, one instance element
// at a time, values straight into the design's arena, references resolved
// once at the end (as the Part 21 reader does).
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

#include "P28Parser.h"

namespace {

// No external entity, DTD or network access ever: every load is refused.
xmlParserInputPtr refuseLoad(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Drops every message the library sends through its generic error channel while the guard is in
// place.
void ignoreGenericError(void*, const char*, ...) {}

// For the length of a read: loads refused, and the library's own messages
// (encoding errors and the like) kept off stderr; they reach us as read errors.
class LibraryGuard {
 public:
  // Saves the loader and the generic handler already installed, with that handler's context, so
  // the destructor can put them back. Only then does it install the refusing loader and the silent
  // handler. The guard lives for one read().
  LibraryGuard()
      : m_loader(xmlGetExternalEntityLoader()), m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext) {
    xmlSetExternalEntityLoader(refuseLoad);
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
  }
  // Puts back exactly what the constructor found, so a caller's own libxml2 settings survive the
  // read.
  ~LibraryGuard() {
    xmlSetExternalEntityLoader(m_loader);
    xmlSetGenericErrorFunc(m_genericContext, m_generic);
  }

 private:
  xmlExternalEntityLoader m_loader;
  xmlGenericErrorFunc m_generic;
  void* m_genericContext;
};
}  // namespace

// Keeps only the first problem at error level or above. Warnings are dropped, and a later error
// never overwrites the stored one, so next() reports the first failure. Trailing newlines and
// spaces are trimmed from the library's text before it is stored.
void RoseP28Reader::Parser::onXmlError(void* self, xmlErrorPtr e) {
  auto* p = static_cast<Parser*>(self);
  if (!e || e->level < XML_ERR_ERROR || !p->xmlError.empty()) return;
  std::string m = e->message ? e->message : "malformed XML";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  p->xmlError = m;
  p->xmlErrorLine = e->line;
}

// Uses the line of the node the reader is on. When there is no node, or its line is not positive,
// it falls back to the line the parser has reached.
long RoseP28Reader::Parser::line() {
  xmlNodePtr n = xmlTextReaderCurrentNode(r);
  long l = n ? xmlGetLineNo(n) : -1;
  return l > 0 ? l : xmlTextReaderGetParserLineNumber(r);
}

void RoseP28Reader::Parser::message(int severity, long at, const std::string& text) {
  RoseReaderSupport::message(result, *reporter, fileName, severity, at, text);
}

// On a failed read (rc < 0) the cause is picked in a fixed order: first a stop made by p28::Input,
// with its own line, then the zip layer's error, then the first libxml2 error, else "malformed
// XML". Input comes first because a stop there reaches libxml2 only as a failed read.
bool RoseP28Reader::Parser::next() {
  int rc = xmlTextReaderRead(r);
  if (rc < 0) {
    if (input && !input->error().empty()) throw Fatal{long(input->errorLine()), input->error()};
    if (zip && !zip->error().empty()) throw Fatal{xmlErrorLine ? xmlErrorLine : line(), zip->error()};
    throw Fatal{xmlErrorLine ? xmlErrorLine : line(), xmlError.empty() ? "malformed XML" : xmlError};
  }
  // Document type declarations and entity references end the whole read as Fatal, not just the
  // current instance.
  if (rc == 1 && type() == XML_READER_TYPE_DOCUMENT_TYPE) fatal("document type declarations are not accepted");
  if (rc == 1 && type() == XML_READER_TYPE_ENTITY_REFERENCE) fatal("entity references are not accepted");
  // The marker element p28::Input puts in place of a too-deep subtree drops the enclosing
  // instance. Only a marker in no namespace counts. While skipElement runs, the marker is part of
  // what is thrown away; a Skip raised there would leave the catch in uos and end the read.
  if (rc == 1 && !skipping && type() == XML_READER_TYPE_ELEMENT && local() == p28::kNestingCutElement &&
      sv(xmlTextReaderConstNamespaceUri(r)).empty())
    skip("elements nested too deeply");
  // rc 0 is the end of the document, which is not an error here.
  return rc == 1;
}

void RoseP28Reader::Parser::nextIn() {
  if (!next()) fatal("unexpected end of the document");
}

// Splits at every occurrence of sep and upper-cases each piece, keeping empty pieces. For example
// "point-and-curve" gives POINT, CURVE, while "a-and--and-b" gives A, "", B. instance() then
// rejects the empty name.
std::vector<std::string> RoseP28Reader::Parser::splitNames(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  while (true) {
    size_t at = s.find(sep);
    out.push_back(rose_upper(s.substr(0, at)));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + sep.size());
  }
  return out;
}

RoseObject* RoseP28Reader::Parser::instance(int depth) {
  // depth counts instances and values nested in one another. Past p28::kMaxDepth the instance is
  // skipped instead of recursing further.
  if (depth > p28::kMaxDepth) skip("instances nested too deeply");
  const long at = line();
  const bool exp = inExp();
  std::string elementName(local());
  Attributes a = attributes();
  if (!a.ref.empty()) skip("a reference where an instance was expected");
  std::vector<std::string> names;
  bool complex;
  // An exp:instance with a type attribute is simple. Otherwise its space-separated types attribute
  // lists the partials of a complex instance. Any other element name is a complex instance when
  // "-and-" joins several names.
  if (exp) {
    if (elementName != "instance") skip("unexpected element <exp:" + elementName + ">");
    complex = a.type.empty();
    names = complex ? splitNames(a.types, " ") : std::vector<std::string>{rose_upper(a.type)};
  } else {
    names = splitNames(elementName, "-and-");
    complex = names.size() > 1;
  }
  for (const std::string& n : names)
    if (n.empty()) skip("bad entity name <" + elementName + ">");
  if (names.size() > 1000) skip("too many partial types in a complex instance");

  std::vector<Part> parts;
  const RoseEntityType* simpleType = nullptr;
  // Each partial of a complex instance is looked up alone, and an unknown name keeps a null
  // entity. A simple name the schema knows only as a complex type is treated as unknown, so it
  // becomes late-bound below.
  if (complex) {
    for (const std::string& n : names) parts.push_back({n, schema->findTypeUpper(n)});
  } else {
    simpleType = schema->findTypeUpper(names[0]);
    if (simpleType && simpleType->isComplex()) simpleType = nullptr;
  }
  // Named attributes in layout order (partial by partial for a complex
  // instance). They are written in that order, so each is looked for after
  // the previous one first, and among attributes the layout does not derive
  // first: names repeated by different entities resolve.
  struct Named {
    // part and index become the Key. For a complex instance, index counts the partial's own
    // attributes; for a simple one it is the absolute slot.
    uint32_t part, index;  // key of the attribute: for a simple instance index is its slot
    const RoseAttribute* attr;
    bool derived;
  };
  std::vector<Named> named;
  if (complex) {
    // Derived flags of the known partials do not depend on the unknown ones' counts.
    std::vector<RoseTypeFactory::Partial> known;
    for (const Part& p : parts)
      known.push_back({p.upper, p.entity, p.entity ? unsigned(p.entity->ownAttributes().size()) : 0u});
    // The unknown partials have zero attributes in this layout. It is built only to read the
    // derived flag of slot firstSlot + i of each known partial.
    const RoseEntityType* provisional = design->complexType(known);
    for (size_t k = 0; k < parts.size(); ++k)
      if (parts[k].entity)
        for (size_t i = 0; i < parts[k].entity->ownAttributes().size(); ++i)
          named.push_back({uint32_t(k), uint32_t(i), &parts[k].entity->ownAttributes()[i],
                           provisional->slotIsDerived(unsigned(provisional->parts()[k].firstSlot + i))});
  } else if (simpleType) {
    // Walks every part of the simple layout, bounded by both the part's count and its entity's own
    // attributes, so index is the absolute slot.
    for (const RoseEntityPart& p : simpleType->parts())
      if (p.entity)
        for (unsigned i = 0; i < p.count && i < p.entity->ownAttributes().size(); ++i)
          named.push_back({0, uint32_t(p.firstSlot + i), &p.entity->ownAttributes()[i],
                           simpleType->slotIsDerived(p.firstSlot + i)});
  }

  // This instance's values are pushed on the shared stack above this mark, and nested instances
  // push and pop above them. keys[k] always describes stack[first + k], until resize(first) drops
  // them all.
  const size_t first = stack.size();
  std::vector<Key> keys;
  bool anyNamed = false, anyPositional = false;
  unsigned simpleCount = 0, simpleSeen = 0;
  // cursor is the index in named just past the last match, where the next named lookup starts.
  size_t cursor = 0;
  if (!empty()) {
    for (;;) {
      nextIn();
      int t = type();
      if (t == XML_READER_TYPE_END_ELEMENT) break;
      if (isText(t)) {
        if (!blank(sv(xmlTextReaderConstValue(r)))) skip("text inside an instance");
        continue;
      }
      if (t != XML_READER_TYPE_ELEMENT) continue;
      if (keys.size() >= kMaxSlots) skip("too many attributes");
      Key key{0, 0, false};
      Expect e = Expect::None;
      // pos is 1-based, from 1 to kMaxSlots. For a complex instance the entity attribute picks the
      // partial by upper-cased name. count keeps the highest position and seen the number given;
      // both are compared later, so positions 1 and 3 (count 3, seen 2) are skipped as missing.
      if (inExp() && local() == "attribute") {
        Attributes pa = attributes();
        int64_t pos = 0;
        if (!p28::parseInteger(pa.pos, pos) || pos < 1 || pos > int64_t(kMaxSlots))
          skip("bad attribute position \"" + clip(pa.pos) + "\"");
        key.index = uint32_t(pos - 1);
        if (complex) {
          std::string upper = rose_upper(pa.entity);
          size_t k = 0;
          while (k < parts.size() && parts[k].upper != upper) ++k;
          if (k == parts.size()) skip("attribute of \"" + clip(pa.entity) + "\", which is not part of the instance");
          if (parts[k].named) skip("named and positional attributes mixed for " + upper);
          parts[k].positional = true;
          parts[k].count = std::max(parts[k].count, unsigned(pos));
          ++parts[k].seen;
          key.part = uint32_t(k);
        } else {
          simpleCount = std::max(simpleCount, unsigned(pos));
          ++simpleSeen;
        }
        anyPositional = true;
      } else {
        // The name is lower-cased and may be "entity.attribute". The loop makes two passes around
        // named, both starting at cursor: the first accepts only non-derived entries, the second
        // only derived ones. With A.x and B.x, a first <x> takes A.x and a second <x> then finds
        // B.x. Partials already given positionally are passed over.
        std::string lower = rose_lower(local());
        std::string_view owner, attrName = lower;  // "entity.attribute" names the entity too
        if (size_t dot = lower.find('.'); dot != std::string::npos) {
          owner = std::string_view(lower).substr(0, dot);
          attrName = std::string_view(lower).substr(dot + 1);
        }
        const RoseAttribute* attr = nullptr;
        for (size_t n = 0; n < 2 * named.size() && !attr; ++n) {
          size_t j = (cursor + n) % named.size();
          if (named[j].derived != (n >= named.size())) continue;
          if (named[j].attr->name != attrName || (!owner.empty() && named[j].attr->owner->name() != owner)) continue;
          if (complex && parts[named[j].part].positional) continue;
          attr = named[j].attr;
          key = {named[j].part, named[j].index, true};
          if (complex) parts[named[j].part].named = true;
          cursor = j + 1;
        }
        if (!attr) skip("<" + std::string(local()) + "> is not an attribute of " + elementName);
        // The expected kind comes from the schema attribute. Positional attributes keep
        // Expect::None, so container() accepts only an element, nil or an aggregate for them, not
        // bare text.
        e = kinds.ofAttribute(attr);
        anyNamed = true;
      }
      // container() leaves the reader on the value's end tag, or on an empty start tag, so the
      // next nextIn moves to the following sibling.
      stack.push_back(container(e, depth + 1));
      keys.push_back(key);
    }
  }

  const RoseEntityType* type;
  unsigned n;
  // A positional partial keeps its highest position as its count. A named partial, or a known
  // partial nothing was given for, gets its full own-attribute count. An unknown partial not given
  // positionally keeps 0.
  if (complex) {
    std::vector<RoseTypeFactory::Partial> partials;
    for (Part& p : parts) {
      // Every position is written, so the layout never outgrows the document.
      if (p.positional && p.seen != p.count) skip("attribute positions of " + p.upper + " missing or repeated");
      if (p.named || (!p.positional && p.entity)) p.count = unsigned(p.entity->ownAttributes().size());
      partials.push_back({p.upper, p.entity, p.count});
    }
    type = design->complexType(partials);
    n = type->slotCount();
  } else if (anyPositional) {
    if (anyNamed) skip("named and positional attributes mixed");
    n = simpleCount;
    if (simpleSeen != n) skip("attribute positions missing or repeated");
    type = simpleType ? simpleType : design->lateBoundType(names[0], n);
    if (simpleType && n != simpleType->slotCount())
      message(ROSE_WARNING, at,
              elementName + " has " + std::to_string(n) + " attributes, the schema " +
                  std::to_string(simpleType->slotCount()));
  } else {
    // With named attributes or none, the slot count comes from the type. An unknown name gets a
    // late-bound type with no slots; named is then empty, so any attribute element of it was
    // already skipped.
    type = simpleType ? simpleType : design->lateBoundType(names[0], 0);
    n = type->slotCount();
  }
  if (n > kMaxSlots) skip("too many attributes");

  // The slots are constructed in place: each slot the layout marks derived starts as derived, and
  // the others start empty. For a complex instance, a key's index is offset by its partial's
  // firstSlot. given catches one slot filled twice, such as the same named attribute repeated,
  // which the wrap-around lookup can match again.
  RoseObject* o = design->allocateObject(type, n);
  RoseSlot* values = o->values();
  for (unsigned i = 0; i < n; ++i) new (&values[i]) RoseSlot(type->slotIsDerived(i) ? RoseSlot::derived() : RoseSlot());
  std::vector<bool> given(n, false);
  for (size_t k = 0; k < keys.size(); ++k) {
    unsigned slot = keys[k].index;
    if (complex) slot += type->parts()[keys[k].part].firstSlot;
    if (slot >= n) skip("attribute outside the instance's layout");
    if (given[slot]) skip("attribute given twice");
    given[slot] = true;
    values[slot] = RoseReaderSupport::slotFor(*design, stack[first + k]);
  }
  stack.resize(first);
  // An id of 0 means the element had no id. A duplicate id is reported by registerId, and the
  // object is not appended to the design, but it is still returned to the caller.
  uint32_t id = a.id.empty() ? 0 : idNumber(a.id);
  o->entityId(id);
  if (id && !registerId(id, at)) return o;  // a duplicate: the instance is not kept
  design->appendInstance(o);
  // The hook runs every interval stored instances, 100 when the interval is 0. A non-zero return
  // ends the read as Fatal.
  if (hooks && hooks->progress) {
    const unsigned interval = hooks->progressInterval ? hooks->progressInterval : 100;
    if (design->m_instances.size() % interval == 0 && hooks->progress(design, design->m_instances.size()) != 0)
      throw Fatal{at, "reading stopped by the progress hook"};
  }
  return o;
}

// ids.add is false when the number is already present.
bool RoseP28Reader::Parser::registerId(uint32_t id, long at) {
  if (ids.add(id)) return true;
  message(ROSE_ERROR, at, "duplicate instance id, instance skipped");
  return false;
}

// Each child's text is decoded when it has an escapes attribute. author, organization and
// documentation accumulate; the other fields keep the last value; unknown names are ignored.
// hasName is set even without a name element. A nested element inside a field is a Skip, which
// outside an instance ends the read.
void RoseP28Reader::Parser::header() {
  RoseHeader& h = design->header();
  h.hasName = true;
  if (empty()) return;
  bool sawDocumentation = false;
  for (;;) {
    nextIn();
    int t = type();
    if (t == XML_READER_TYPE_END_ELEMENT) break;
    if (t != XML_READER_TYPE_ELEMENT) continue;
    std::string name(local());
    Attributes a = attributes();
    std::string value = stringText(elementText(), a);
    if (name == "name")
      h.name = value;
    else if (name == "time_stamp")
      h.timeStamp = value;
    else if (name == "author")
      h.author.push_back(value);
    else if (name == "organization")
      h.organization.push_back(value);
    else if (name == "preprocessor_version")
      h.preprocessorVersion = value;
    else if (name == "originating_system")
      h.originatingSystem = value;
    else if (name == "authorization")
      h.authorization = value;
    else if (name == "documentation") {
      h.description.push_back(value);
      sawDocumentation = true;
    }
  }
  h.hasDescription = sawDocumentation;
}

// Runs the hook at most once: from uos once the schema names are collected, and from run for a
// document without uos. A non-zero return ends the read.
void RoseP28Reader::Parser::callSchemaHook() {
  if (schemaHookCalled) return;
  schemaHookCalled = true;
  if (hooks && hooks->schema && hooks->schema(design, design->header().schemas) != 0)
    fatal("schema not accepted: the design cannot be read");
}

// express is a comma-separated list, trimmed, with empty names dropped. It is taken only before
// the hook has run, so a second uos adds no names.
void RoseP28Reader::Parser::uos() {
  Attributes a = attributes();
  if (!schemaHookCalled && !a.express.empty()) {
    std::string_view rest = a.express;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view one = p28::trim(rest.substr(0, comma));
      if (!one.empty()) design->header().schemas.emplace_back(one);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  callSchemaHook();
  if (empty()) return;
  // Ending only at an end tag of uos's own depth keeps the end tags of a nested element that the
  // loop meets as a Skip is being handled from ending uos early.
  const int uosDepth = depthNow();
  for (;;) {
    nextIn();
    int t = type();
    if (t == XML_READER_TYPE_END_ELEMENT && depthNow() == uosDepth) return;
    if (isText(t) && !blank(sv(xmlTextReaderConstValue(r)))) {
      message(ROSE_ERROR, line(), "text between instances skipped");
      continue;
    }
    if (t != XML_READER_TYPE_ELEMENT) continue;
    // Depth and emptiness are captured before instance() moves the reader, so skipElement can find
    // this element's end tag wherever inside it the Skip left the reader. A Skip anywhere inside,
    // including a nested instance, drops the whole top-level element. The stack is cleared on both
    // paths so a dropped instance leaves no values behind.
    const int d = depthNow();
    const bool wasEmpty = empty();
    try {
      stack.clear();
      instance(1);
    } catch (Skip& s) {
      message(ROSE_ERROR, s.line, s.message + ", instance skipped");
      stack.clear();
      skipElement(d, wasEmpty);
    }
  }
}

// A failure while looking for the first element, such as input that is not XML, gets the "not an
// ISO 10303-28 document" prefix.
void RoseP28Reader::Parser::run() {
  try {
    do {
      if (!next()) fatal("no root element");
    } while (type() != XML_READER_TYPE_ELEMENT);
  } catch (Fatal& e) {
    e.message = "not an ISO 10303-28 document: " + e.message;
    throw;
  }
  // The root is matched by local name only, in any namespace.
  if (local() != "iso_10303_28")
    fatal("not an ISO 10303-28 document: the root element is <" + std::string(local()) + ">");
  bool sawUos = false;
  if (!empty()) {
    for (;;) {
      nextIn();
      int t = type();
      if (t == XML_READER_TYPE_END_ELEMENT) break;
      if (t != XML_READER_TYPE_ELEMENT) continue;
      std::string_view n = local();
      if (n == "iso_10303_28_header") {
        header();
      } else if (n == "uos") {
        uos();
        sawUos = true;
      } else {
        // Unknown children of the root are reported as minor and skipped whole.
        message(ROSE_MINOR, line(), "element <" + std::string(n) + "> ignored");
        skipElement(depthNow(), empty());
      }
    }
  }
  while (next()) {
  }  // trailing comments, and the check that nothing follows the root
  // References are resolved by the numbers handed out during reading, so resolve() must run before
  // renumberForeignIds changes them.
  callSchemaHook();
  if (!sawUos) message(ROSE_WARNING, line(), "no uos element: the design is empty");
  resolve();
  renumberForeignIds();
}

void RoseP28Reader::Parser::resolve() {
  // Every value is checked there, a file without references too.
  RoseReaderSupport::resolve(*design, ids, result, *reporter, fileName, [this](const RoseObject* user, uint64_t id) {
    // Starts from "i<n>". A number given to a foreign id is mapped back to the id as written by a
    // linear search of foreign.
    std::string target = "i" + std::to_string(id);
    for (const auto& [name, number] : foreign)
      if (number == id) target = name;
    return fileName + ": instance " + std::to_string(user->entityId()) + " refers to " + target +
           ", which is not in the file";
  });
}

void RoseP28Reader::Parser::renumberForeignIds() {
  if (foreign.empty()) return;
  // next starts at the largest i<n> id in the design. Foreign-numbered instances then get the
  // following numbers in design order: with i5 and i9 and two foreign ids, they become 10 and 11.
  uint32_t next = 0;
  for (RoseObject* o : design->m_instances)
    if (o->entityId() < kForeignIds) next = std::max(next, o->entityId());
  for (RoseObject* o : design->m_instances)
    if (o->entityId() >= kForeignIds) o->entityId(++next);
}

namespace {
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING;  // no NOENT, DTDLOAD, DTDATTR, XINCLUDE or HUGE

// Glue for libxml2's I/O callbacks: len is the library's buffer size, and 0 or -1 from Input::read
// pass through as end and error.
int inputRead(void* context, char* buffer, int len) {
  return int(static_cast<p28::Input*>(context)->read(buffer, size_t(len)));
}
int inputClose(void*) { return 0; }
}  // namespace

RoseReadResult RoseP28Reader::read(const std::string& name, std::string_view data, const std::string* path,
                                   const RoseReadHooks* hooks) {
  // `path` set: read the file; otherwise `data` holds the document or archive.
  RoseReadResult failed;
  auto fail = [&](const std::string& why) {
    failed.errors = 1;
    failed.firstError = why;
    RoseContext::instance().error(ROSE_ERROR, "%s: %s", name.c_str(), why.c_str());
    return std::move(failed);
  };
  // The first four bytes only decide whether the input is a zip archive. size, the file's or
  // buffer's length, is the size hint for the id table.
  char head[4] = {0, 0, 0, 0};
  size_t headSize = 0;
  unsigned long long size = data.size();
  if (path) {
    std::ifstream in(rose_file::nativePath(*path), std::ios::binary);
    if (!in) return fail("cannot open " + *path);
    in.read(head, 4);
    headSize = size_t(in.gcount());
    in.seekg(0, std::ios::end);
    size = (unsigned long long)in.tellg();
  } else {
    headSize = std::min<size_t>(4, data.size());
    std::memcpy(head, data.data(), headSize);
  }

  auto design = std::make_unique<RoseDesign>(rose_file::stem(name));
  design->fileExtension(rose_file::extension(name));
  if (path) {
    // The directory is the native path up to and including its last '/', or empty when it has
    // none.
    std::string dir = rose_file::nativePath(*path);
    size_t slash = dir.rfind('/');
    design->directory(slash == std::string::npos ? "" : dir.substr(0, slash + 1));
  }
  RoseP28Reader::Parser parser(name, design.get(), size);
  parser.hooks = hooks;
  LibraryGuard library;
  p28zip::Input zip;
  std::unique_ptr<FILE, int (*)(FILE*)> plainFile(nullptr, std::fclose);
  p28::Input::Source source;
  // Zip input is opened from the file or from the buffer. Its error becomes the failure message,
  // and parser.zip lets next() report it later.
  if (p28zip::isZip(std::string_view(head, headSize))) {
    bool opened = path ? zip.openFile(rose_file::nativePath(*path)) : zip.openBuffer(data);
    if (!opened) return fail(zip.error());
    parser.zip = &zip;
    source = [&zip](char* buffer, size_t n) { return zip.read(buffer, n); };
  } else if (path) {
    // Our own file handle: no URI handling and no transparent decompression by the XML library.
    plainFile.reset(std::fopen(rose_file::nativePath(*path).c_str(), "rb"));
    if (!plainFile) return fail("cannot open " + *path);
    // Returns 0 at the end of the file. It returns -1 only when fread got nothing and the stream
    // reports an error.
    source = [f = plainFile.get()](char* buffer, size_t n) {
      size_t got = std::fread(buffer, 1, n, f);
      return got == 0 && std::ferror(f) ? -1L : long(got);
    };
  } else {
    // The lambda holds its own copy of the view and its own position, and returns 0 once all of
    // data has been handed out.
    source = [data, at = size_t(0)](char* buffer, size_t n) mutable {
      n = std::min(n, data.size() - at);
      std::memcpy(buffer, data.data() + at, n);
      at += n;
      return long(n);
    };
  }
  p28::Input input(std::move(source));
  parser.input = &input;
  // UTF-16 reaches the library as UTF-8: the declaration's encoding no longer holds.
  const int options = input.transcodes() ? kParseOptions | XML_PARSE_IGNORE_ENC : kParseOptions;
  parser.r = xmlReaderForIO(inputRead, inputClose, &input, name.c_str(), nullptr, options);
  if (!parser.r) return fail("cannot start the XML reader");
  // &parser is the context that onXmlError casts back to a Parser.
  xmlTextReaderSetStructuredErrorHandler(parser.r, &RoseP28Reader::Parser::onXmlError, &parser);
  // Fatal, Skip and bad_alloc all end the read. The result keeps the messages, and the design is
  // destroyed with the unique_ptr.
  try {
    parser.run();
  } catch (Parser::Fatal& e) {
    parser.message(ROSE_ERROR, e.line, e.message);
    return std::move(parser.result);
  } catch (Parser::Skip& e) {  // outside an instance a problem ends the read
    parser.message(ROSE_ERROR, e.line, e.message);
    return std::move(parser.result);
  } catch (std::bad_alloc&) {
    parser.message(ROSE_ERROR, 0, "out of memory");
    return std::move(parser.result);
  }
  // The design is handed over only when run() completed.
  parser.result.design = std::move(design);
  return std::move(parser.result);
}

RoseReadResult RoseP28Reader::readFile(const std::string& path, const RoseReadHooks* hooks) {
  return read(path, {}, &path, hooks);
}

RoseReadResult RoseP28Reader::readBuffer(std::string_view data, const std::string& name, const RoseReadHooks* hooks) {
  return read(name, data, nullptr, hooks);
}

namespace rose_p28 {
namespace {
// Format names for the registry: the plain names write uncompressed files, the zipped names
// compressed ones.
constexpr const char* kPlain[] = {"p28-raw", "p28-uncompressed", "xml"};
constexpr const char* kZipped[] = {"zp28", "p28-compressed", "p28-raw-zip"};

// Drops the read messages and keeps only the design, which is null when the read failed.
std::unique_ptr<RoseDesign> readDesign(const std::string& path, const RoseReadHooks* hooks) {
  return RoseP28Reader::readFile(path, hooks).design;
}
bool writePlain(RoseDesign& d, const std::string& path) { return RoseP28Writer::writeFile(d, path, false); }
bool writeZipped(RoseDesign& d, const std::string& path) { return RoseP28Writer::writeFile(d, path, true); }
}  // namespace

bool isZippedFormat(std::string_view f) {
  for (const char* z : kZipped)
    if (f == z) return true;
  return false;
}

bool isFormat(std::string_view f) {
  for (const char* p : kPlain)
    if (f == p) return true;
  return isZippedFormat(f);
}

void registerFormats() {
  for (const char* p : kPlain) RoseContext::instance().registerFormat(p, readDesign, writePlain);
  for (const char* z : kZipped) RoseContext::instance().registerFormat(z, readDesign, writeZipped);
}
}  // namespace rose_p28
