// The ISO 10303-28 reader's parser state: the pull reader, the design being
// filled, the value stack and the id table. Values are read in P28Values.cpp,
// instances and the document frame in P28Reader.cpp.
#pragma once
#include <libxml/xmlreader.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "P28Form.h"
#include "P28Input.h"
#include "P28Zip.h"
#include "ReaderSupport.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP28.h"

struct RoseP28Reader::Parser {
  static constexpr size_t kMaxSlots = 65535;
  static constexpr uint32_t kForeignIds = 0x80000000u;  // numbers given to ids not of the form i<n>
  using Expect = p28::Expect;

  struct Fatal {
    long line;
    std::string message;
  };
  struct Skip {  // the current instance is dropped, reading goes on
    long line;
    std::string message;
  };
  // Attributes of the element the reader is on, by local name (any namespace but xmlns).
  struct Attributes {
    std::string id, ref, nil, cType, itemType, escapes, pos, entity, type, types, express, extraBits;
  };
  static std::string_view sv(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
  }

  xmlTextReaderPtr r = nullptr;
  std::string fileName;
  RoseDesign* design = nullptr;
  RoseSchema* schema = nullptr;
  RoseReadResult result;
  RoseErrorReporter* reporter = nullptr;
  p28::Kinds kinds;
  p28zip::Input* zip = nullptr;
  p28::Input* input = nullptr;
  bool skipping = false;  // inside skipElement: a nesting cut is part of what is skipped

  RoseValueStack stack;
  RoseReaderSupport::InstanceTable ids;
  std::unordered_map<std::string, uint32_t> foreign;
  bool unresolved = false;
  bool schemaHookCalled = false;
  const RoseReadHooks* hooks = nullptr;  // this read's; null: none
  std::string xmlError;
  long xmlErrorLine = 0;
  std::string text;  // elementText's buffer

  Parser(std::string name, RoseDesign* d, size_t sizeHint)
      : fileName(std::move(name)),
        design(d),
        schema(d->schema()),
        reporter(RoseContext::instance().errorReporter()),
        kinds(*d->schema()),
        ids(*d, sizeHint) {}
  ~Parser() {
    if (r) xmlFreeTextReader(r);
  }

  static void onXmlError(void* self, xmlErrorPtr e);

  // ---- messages ----------------------------------------------------------
  long line();
  void message(int severity, long at, const std::string& text);

  [[noreturn]] void skip(std::string m) { throw Skip{line(), std::move(m)}; }
  [[noreturn]] void fatal(std::string m) { throw Fatal{line(), std::move(m)}; }

  // ---- reading nodes -----------------------------------------------------------
  int type() const { return xmlTextReaderNodeType(r); }
  std::string_view local() const { return sv(xmlTextReaderConstLocalName(r)); }
  bool inExp() const { return sv(xmlTextReaderConstNamespaceUri(r)) == p28::kExpNamespace; }
  bool empty() const { return xmlTextReaderIsEmptyElement(r) == 1; }
  int depthNow() const { return xmlTextReaderDepth(r); }

  // Next node; false at the end of the document.
  bool next();
  void nextIn();
  static bool isText(int t);
  static bool blank(std::string_view s) { return p28::trim(s).empty(); }
  Attributes attributes();

  // Text content of the element the reader is on, which must hold no elements.
  // Leaves the reader on its end tag.
  const std::string& elementText();

  // Skips to the end tag of the element at `depth` (nothing when it was empty).
  void skipElement(int depth, bool wasEmpty);
  std::string stringText(const std::string& raw, const Attributes& a);

  // ---- values ----------------------------------------------------------------
  RoseValue stringValue(std::string_view s);
  RoseValue simple(Expect e, const std::string& raw, const Attributes& a);
  static std::string clip(std::string_view s);

  static bool isTrue(const std::string& s) { return s == "true" || s == "1"; }

  // The reader is on the start tag of an element that holds one value.
  // Leaves it on the end tag (or on the start tag of an empty element).
  RoseValue container(Expect e, int depth);
  static RoseAggKind aggKind(std::string_view c);
  RoseValue aggregate(const Attributes& a, int depth);
  uint32_t idNumber(const std::string& id);

  // The reader is on a member element: a reference, a typed value, a simple
  // value, a nested aggregate or an instance written in place.
  RoseValue member(int depth);

  // The reader is on an element with a ref attribute.
  RoseValue reference(const Attributes& a);

  // A value of a defined type; the reader is on its wrapper element.
  RoseValue typed(const std::string& typeName, int depth);

  // ---- instances ------------------------------------------------------------
  struct Part {
    std::string upper;
    const RoseEntityType* entity;
    bool named = false, positional = false;
    unsigned count = 0;  // positional: highest position
    unsigned seen = 0;   // positional: attributes given
  };
  struct Key {
    uint32_t part;   // index into parts; for a simple instance always 0
    uint32_t index;  // attribute index in the part (named) or position - 1
    bool named;
  };
  static std::vector<std::string> splitNames(std::string_view s, std::string_view sep);

  // The reader is on an instance element. Returns the stored instance; a
  // problem throws Skip with the reader somewhere inside the element.
  RoseObject* instance(int depth);
  bool registerId(uint32_t id, long at);

  // ---- document ----------------------------------------------------------------
  void header();
  void callSchemaHook();
  void uos();
  void run();

  // ---- references ---------------------------------------------------------------
  void resolve();

  // Instances whose ids were not of the form i<n> get numbers after the largest one.
  void renumberForeignIds();
};
