// Streaming ISO 10303-28 reader: libxml2's pull reader, one instance element
// at a time, values straight into the design's arena, references resolved
// once at the end (as the Part 21 reader does).
#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "P28Form.h"
#include "P28Zip.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP28.h"

namespace {
using p28::Expect;
constexpr size_t kMaxSlots = 65535;
constexpr unsigned kMaxDetailedErrors = 50;
constexpr uint32_t kForeignIds = 0x80000000u;  // numbers given to ids not of the form i<n>

struct Fatal {
    long line;
    std::string message;
};
struct Skip {  // the current instance is dropped, reading goes on
    long line;
    std::string message;
};

std::string_view sv(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

// Attributes of the element the reader is on, by local name (any namespace but xmlns).
struct Attributes {
    std::string id, ref, nil, cType, itemType, escapes, pos, entity, type, types, express, extraBits;
    bool any = false;
};

// No external entity, DTD or network access ever: every load is refused.
xmlParserInputPtr refuseLoad(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void ignoreGenericError(void*, const char*, ...) {}

// For the length of a read: loads refused, and the library's own messages
// (encoding errors and the like) kept off stderr; they reach us as read errors.
class LibraryGuard {
public:
    LibraryGuard()
        : m_loader(xmlGetExternalEntityLoader()), m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext) {
        xmlSetExternalEntityLoader(refuseLoad);
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    }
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

struct RoseP28Reader::Parser {
    xmlTextReaderPtr r = nullptr;
    std::string fileName;
    RoseDesign* design = nullptr;
    RoseSchema* schema = nullptr;
    RoseReadResult result;
    RoseErrorReporter* reporter = nullptr;
    p28::Kinds kinds;
    p28zip::Input* zip = nullptr;

    std::vector<RoseValue> stack;
    std::vector<uint32_t> dense;
    std::unordered_map<uint32_t, uint32_t> sparse;
    std::unordered_map<std::string, uint32_t> foreign;
    size_t denseLimit;
    bool unresolved = false;
    bool schemaHookCalled = false;
    std::string xmlError;
    long xmlErrorLine = 0;
    std::string text, scratch;

    Parser(std::string name, RoseDesign* d, size_t sizeHint)
        : fileName(std::move(name)), design(d), schema(d->schema()), kinds(*d->schema()) {
        denseLimit = std::max<size_t>(size_t(1) << 20, sizeHint / 8);
        reporter = RoseContext::instance().errorReporter();
    }
    ~Parser() {
        if (r) xmlFreeTextReader(r);
    }

    static void onXmlError(void* self, xmlErrorPtr e) {
        auto* p = static_cast<Parser*>(self);
        if (!e || e->level < XML_ERR_ERROR || !p->xmlError.empty()) return;
        std::string m = e->message ? e->message : "malformed XML";
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        p->xmlError = m;
        p->xmlErrorLine = e->line;
    }

    // ---- messages ----------------------------------------------------------
    long line() {
        xmlNodePtr n = xmlTextReaderCurrentNode(r);
        long l = n ? xmlGetLineNo(n) : -1;
        return l > 0 ? l : xmlTextReaderGetParserLineNumber(r);
    }

    void message(int severity, long at, const std::string& text) {
        std::string where = "line " + std::to_string(at) + ": ";
        std::string line = fileName + ":" + std::to_string(at) + ": " + text;
        if (severity >= ROSE_ERROR) {
            if (result.errors == 0) result.firstError = where + text;
            ++result.errors;
            if (result.errors > kMaxDetailedErrors) return;
            if (result.errors == kMaxDetailedErrors) line += " (further errors not shown)";
        } else {
            ++result.warnings;
            if (result.warnings > kMaxDetailedErrors) return;
        }
        reporter->report(severity, line.c_str());
    }

    [[noreturn]] void skip(std::string m) { throw Skip{line(), std::move(m)}; }
    [[noreturn]] void fatal(std::string m) { throw Fatal{line(), std::move(m)}; }

    // ---- reading nodes -----------------------------------------------------------
    int type() const { return xmlTextReaderNodeType(r); }
    std::string_view local() const { return sv(xmlTextReaderConstLocalName(r)); }
    bool inExp() const { return sv(xmlTextReaderConstNamespaceUri(r)) == p28::kExpNamespace; }
    bool empty() const { return xmlTextReaderIsEmptyElement(r) == 1; }
    int depthNow() const { return xmlTextReaderDepth(r); }

    // Next node; false at the end of the document.
    bool next() {
        int rc = xmlTextReaderRead(r);
        if (rc < 0) {
            if (zip && !zip->error().empty()) throw Fatal{xmlErrorLine ? xmlErrorLine : line(), zip->error()};
            throw Fatal{xmlErrorLine ? xmlErrorLine : line(), xmlError.empty() ? "malformed XML" : xmlError};
        }
        if (rc == 1 && type() == XML_READER_TYPE_DOCUMENT_TYPE) fatal("document type declarations are not accepted");
        if (rc == 1 && type() == XML_READER_TYPE_ENTITY_REFERENCE) fatal("entity references are not accepted");
        return rc == 1;
    }
    void nextIn() {
        if (!next()) fatal("unexpected end of the document");
    }
    static bool isText(int t) {
        return t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA || t == XML_READER_TYPE_WHITESPACE ||
               t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
    }
    static bool blank(std::string_view s) { return p28::trim(s).empty(); }

    Attributes attributes() {
        Attributes a;
        if (xmlTextReaderHasAttributes(r) != 1) return a;
        a.any = true;
        for (int rc = xmlTextReaderMoveToFirstAttribute(r); rc == 1; rc = xmlTextReaderMoveToNextAttribute(r)) {
            if (xmlTextReaderIsNamespaceDecl(r) == 1) continue;
            std::string_view n = local();
            std::string value(sv(xmlTextReaderConstValue(r)));
            if (n == "id") a.id = std::move(value);
            else if (n == "ref") a.ref = std::move(value);
            else if (n == "nil") a.nil = std::move(value);
            else if (n == "cType") a.cType = std::move(value);
            else if (n == "itemType") a.itemType = std::move(value);
            else if (n == "escapes") a.escapes = std::move(value);
            else if (n == "pos") a.pos = std::move(value);
            else if (n == "entity") a.entity = std::move(value);
            else if (n == "type") a.type = std::move(value);
            else if (n == "types") a.types = std::move(value);
            else if (n == "express") a.express = std::move(value);
            else if (n == "extraBits") a.extraBits = std::move(value);
        }
        xmlTextReaderMoveToElement(r);
        return a;
    }

    // Text content of the element the reader is on, which must hold no elements.
    // Leaves the reader on its end tag.
    const std::string& elementText() {
        text.clear();
        if (empty()) return text;
        for (;;) {
            nextIn();
            int t = type();
            if (isText(t)) text += sv(xmlTextReaderConstValue(r));
            else if (t == XML_READER_TYPE_END_ELEMENT) return text;
            else if (t == XML_READER_TYPE_ELEMENT) skip("unexpected element <" + std::string(local()) + "> in a simple value");
        }
    }

    // Skips to the end tag of the element at `depth` (nothing when it was empty).
    void skipElement(int depth, bool wasEmpty) {
        if (wasEmpty) return;
        while (!(type() == XML_READER_TYPE_END_ELEMENT && depthNow() == depth)) nextIn();
    }

    std::string stringText(const std::string& raw, const Attributes& a) {
        if (a.escapes.empty()) return raw;
        std::string out;
        if (!rose_text::decode(raw, out)) message(ROSE_WARNING, line(), "bad control directive in an escaped string, kept as written");
        return out;
    }

    // ---- values ----------------------------------------------------------------
    RoseValue stringValue(std::string_view s) {
        RoseValue v;
        v.kind = RoseValueKind::String;
        v.s = design->copyString(s);
        v.aux = uint32_t(s.size());
        return v;
    }

    RoseValue simple(Expect e, const std::string& raw, const Attributes& a) {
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
            if (t.empty() || t.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string_view::npos)
                skip("bad enumeration value \"" + clip(raw) + "\"");
            RoseValue v;
            v.kind = RoseValueKind::Enum;
            std::string upper = rose_upper(t);
            v.s = design->intern(upper);
            v.aux = uint32_t(upper.size());
            return v;
        }
        case Expect::None: break;
        }
        skip("value without a type");
    }

    static std::string clip(std::string_view s) {
        s = p28::trim(s);
        return std::string(s.substr(0, 40)) + (s.size() > 40 ? "..." : "");
    }

    static bool isTrue(const std::string& s) { return s == "true" || s == "1"; }

    // The reader is on the start tag of an element that holds one value.
    // Leaves it on the end tag (or on the start tag of an empty element).
    RoseValue container(Expect e, int depth) {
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

    static RoseAggKind aggKind(std::string_view c) {
        if (c == "set") return RoseAggKind::Set;
        if (c == "bag") return RoseAggKind::Bag;
        if (c.substr(0, 5) == "array") return RoseAggKind::Array;
        return RoseAggKind::List;
    }

    RoseValue aggregate(const Attributes& a, int depth) {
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
                if (t == XML_READER_TYPE_ELEMENT) stack.push_back(member(depth + 1));
                else if (t == XML_READER_TYPE_END_ELEMENT) break;
                else if (isText(t) && !blank(sv(xmlTextReaderConstValue(r)))) skip("text between aggregate members");
            }
        }
        RoseAggregate* agg = makeAggregate(first);
        agg->m_kind = aggKind(a.cType);
        return RoseValue::aggregate(agg);
    }

