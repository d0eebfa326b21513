// Streaming ISO 10303-28 writer: libxml2's text writer straight into the
// output stream, one instance at a time; no document tree is built.
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "P28Form.h"
#include "P28Zip.h"
#include "WriterSupport.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP28.h"

namespace {
using p28::Expect;
// Reinterprets the pointer in place without copying, so the string must stay alive for the libxml2
// call it is passed to.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// For the length of a write, libxml2's own messages come through the toolkit's
// error reporting, in the caller's form: a failure of the output stream is
// dropped there (the stream's failure is reported with the system's reason),
// any other is an error of the write.
class MessageGuard {
 public:
  // Saves the handler and context already installed before putting onError in their place, so the
  // destructor can restore them; the const_cast is only for libxml2's void* context, since onError
  // reads the stream through a const pointer.
  explicit MessageGuard(const RoseOutputStream& out)
      : m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(const_cast<RoseOutputStream*>(&out), &MessageGuard::onError);
  }
  // Puts back whatever handler was active before the write, including one the caller set.
  ~MessageGuard() { xmlSetStructuredErrorFunc(m_structuredContext, m_structured); }
  MessageGuard(const MessageGuard&) = delete;
  MessageGuard& operator=(const MessageGuard&) = delete;

 private:
  static void onError(void* context, xmlErrorPtr error) {
    const auto* out = static_cast<const RoseOutputStream*>(context);
    // Warnings are dropped, and so is every message after the stream has failed, because that
    // failure is reported once by the stream itself.
    if (error == nullptr || error->level < XML_ERR_ERROR || out->failed()) return;
    std::string text = error->message != nullptr ? error->message : "XML writer error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    RoseContext::instance().error(ROSE_ERROR, "Writing XML: %s", text.c_str());
  }
  xmlStructuredErrorFunc m_structured;
  void* m_structuredContext;
};

// Writes one design as a Part 28 document through a libxml2 text writer; a Writer is used for a
// single run and owns the text writer it creates.
class Writer {
 public:
  // m_kinds is built from the design's schema and tells which values may be written as bare text.
  Writer(RoseDesign& d, RoseOutputStream& out) : m_design(d), m_out(out), m_kinds(*d.schema()) {}
  ~Writer() {
    if (m_w) xmlFreeTextWriter(m_w);
  }

  // Order matters: numbers are assigned before any id is written, the header precedes exp:uos, and
  // instances are streamed one at a time; any failure returns false with the document left
  // unfinished.
  bool run() {
    if (m_design.releasedAheadCount() > 0) {  // only the text written ahead holds them
      RoseContext::instance().error(ROSE_ERROR, "%s cannot be written as XML: instances were given back",
                                    m_design.name().c_str());
      return false;
    }
    // Output goes through ioWrite into m_out; no close callback is given, so the caller keeps
    // ownership of the stream.
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(&Writer::ioWrite, nullptr, &m_out, nullptr);
    if (!buffer) return false;
    m_w = xmlNewTextWriter(buffer);  // owns the buffer from here on
    if (!m_w) return false;
    xmlTextWriterSetIndent(m_w, 1);
    xmlTextWriterSetIndentString(m_w, X("  "));
    // Every instance needs its number before the first one is written, because a reference to a
    // later instance uses that instance's id.
    rose_write::assignNumbers(m_design);
    check(xmlTextWriterStartDocument(m_w, nullptr, "UTF-8", nullptr));
    start("exp:iso_10303_28");
    attribute("version", "2.0");
    attribute("xmlns:exp", p28::kExpNamespace);
    attribute("xmlns:xsi", p28::kXsiNamespace);
    header();
    start("exp:uos");
    attribute("id", "uos_1");
    attribute("express", schemaNames().c_str());
    RoseContext& ctx = RoseContext::instance();
    const RoseWriteHooks hooks = rose_write::hooksFor(m_design);
    // A zero interval means every 100 instances; with the default, the hook is called after the
    // 100th, 200th and later instances.
    const unsigned interval = hooks.progressInterval ? hooks.progressInterval : 100;
    int count = 0;
    for (RoseObject* o : m_design.instances()) {
      if (o->isDeleted()) continue;  // released
      instance(o);
      if (++count % int(interval) == 0 && hooks.progress) {
        // Flushed first, so the stream holds everything written before the hook sees it.
        xmlTextWriterFlush(m_w);
        if (hooks.progress(&m_out, count) != 0) {
          ctx.error(ROSE_ERROR, "Writing %s stopped by the progress hook", m_design.name().c_str());
          return false;
        }
      }
      // Checked after each instance, so a failed libxml2 call or stream ends the loop at once
      // instead of writing on.
      if (m_failed || m_out.failed()) return false;
    }
    check(xmlTextWriterEndDocument(m_w));  // closes uos and the root
    check(xmlTextWriterFlush(m_w));
    // The final stream flush is needed as well; libxml2's flush only hands its buffer to ioWrite.
    return !m_failed && m_out.flush();
  }

