#include "core/MessageCatalogue.h"

#include <cstring>
#include <string_view>

#include "core/KernelCalls.h"
#include "core/Messages.h"
#include "step_toolkit/RoseContext.h"

bool ReportMuted = false;
std::set<std::string> SeenErrorCategories;
std::optional<std::set<std::string>> ShownCatalogueWarnings;

namespace {

struct CatalogueRow {
  int code;
  int severity;
  const char* text;
};

constexpr CatalogueRow kCatalogue[] = {
    {1, 1, "%s"},
    // A warning: the file is read with the schema that holds every protocol
    // the reader knows, and what it cannot read is named as such.
    {101, 2, "Unknown STEP file schema \"%s\" encountered"},
    {102, 3, "Cannot find STEP file schema"},
    {103, 2, "Default STEP file schema \"%s\" was loaded"},
    {104, 2, "Original STEP file tolerance of %s"},
    {1001, 3, "Entity type %s is unsupported yet"},
    {1002, 2, "Skipped unsupported entity type %s"},
    {2001, 3, "Curve type %s is unsupported yet"},
    {2002, 3, "Invalid ellipse"},
    {2003, 3, "Invalid pcurve"},
    {2004, 3, "Invalid composite curve #%s"},
    {2005, 3, "Invalid arc"},
    {2006, 3, "Could not load curve #%s"},
    {2007, 3, "Invalid knot vector of b-spline curve #%s"},
    {3001, 3, "Could not load surface #%s"},
    {3002, 3, "Surface type %s is unsupported yet"},
    {3003, 3, "Invalid revolved surface"},
    {3004, 3, "Invalid u-knot vector of bspline surface #%s"},
    {3005, 3, "Invalid v-knot vector of bspline surface #%s"},
    {3006, 2, "Inconsistent U-Close flag of bspline surface #%s"},
    {3007, 2, "Inconsistent V-Close flag of bspline surface #%s"},
    {4001, 3, "Edge #%s in file does not have a curve"},
    {4002, 3, "Edge #%s in file is missing vertex"},
    {4003, 3, "Edge direction flag is flipped"},
    {4004, 3, "Edge vertex is not on underlying curve #%s"},
    {10001, 3, "Missing closed_shell in manifold_solid_brep #%s. Fix STEP file!"},
    {20001, 2, "Externally referenced STEP file \"%s\" not found"},
    {20002, 3, "Missing reference to external STEP file"},
    {20003, 2, "No \"product\" defined in STEP file"},
    {20004, 2,
     "As illegal character is found in STEP file line \"%s\", 2byte characters may not be translated "
     "correctly."},
    {20005, 2, "Something is wrong with a part conversion."},
};

const CatalogueRow* FindRow(int code) {
  for (const CatalogueRow& row : kCatalogue)
    if (row.code == code) return &row;
  return nullptr;
}

// Cuts at most `limit` bytes without splitting a UTF-8 sequence.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// The operation a message names, in the words of the user: the reader's own
// class name means nothing outside the code.
std::string ShownContext(std::string_view context) {
  constexpr std::string_view kReader = "STEP2VOD";
  if (context == kReader) return "STEP reader";
  if (context.substr(0, kReader.size() + 2) == "STEP2VOD::") return std::string(context.substr(kReader.size() + 2));
  return std::string(context);
}

}  // namespace

void GetMessageText(int code, MessageEntry* entry, const char* argument) {
  if (code == 0 || entry == nullptr) return;
  const CatalogueRow* row = FindRow(code);
  if (row == nullptr) return;

  // The argument is spliced in, never used as a format: file names may hold '%'.
  std::string_view format = row->text;
  std::string_view arg = argument ? argument : "";
  std::string text;
  std::size_t slot = format.find("%s");
  if (slot == std::string_view::npos) {
    text = format;
  } else {
    text.reserve(format.size() + arg.size());
    text.append(format.substr(0, slot)).append(arg).append(format.substr(slot + 2));
  }

  thread_local char buffer[kMessageTextCapacity + 1];
  std::size_t length = Utf8Prefix(text, kMessageTextCapacity);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  entry->severity = row->severity;
  entry->format = buffer;
}

void ReportMessage(const char* context, int code, const char* argument) {
  if (context == nullptr || ReportMuted) return;

  std::string message = argument ? argument : "";
  RoseErrorTrace frame(context);

  MessageEntry entry{code, 0, nullptr, 0, 0};
  if (code > 1) {
    GetMessageText(code, &entry, argument);
    // A code missing from the catalogue keeps the bare argument rather than an empty line.
    if (entry.format != nullptr) message = entry.format;
  }
  entry.format = "%s";
  // The toolkit counts the message; the line is shown once, below.
  RoseErrorReporter* toolkit = rose_context().errorReporter();
  const int minimum = toolkit->minimumSeverity();
  toolkit->minimumSeverity(ROSE_FATAL + 1);
  rose_context().report(entry, message.c_str());
  toolkit->minimumSeverity(minimum);

  std::string line = ShownContext(context);
  line.append(": ").append(message);

  int type = 0;
  switch (entry.severity) {
    case 2:
      if (line.find("'PRODUCT_TYPE'") != std::string::npos) return;
      // One warning, such as the file's tolerance met in every context, is shown once.
      if (ShownCatalogueWarnings && !ShownCatalogueWarnings->insert(line).second) return;
      type = 2;
      break;
    case 3:
    case 4: type = 3; break;
    default: break;
  }
  const MessageNumbering numbering(code > 1 ? code : kFreeTextMessage);
  dv_ShowMessageString(type, 0, line.c_str());
}

bool IsForcedErrorCategory(const std::string& category) {
  if (!SeenErrorCategories.insert(category).second) return false;
  for (const char* variable : {"KOR_TEST_XML_ERROR1", "KOR_TEST_XML_ERROR2", "KOR_TEST_XML_ERROR3"}) {
    // An unset variable reads as empty text and must not match an empty name.
    std::string_view value = GetEnvText(variable);
    if (!value.empty() && category == value) return true;
  }
  return false;
}