    RoseAggregate* makeAggregate(size_t first) {
        const size_t n = stack.size() - first;
        auto* a = design->newAggregate(RoseAggKind::List);
        if (n == 0) return a;
        bool reals = true, ints = true, refs = true;
        for (size_t i = first; i < stack.size(); ++i) {
            RoseValueKind k = stack[i].kind;
            reals = reals && k == RoseValueKind::Real;
            ints = ints && k == RoseValueKind::Integer;
            refs = refs && (k == RoseValueKind::Ref || k == RoseValueKind::Unresolved);
        }
        a->m_size = a->m_capacity = uint32_t(n);
        a->m_fixedRep = true;
        if (reals || ints || refs) {
            auto* data = static_cast<uint64_t*>(design->allocate(n * 8));
            for (size_t i = 0; i < n; ++i) {
                const RoseValue& v = stack[first + i];
                if (refs) data[i] = v.kind == RoseValueKind::Ref ? reinterpret_cast<uintptr_t>(v.obj) : (uint64_t(v.i) << 1) | 1;
                else std::memcpy(&data[i], &v.i, 8);
            }
            a->m_data = data;
            a->m_rep = reals ? RoseAggregate::Rep::Reals : ints ? RoseAggregate::Rep::Integers : RoseAggregate::Rep::Objects;
        } else {
            auto* data = static_cast<RoseValue*>(design->allocate(n * sizeof(RoseValue)));
            std::memcpy(static_cast<void*>(data), &stack[first], n * sizeof(RoseValue));
            a->m_data = data;
            a->m_rep = RoseAggregate::Rep::Values;
        }
        stack.resize(first);
        return a;
    }