 private:
  // Returning -1 on a failed stream makes libxml2 fail its later calls, and check then records the
  // failure.
  static int ioWrite(void* context, const char* buffer, int len) {
    auto* out = static_cast<RoseOutputStream*>(context);
    out->write(buffer, size_t(len));
    return out->failed() ? -1 : len;
  }

  // libxml2's writer calls return a negative value on error; the flag is sticky and is tested
  // between instances and at the end.
  void check(int rc) {
    if (rc < 0) m_failed = true;
  }
  void start(const char* name) { check(xmlTextWriterStartElement(m_w, X(name))); }
  void start(const std::string& name) { start(name.c_str()); }
  void end() { check(xmlTextWriterEndElement(m_w)); }
  void attribute(const char* name, const char* value) { check(xmlTextWriterWriteAttribute(m_w, X(name), X(value))); }
  void text(std::string_view s) {
    // Copied into m_buf because a string_view need not end in a NUL, and libxml2 takes C strings.
    m_buf.assign(s);
    check(xmlTextWriterWriteString(m_w, X(m_buf.c_str())));
  }

  // String content. Text holding complete control directives becomes what
  // the Part 21 round trip would make of it; text XML cannot carry is written
  // Part 21-encoded and marked so. `oneLine`: line breaks as character references.
  void stringContent(std::string_view s, bool oneLine = false) {
    // A backslash can open a Part 21 control directive, so such text goes through the round trip
    // even if XML could carry it.
    bool backslash = s.find('\\') != std::string_view::npos;
    if (backslash || !p28::isXmlSafe(s)) {
      m_encoded.clear();
      rose_text::encode(s, m_encoded);
      // Encoding and then decoding gives the text as it would come back from a Part 21 write and
      // read.
      rose_text::decode(m_encoded, m_decoded);
      if (!p28::isXmlSafe(m_decoded)) {
        // The attribute has to be written before the text, because no attribute can follow content
        // in an element.
        attribute("exp:escapes", "iso-10303-21");
        m_encoded.clear();
        rose_text::encode(m_decoded, m_encoded);
        text(m_encoded);
        return;
      }
      // s now views m_decoded, which stays unchanged until the next stringContent call.
      s = m_decoded;
    }
    // Each break is written raw as a character reference, because WriteString would escape the
    // ampersand; "a\r\nb" becomes "a", "&#13;", an empty text, "&#10;" and "b".
    while (oneLine && !s.empty()) {
      size_t brk = s.find_first_of("\r\n");
      if (brk == std::string_view::npos) break;
      text(s.substr(0, brk));
      check(xmlTextWriterWriteRaw(m_w, X(s[brk] == '\n' ? "&#10;" : "&#13;")));
      s.remove_prefix(brk + 1);
    }
    text(s);
  }

  // One line per field, start and end tag always (never <x/>): the final
  // rewrite replaces the preprocessor_version line as a whole.
  void headerField(const char* name, std::string_view value) {
    start(name);
    stringContent(value, true);
    check(xmlTextWriterFullEndElement(m_w));
  }

  // An empty list still gives one empty element, so each of these fields appears at least once.
  void headerList(const char* name, const std::vector<std::string>& values) {
    if (values.empty()) headerField(name, "");
    for (const std::string& v : values) headerField(name, v);
  }

  std::string schemaNames() {
    std::string joined;
    // Joined with ", ", so the schemas A and B give "A, B".
    for (const std::string& s : rose_write::schemaNames(m_design)) joined += (joined.empty() ? "" : ", ") + s;
    return joined;
  }

  void header() {
    RoseContext& ctx = RoseContext::instance();
    RoseHeader& h = m_design.header();
    // The time stamp is stored in the design's own header, so the header that is kept matches the
    // one written.
    h.timeStamp = RoseContext::timeStamp();
    start("exp:iso_10303_28_header");
    // An empty name falls back to the design's name, and an empty organization or preprocessor
    // version to the context's defaults.
    headerField("exp:name", h.name.empty() ? m_design.name() : h.name);
    headerField("exp:time_stamp", h.timeStamp);
    headerList("exp:author", h.author);
    headerList("exp:organization", h.organization.empty() ? ctx.headerOrganization() : h.organization);
    headerField("exp:preprocessor_version",
                h.preprocessorVersion.empty() ? ctx.preprocessorVersion() : h.preprocessorVersion);
    headerField("exp:originating_system", h.originatingSystem);
    headerField("exp:authorization", h.authorization);
    headerList("exp:documentation", h.description);
    end();
  }

  // ---- instances -----------------------------------------------------------
  bool live(const RoseObject* o) const { return o && !o->isDeleted() && o->design() == &m_design; }

  // Element for an instance or a reference to it: the entity name, the
  // partial names joined by "-and-", or exp:instance when a name is no XML name.
  void startEntityElement(const RoseEntityType* t) {
    if (!t->isComplex()) {
      if (p28::isPlainName(t->upperName())) {
        start(p28::elementName(t->name()));
      } else {
        start("exp:instance");
        attribute("type", t->upperName().c_str());
      }
      return;
    }
    // One part without a plain name moves every part into the types attribute as upper-case names
    // separated by spaces.
    bool plain = true;
    for (const RoseEntityPart& p : t->parts()) plain = plain && p28::isPlainName(p.name);
    std::string name;
    for (const RoseEntityPart& p : t->parts()) {
      if (!name.empty()) name += plain ? "-and-" : " ";
      name += plain ? p28::elementName(p.name) : rose_upper(p.name);
    }
    if (plain) {
      start(name);
    } else {
      start("exp:instance");
      attribute("types", name.c_str());
    }
  }

  // The same form serves for definitions and references, so entity id 42 gives id="i42" and
  // ref="i42".
  static std::string idOf(const RoseObject* o) { return "i" + std::to_string(o->entityId()); }