    uint32_t idNumber(const std::string& id) {
        if (id.size() > 1 && id[0] == 'i' && id.size() <= 11) {
            uint64_t v = 0;
            bool digits = true;
            for (size_t i = 1; i < id.size(); ++i) {
                if (id[i] < '0' || id[i] > '9') digits = false;
                else v = v * 10 + uint64_t(id[i] - '0');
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

    // The reader is on a member element: a reference, a typed value, a simple
    // value, a nested aggregate or an instance written in place.
    RoseValue member(int depth) {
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
                std::string raw = (a.extraBits.empty() ? "0" : a.extraBits) + std::string(p28::trim(t));
                if (raw.size() < 1 || raw[0] < '0' || raw[0] > '3') skip("bad binary value");
                for (char& c : raw) {
                    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
                    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) skip("bad binary value");
                }
                RoseValue v;
                v.kind = RoseValueKind::Binary;
                v.s = design->copyString(raw);
                v.aux = uint32_t(raw.size());
                return v;
            }
            Expect e = n == "integer" ? Expect::Integer
                       : n == "double" || n == "real" || n == "number" ? Expect::Real
                       : n == "string" ? Expect::String
                       : n == "logical" || n == "boolean" ? Expect::Logical
                       : n == "enumeration" ? Expect::Enum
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

    // The reader is on an element with a ref attribute.
    RoseValue reference(const Attributes& a) {
        if (!empty() && !blank(elementText())) skip("a reference with content");
        RoseValue v;
        v.kind = RoseValueKind::Unresolved;
        v.i = idNumber(a.ref);
        unresolved = true;
        return v;
    }

    // A value of a defined type; the reader is on its wrapper element.
    RoseValue typed(const std::string& typeName, int depth) {
        std::string upper = rose_upper(typeName);
        const RoseTypeInfo* info = schema->findTypeInfo(upper);
        RoseValue inner = container(kinds.ofType(info), depth + 1);
        bool inlineable = inner.kind != RoseValueKind::Typed && inner.kind != RoseValueKind::Boxed &&
                          inner.kind != RoseValueKind::Unset && inner.kind != RoseValueKind::Derived &&
                          inner.kind != RoseValueKind::Unresolved;
        RoseValue v;
        if (info && info->kind == RoseTypeInfo::Kind::Defined && inlineable) {
            v = inner;
            v.inner = inner.kind;
            v.kind = RoseValueKind::Typed;
            v.aux = uint32_t(info->index);
            return v;
        }
        auto* box = static_cast<RoseBoxedValue*>(design->allocate(sizeof(RoseBoxedValue)));
        box->typeName = design->intern(upper);
        box->inner = inner;
        v.kind = RoseValueKind::Boxed;
        v.boxed = box;
        return v;
    }

    // ---- instances ------------------------------------------------------------
    struct Part {
        std::string upper;
        const RoseEntityType* entity;
        bool named = false, positional = false;
        unsigned count = 0;  // positional: highest position
    };
    struct Key {
        uint32_t part;   // index into parts; for a simple instance always 0
        uint32_t index;  // attribute index in the part (named) or position - 1
        bool named;
    };

    static std::vector<std::string> splitNames(std::string_view s, std::string_view sep) {
        std::vector<std::string> out;
        while (true) {
            size_t at = s.find(sep);
            out.push_back(rose_upper(s.substr(0, at)));
            if (at == std::string_view::npos) break;
            s.remove_prefix(at + sep.size());
        }
        return out;
    }

    static int ownIndex(const RoseEntityType* e, std::string_view lower) {
        const auto& attrs = e->ownAttributes();
        for (size_t i = 0; i < attrs.size(); ++i)
            if (attrs[i].name == lower) return int(i);
        return -1;
    }

    // The reader is on an instance element. Returns the stored instance; a
    // problem throws Skip with the reader somewhere inside the element.
    RoseObject* instance(int depth) {
        if (depth > p28::kMaxDepth) skip("instances nested too deeply");
        const long at = line();
        const bool exp = inExp();
        std::string elementName(local());
        Attributes a = attributes();
        if (!a.ref.empty()) skip("a reference where an instance was expected");
        std::vector<std::string> names;
        bool complex;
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
        if (complex) {
            for (const std::string& n : names) parts.push_back({n, schema->findTypeUpper(n)});
        } else {
            simpleType = schema->findTypeUpper(names[0]);
            if (simpleType && simpleType->isComplex()) simpleType = nullptr;
        }
        // For a simple instance of a known type, named attributes are looked up in its layout's parts.
        std::vector<const RoseEntityPart*> layout;
        if (simpleType)
            for (const RoseEntityPart& p : simpleType->parts()) layout.push_back(&p);

        const size_t first = stack.size();
        std::vector<Key> keys;
        bool anyNamed = false, anyPositional = false;
        unsigned simpleCount = 0;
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
                        key.part = uint32_t(k);
                    } else {
                        simpleCount = std::max(simpleCount, unsigned(pos));
                    }
                    anyPositional = true;
                } else {
                    std::string lower = rose_lower(local());
                    const RoseAttribute* attr = nullptr;
                    if (complex) {
                        for (size_t n = 0; n < parts.size() && !attr; ++n) {
                            size_t k = (cursor + n) % parts.size();
                            if (!parts[k].entity || parts[k].positional) continue;
                            int i = ownIndex(parts[k].entity, lower);
                            if (i < 0) continue;
                            attr = &parts[k].entity->ownAttributes()[size_t(i)];
                            parts[k].named = true;
                            key = {uint32_t(k), uint32_t(i), true};
                            cursor = k;
                        }
                    } else {
                        for (size_t n = 0; n < layout.size() && !attr; ++n) {
                            size_t k = (cursor + n) % layout.size();
                            if (!layout[k]->entity) continue;
                            int i = ownIndex(layout[k]->entity, lower);
                            if (i < 0 || i >= layout[k]->count) continue;
                            attr = &layout[k]->entity->ownAttributes()[size_t(i)];
                            key = {uint32_t(k), uint32_t(layout[k]->firstSlot + i), true};
                            cursor = k;
                        }
                    }
                    if (!attr) skip("<" + std::string(local()) + "> is not an attribute of " + elementName);
                    e = kinds.ofAttribute(attr);
                    anyNamed = true;
                }
                stack.push_back(container(e, depth + 1));
                keys.push_back(key);
            }
        }

        const RoseEntityType* type;
        unsigned n;
        if (complex) {
            std::vector<RoseTypeFactory::Partial> partials;
            for (Part& p : parts) {
                if (p.named || (!p.positional && p.entity)) p.count = unsigned(p.entity->ownAttributes().size());
                partials.push_back({p.upper, p.entity, p.count});
            }
            type = design->complexType(partials);
            n = type->slotCount();
        } else if (anyPositional) {
            if (anyNamed) skip("named and positional attributes mixed");
            n = simpleCount;
            type = simpleType ? simpleType : design->lateBoundType(names[0], n);
            if (simpleType && n != simpleType->slotCount())
                message(ROSE_WARNING, at, elementName + " has " + std::to_string(n) + " attributes, the schema " +
                                              std::to_string(simpleType->slotCount()));
        } else {
            type = simpleType ? simpleType : design->lateBoundType(names[0], 0);
            n = type->slotCount();
        }
        if (n > kMaxSlots) skip("too many attributes");

        RoseObject* o = design->allocateObject(type, n);
        RoseValue* values = o->values();
        for (unsigned i = 0; i < n; ++i)
            new (&values[i]) RoseValue(type->slotIsDerived(i) ? RoseValue::derived() : RoseValue());
        std::vector<bool> given(n, false);
        for (size_t k = 0; k < keys.size(); ++k) {
            unsigned slot = keys[k].index;
            if (complex) slot += type->parts()[keys[k].part].firstSlot;
            if (slot >= n) skip("attribute outside the instance's layout");
            if (given[slot]) skip("attribute given twice");
            given[slot] = true;
            values[slot] = stack[first + k];
        }
        stack.resize(first);
        uint32_t id = a.id.empty() ? 0 : idNumber(a.id);
        o->entityId(id);
        if (id && !registerId(id, at)) return o;  // a duplicate: the instance is not kept
        design->appendInstance(o);
        RoseContext& ctx = RoseContext::instance();
        if (RoseReadProgressHook progress = ctx.readProgressHook())
            if (design->m_instances.size() % ctx.readProgressInterval() == 0 && progress(design, design->m_instances.size()) != 0)
                throw Fatal{at, "reading stopped by the progress hook"};
        return o;
    }

    bool registerId(uint32_t id, long at) {
        uint32_t pos = uint32_t(design->m_instances.size()) + 1;
        bool fresh;
        if (id < denseLimit) {
            if (id >= dense.size()) dense.resize(std::min<size_t>(denseLimit, std::max<size_t>(id + 1, dense.size() * 2)), 0);
            fresh = dense[id] == 0;
            if (fresh) dense[id] = pos;
        } else {
            fresh = sparse.emplace(id, pos).second;
        }
        if (!fresh) message(ROSE_ERROR, at, "duplicate instance id, instance skipped");
        return fresh;
    }

    RoseObject* lookup(uint64_t id) const {
        uint32_t pos = 0;
        if (id < dense.size()) pos = dense[id];
        else if (auto it = sparse.find(uint32_t(id)); it != sparse.end()) pos = it->second;
        return pos ? design->m_instances[pos - 1] : nullptr;
    }

    // ---- document ----------------------------------------------------------------
    void header() {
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
            if (name == "name") h.name = value;
            else if (name == "time_stamp") h.timeStamp = value;
            else if (name == "author") h.author.push_back(value);
            else if (name == "organization") h.organization.push_back(value);
            else if (name == "preprocessor_version") h.preprocessorVersion = value;
            else if (name == "originating_system") h.originatingSystem = value;
            else if (name == "authorization") h.authorization = value;
            else if (name == "documentation") {
                h.description.push_back(value);
                sawDocumentation = true;
            }
        }
        h.hasDescription = sawDocumentation;
    }

    void callSchemaHook() {
        if (schemaHookCalled) return;
        schemaHookCalled = true;
        if (RoseSchemaHook hook = RoseContext::instance().schemaHook())
            if (hook(design, design->header().schemas) != 0) fatal("schema not accepted: the design cannot be read");
    }

    void uos() {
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

    void run() {
        try {
            do {
                if (!next()) fatal("no root element");
            } while (type() != XML_READER_TYPE_ELEMENT);
        } catch (Fatal& e) {
            e.message = "not an ISO 10303-28 document: " + e.message;
            throw;
        }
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
                    message(ROSE_MINOR, line(), "element <" + std::string(n) + "> ignored");
                    skipElement(depthNow(), empty());
                }
            }
        }
        while (next()) {
        }  // trailing comments, and the check that nothing follows the root
        callSchemaHook();
        if (!sawUos) message(ROSE_WARNING, line(), "no uos element: the design is empty");
        resolve();
        renumberForeignIds();
    }

    // ---- references ---------------------------------------------------------------
    size_t dangling = 0;

    void noteDangling(RoseObject* user, uint64_t id) {
        ++dangling;
        ++result.warnings;
        if (dangling <= 20) {
            std::string target = "i" + std::to_string(id);
            for (const auto& [name, number] : foreign)
                if (number == id) target = name;
            reporter->error(ROSE_WARNING, "%s: instance %u refers to %s, which is not in the file", fileName.c_str(),
                            user->entityId(), target.c_str());
        }
    }

    void resolveValue(RoseValue& v, RoseObject* user, int depth) {
        if (depth > p28::kMaxDepth + 2) return;
        switch (v.kind) {
        case RoseValueKind::Unresolved:
            if (RoseObject* o = lookup(uint64_t(v.i))) v = RoseValue::ref(o);
            else noteDangling(user, uint64_t(v.i));
            break;
        case RoseValueKind::Boxed: resolveValue(const_cast<RoseBoxedValue*>(v.boxed)->inner, user, depth + 1); break;
        case RoseValueKind::Typed:
            if (v.inner == RoseValueKind::Aggregate) {
                RoseValue a = RoseValue::aggregate(v.agg);
                resolveValue(a, user, depth + 1);
            }
            break;
        case RoseValueKind::Aggregate: {
            RoseAggregate* a = v.agg;
            if (a->rep() == RoseAggregate::Rep::Objects) {
                uintptr_t* d = a->objectData();
                for (size_t i = 0; i < a->size(); ++i) {
                    if (!RoseAggregate::isTaggedId(d[i])) continue;
                    if (RoseObject* o = lookup(d[i] >> 1)) d[i] = reinterpret_cast<uintptr_t>(o);
                    else noteDangling(user, d[i] >> 1);
                }
            } else if (a->rep() == RoseAggregate::Rep::Values) {
                RoseValue* d = a->valueData();
                for (size_t i = 0; i < a->size(); ++i) resolveValue(d[i], user, depth + 1);
            }
            break;
        }
        default: break;
        }
    }

    void resolve() {
        if (!unresolved) return;
        for (RoseObject* o : design->m_instances) {
            RoseValue* v = o->values();
            for (unsigned i = 0; i < o->slotCount(); ++i)
                if (v[i].kind >= RoseValueKind::Unresolved) resolveValue(v[i], o, 0);
        }
        if (dangling > 20)
            reporter->error(ROSE_WARNING, "%s: %zu references to instances not in the file", fileName.c_str(), dangling);
    }

    // Instances whose ids were not of the form i<n> get numbers after the largest one.
    void renumberForeignIds() {
        if (foreign.empty()) return;
        uint32_t next = 0;
        for (RoseObject* o : design->m_instances)
            if (o->entityId() < kForeignIds) next = std::max(next, o->entityId());
        for (RoseObject* o : design->m_instances)
            if (o->entityId() >= kForeignIds) o->entityId(++next);
    }
};