  void instance(const RoseObject* o) {
    const RoseEntityType* t = o->domain();
    startEntityElement(t);
    attribute("id", idOf(o).c_str());
    // A simple instance whose slot count does not match its type has every slot written by 1-based
    // position, with no attribute names.
    if (!t->isComplex() && o->slotCount() != t->slotCount()) {
      for (unsigned s = 0; s < o->slotCount(); ++s) positional(nullptr, s + 1, o->slot(s));
    } else {
      for (const RoseEntityPart& part : t->parts()) {
        // Clamped so a short instance is never read past its slots: with 5 slots and a part at
        // firstSlot 3 with count 4, first is 3 and count is 2.
        unsigned first = std::min<unsigned>(part.firstSlot, o->slotCount());
        unsigned count = std::min<unsigned>(part.count, o->slotCount() - first);
        // Names are used only when the part's entity is known and its slot count equals that
        // entity's own attributes; otherwise the part's values are written by position.
        bool named = part.entity && count == part.entity->ownAttributes().size();
        for (unsigned i = 0; i < count; ++i) {
          const RoseValue& v = o->slot(first + i);
          if (!named) {
            // The entity attribute is given only for complex types, where a position alone cannot
            // tell which part a value belongs to.
            positional(t->isComplex() ? &part : nullptr, i + 1, v);
            continue;
          }
          // Left out when it is what a reader assumes: unset, or derived where the layout derives.
          if (t->slotIsDerived(first + i) ? v.kind == RoseValueKind::Derived : isAbsent(v)) continue;
          // Slot i of the part is matched to the part entity's i-th own attribute.
          const RoseAttribute* a = &part.entity->ownAttributes()[i];
          container(attributeName(t, a), m_kinds.ofAttribute(a), v, 0);
        }
      }
    }
    end();
  }

  // "Name", or "Entity.Name" when another entity of the layout has an
  // attribute of the same name (representation and characterized_object).
  std::string attributeName(const RoseEntityType* t, const RoseAttribute* a) {
    // The clash list is built once per entity type and kept in m_clashes.
    auto it = m_clashes.find(t);
    if (it == m_clashes.end()) {
      std::vector<std::string> seen, clashing;
      for (const RoseEntityPart& p : t->parts())
        if (p.entity)
          for (const RoseAttribute& x : p.entity->ownAttributes()) {
            // A name goes into the list when it turns up again in a later part; because the lookup
            // is by name, every owner of that name gets qualified.
            if (std::find(seen.begin(), seen.end(), x.name) != seen.end()) clashing.push_back(x.name);
            seen.push_back(x.name);
          }
      it = m_clashes.emplace(t, std::move(clashing)).first;
    }
    std::string name = p28::elementName(a->name);
    if (std::find(it->second.begin(), it->second.end(), a->name) != it->second.end())
      name = p28::elementName(a->owner->name()) + "." + name;
    return name;
  }

  // References to deleted objects or to objects of other designs count as absent, so no ref points
  // to an id this document does not hold.
  bool isAbsent(const RoseValue& v) const {
    return v.kind == RoseValueKind::Unset || v.kind == RoseValueKind::Unresolved ||
           (v.kind == RoseValueKind::Ref && !live(v.obj));
  }

  void positional(const RoseEntityPart* part, unsigned pos, const RoseValue& v) {
    start("exp:attribute");
    attribute("pos", std::to_string(pos).c_str());
    if (part) attribute("entity", rose_upper(part->name).c_str());
    content(Expect::None, v, 0);
    end();
  }

  // An element holding one value: an aggregate's members, bare text of the
  // expected kind, nil for unset, or one member element.
  void container(const std::string& name, Expect e, const RoseValue& v, int depth) {
    start(name);
    content(e, v, depth);
    end();
  }

  void content(Expect e, const RoseValue& v, int depth) {
    // Nesting past kMaxDepth is written as nil, which also ends the recursion.
    if (depth > p28::kMaxDepth || isAbsent(v)) {
      attribute("xsi:nil", "true");
    } else if (v.kind == RoseValueKind::Aggregate) {
      aggregate(*v.agg, depth);
    } else if (p28::Kinds::bare(e, v)) {
      simpleText(v);
    } else {
      // Anything that cannot be bare text becomes a single member element one level deeper.
      member(v, depth + 1);
    }
  }

  void simpleText(const RoseValue& v) {
    m_num.clear();
    switch (v.kind) {
      case RoseValueKind::Real: p28::appendReal(v.r, m_num); break;
      case RoseValueKind::Integer: m_num = std::to_string(v.i); break;
      // Strings are not NUL-terminated; aux holds their length. stringContent writes its own text
      // and may add an attribute, hence the return.
      case RoseValueKind::String: stringContent(std::string_view(v.s, v.aux)); return;
      // Logical 1 gives true, 0 gives false and any other value gives unknown.
      case RoseValueKind::Logical: m_num = v.i == 1 ? "true" : v.i == 0 ? "false" : "unknown"; break;
      case RoseValueKind::Enum: m_num = rose_lower(std::string_view(v.s, v.aux)); break;
      // Any other kind writes empty text.
      default: break;
    }
    text(m_num);
  }

  void simpleMember(const char* name, const RoseValue& v) {
    start(name);
    simpleText(v);
    end();
  }

  void member(const RoseValue& v, int depth) {
    if (depth > p28::kMaxDepth || isAbsent(v)) {
      start("exp:unset");
      end();
      return;
    }
    switch (v.kind) {
      case RoseValueKind::Unset:
      // Never reached, because the absent case returns above.
      case RoseValueKind::Unresolved: break;  // isAbsent
      case RoseValueKind::Derived:
        start("exp:derived");
        end();
        break;
      case RoseValueKind::Integer: simpleMember("exp:integer", v); break;
      case RoseValueKind::Real: simpleMember("exp:double", v); break;
      case RoseValueKind::String: simpleMember("exp:string", v); break;
      case RoseValueKind::Logical: simpleMember("exp:logical", v); break;
      case RoseValueKind::Enum: simpleMember("exp:enumeration", v); break;
      case RoseValueKind::Binary:
        start("exp:hexBinary");
        // The first character becomes extraBits and the remaining aux - 1 characters the text; an
        // aux of 0 gives an empty element.
        if (v.aux > 0) {
          attribute("extraBits", std::string(1, v.s[0]).c_str());
          text(std::string_view(v.s + 1, v.aux - 1));
        }
        end();
        break;
      case RoseValueKind::Ref:
        // A reference is an empty element named for the target's entity type, carrying the
        // target's id in ref and marked nil.
        startEntityElement(v.obj->domain());
        attribute("ref", idOf(v.obj).c_str());
        attribute("xsi:nil", "true");
        end();
        break;
      case RoseValueKind::Aggregate:
        start("exp:aggregate");
        aggregate(*v.agg, depth);
        end();
        break;
      case RoseValueKind::Typed: {
        // For a Typed value, aux indexes the schema's type table.
        const RoseTypeInfo* info = m_design.schema()->typeInfo(int(v.aux));
        wrapper(info->upper, info, v.payload(), depth);
        break;
      }
      case RoseValueKind::Boxed:
        wrapper(v.boxed->typeName, m_design.schema()->findTypeInfo(v.boxed->typeName), v.boxed->inner, depth);
        break;
    }
  }

  // A value of a defined type: <Type-wrapper>, as select members are written.
  void wrapper(std::string_view upper, const RoseTypeInfo* info, const RoseValue& payload, int depth) {
    if (p28::isPlainName(upper)) {
      // A plain type name gives an element named after the type with "-wrapper"; any other keeps
      // the type in an attribute.
      start(p28::elementName(upper) + "-wrapper");
    } else {
      start("exp:wrapper");
      attribute("type", std::string(upper).c_str());
    }
    content(m_kinds.ofType(info), payload, depth);
    end();
  }

  static const char* kindName(RoseAggKind k) {
    switch (k) {
      case RoseAggKind::Set: return "set";
      case RoseAggKind::Bag: return "bag";
      case RoseAggKind::Array: return "array";
      case RoseAggKind::List: break;
    }
    // List, and any kind not listed above, is written as "list".
    return "list";
  }