namespace {
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING;  // no NOENT, DTDLOAD, DTDATTR, XINCLUDE or HUGE

int zipRead(void* context, char* buffer, int len) {
    return int(static_cast<p28zip::Input*>(context)->read(buffer, size_t(len)));
}
int zipClose(void*) { return 0; }

int fileRead(void* context, char* buffer, int len) {
    FILE* f = static_cast<FILE*>(context);
    size_t n = std::fread(buffer, 1, size_t(len), f);
    return n == 0 && std::ferror(f) ? -1 : int(n);
}
int fileClose(void*) { return 0; }
}  // namespace

RoseReadResult RoseP28Reader::read(const std::string& name, std::string_view data, const std::string* path) {
    // `path` set: read the file; otherwise `data` holds the document or archive.
    RoseReadResult failed;
    auto fail = [&](const std::string& why) {
        failed.errors = 1;
        failed.firstError = why;
        RoseContext::instance().error(ROSE_ERROR, "%s: %s", name.c_str(), why.c_str());
        return std::move(failed);
    };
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
        std::string dir = rose_file::nativePath(*path);
        size_t slash = dir.rfind('/');
        design->directory(slash == std::string::npos ? "" : dir.substr(0, slash + 1));
    }
    RoseP28Reader::Parser parser(name, design.get(), size);
    LibraryGuard library;
    p28zip::Input zip;
    std::unique_ptr<FILE, int (*)(FILE*)> plainFile(nullptr, std::fclose);
    if (p28zip::isZip(std::string_view(head, headSize))) {
        bool opened = path ? zip.openFile(rose_file::nativePath(*path)) : zip.openBuffer(data);
        if (!opened) return fail(zip.error());
        parser.zip = &zip;
        parser.r = xmlReaderForIO(zipRead, zipClose, &zip, name.c_str(), nullptr, kParseOptions);
    } else if (path) {
        // Our own file handle: no URI handling and no transparent decompression by the XML library.
        plainFile.reset(std::fopen(rose_file::nativePath(*path).c_str(), "rb"));
        if (!plainFile) return fail("cannot open " + *path);
        parser.r = xmlReaderForIO(fileRead, fileClose, plainFile.get(), name.c_str(), nullptr, kParseOptions);
    } else {
        if (data.size() > size_t(INT32_MAX)) return fail("document too large to read from memory");
        parser.r = xmlReaderForMemory(data.data(), int(data.size()), name.c_str(), nullptr, kParseOptions);
    }
    if (!parser.r) return fail("cannot start the XML reader");
    xmlTextReaderSetStructuredErrorHandler(parser.r, &RoseP28Reader::Parser::onXmlError, &parser);
    try {
        parser.run();
    } catch (Fatal& e) {
        parser.message(ROSE_ERROR, e.line, e.message);
        return std::move(parser.result);
    } catch (Skip& e) {  // outside an instance a problem ends the read
        parser.message(ROSE_ERROR, e.line, e.message);
        return std::move(parser.result);
    } catch (std::bad_alloc&) {
        parser.message(ROSE_ERROR, 0, "out of memory");
        return std::move(parser.result);
    }
    parser.result.design = std::move(design);
    return std::move(parser.result);
}