  void aggregate(const RoseAggregate& a, int depth) {
    // cType is written first, since the attributes must come before any content.
    attribute("exp:cType", kindName(a.kind()));
    const size_t n = a.size();
    RoseAggregate::Rep rep = a.rep();
    bool reals = rep == RoseAggregate::Rep::Reals, ints = rep == RoseAggregate::Rep::Integers;
    // A general aggregate takes the compact form only when all its values are reals or all are
    // integers; an empty one, or a mix, falls through.
    if (rep == RoseAggregate::Rep::Values && n > 0) {
      reals = ints = true;
      for (size_t i = 0; i < n; ++i) {
        reals = reals && a.valueData()[i].get().kind == RoseValueKind::Real;
        ints = ints && a.valueData()[i].get().kind == RoseValueKind::Integer;
      }
    }
    if (n > 0 && (reals || ints)) {
      // Lists of numbers as XML Schema lists: one text node, no element per number.
      attribute("exp:itemType", reals ? "exp:double" : "exp:integer");
      m_num.clear();
      for (size_t i = 0; i < n; ++i) {
        if (i) m_num += ' ';
        if (reals)
          p28::appendReal(rep == RoseAggregate::Rep::Reals ? a.realData()[i] : a.valueData()[i].get().r, m_num);
        else
          m_num += std::to_string(rep == RoseAggregate::Rep::Integers ? a.integerAt(i) : a.valueData()[i].get().i);
      }
      text(m_num);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      // Objects are wrapped as references, so a deleted member comes out as exp:unset through
      // isAbsent.
      if (rep == RoseAggregate::Rep::Objects)
        member(RoseValue::ref(a.getObject(i)), depth + 1);
      else
        member(a.valueData()[i].get(), depth + 1);
    }
  }

  RoseDesign& m_design;
  RoseOutputStream& m_out;
  p28::Kinds m_kinds;
  xmlTextWriterPtr m_w = nullptr;
  bool m_failed = false;
  // Scratch buffers reused across calls; m_decoded has to outlive the view that stringContent
  // takes of it.
  std::string m_buf, m_num, m_encoded, m_decoded;
  std::unordered_map<const RoseEntityType*, std::vector<std::string>> m_clashes;
};

// The archive entry takes the output path's stem with ".xml".
std::string zipEntryName(const std::string& path) { return rose_file::stem(path) + ".xml"; }
}  // namespace

bool RoseP28Writer::write(RoseDesign& design, RoseOutputStream& out) {
  // The guard stays in place until the final flush has finished, so libxml2 messages from the
  // whole write are reported.
  const MessageGuard messages(out);
  bool ok = Writer(design, out).run();
  return ok && out.flush();
}

bool RoseP28Writer::writeFile(RoseDesign& design, const std::string& path, bool zipped) {
  // Zipped: the archive is made from the temporary XML and written through a
  // temporary of its own, so both are registered while they exist.
  std::string target = rose_file::nativePath(path);
  // The reason argument is not set; rename reports failure only through its result.
  const auto rename_to_target = [&](const std::string& temp, std::string&) {
    return std::rename(temp.c_str(), target.c_str()) == 0;
  };
  // The outer call writes the XML into a temporary, then hands that temporary to the finishing
  // callback below.
  return rose_write::writeFile(
      path, target, [&](RoseOutputStream& out) { return write(design, out); },
      [&](const std::string& temp, std::string& why) {
        if (!zipped) return rename_to_target(temp, why);
        std::string archive;
        // Zipped, the archive is built in memory from the temporary XML, then written by a nested
        // writeFile through a temporary of its own and renamed onto the target.
        bool ok = p28zip::archiveBytes(zipEntryName(path), temp, archive, why) && rose_write::writeFile(
                                                                                      path, target,
                                                                                      [&](RoseOutputStream& out) {
                                                                                        out.write(archive);
                                                                                        return true;
                                                                                      },
                                                                                      rename_to_target);
        // The XML temporary is removed whether or not the archive was written.
        std::remove(temp.c_str());
        return ok;
      });
}

std::string RoseP28Writer::writeString(RoseDesign& design) {
  // The result of write is ignored; the string holds whatever was written.
  return rose_write::writeString([&](RoseOutputStream& out) { write(design, out); });
}