RoseReadResult RoseP28Reader::readFile(const std::string& path) { return read(path, {}, &path); }

RoseReadResult RoseP28Reader::readBuffer(std::string_view data, const std::string& name) {
    return read(name, data, nullptr);
}

bool RoseP28Reader::looksLikeP28(const std::string& path) {
    std::ifstream in(rose_file::nativePath(path), std::ios::binary);
    char buf[64];
    in.read(buf, sizeof buf);
    std::string_view head(buf, size_t(in.gcount()));
    if (p28zip::isZip(head)) return true;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    head = p28::trim(head);
    return !head.empty() && head[0] == '<';
}

namespace rose_p28 {
namespace {
constexpr const char* kPlain[] = {"p28-raw", "p28-uncompressed", "xml"};
constexpr const char* kZipped[] = {"zp28", "p28-compressed", "p28-raw-zip"};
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
    for (const char* p : kPlain) RoseContext::instance().registerFormat(p);
    for (const char* z : kZipped) RoseContext::instance().registerFormat(z);
}

bool formatsRegistered() {
    for (const char* p : kPlain)
        if (RoseContext::instance().isFormatRegistered(p)) return true;
    for (const char* z : kZipped)
        if (RoseContext::instance().isFormatRegistered(z)) return true;
    return false;
}
}  // namespace rose_p28
