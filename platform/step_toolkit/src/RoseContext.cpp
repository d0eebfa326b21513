/*
 * Keeps the process-wide registry of open designs, the current design, registered file formats,
 * the error reporter and the trace stack. Designs are owned here; each one created, read or
 * adopted becomes current, and deleting the current one leaves no current design. readDesign
 * sniffs a file's first bytes to choose between a registered XML reader and the built-in P21
 * reader. Protocol schemas are recognized only after loadProtocolList has been called.
 */
#include "step_toolkit/RoseContext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "step_toolkit/RoseP21.h"

RoseContext& RoseContext::instance() {
  static RoseContext context;
  return context;
}

RoseContext::~RoseContext() {
  // Designs ask the context about the current design as they go.
  m_current = nullptr;
  // When the designs are destroyed, the current design already reads as null.
  m_designs.clear();
}

// Takes ownership and makes the design current; the returned pointer stays valid until
// deleteDesign or deleteAllDesigns removes it.
RoseDesign* RoseContext::adoptDesign(std::unique_ptr<RoseDesign> d) {
  m_designs.push_back(std::move(d));
  m_current = m_designs.back().get();
  return m_current;
}

RoseDesign* RoseContext::createDesign(const std::string& name, const char* schemaName) {
  // No schema name means the merged schema, while an unknown name is reported and no design is
  // made.
  RoseSchema* schema = schemaName ? RoseSchema::find(schemaName) : &RoseSchema::merged();
  if (!schema) {
    error(ROSE_ERROR, "Schema \"%s\" is not loaded", schemaName);
    return nullptr;
  }
  return adoptDesign(std::make_unique<RoseDesign>(name, schema));
}

RoseDesign* RoseContext::readDesign(const std::string& path, const RoseReadHooks* hooks) {
  if (FILE* f = rose_file::open(path, "rb")) {
    unsigned char head[4] = {0, 0, 0, 0};
    size_t got = std::fread(head, 1, sizeof head, f);
    int c = EOF, second = EOF;
    // A UTF-8 byte-order mark is skipped so the whitespace scan starts at the first real
    // character; otherwise reading restarts at byte 0.
    if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
      std::fseek(f, 3, SEEK_SET);  // UTF-8 byte-order mark
    } else {
      std::fseek(f, 0, SEEK_SET);
    }
    // UTF-16, with or without a byte-order mark, can only be XML here.
    const bool utf16 = got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF) ||
                                    (head[0] == '<' && head[1] == 0) || (head[0] == 0 && head[1] == '<'));
    while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
    }
    if (c == 'P') second = std::fgetc(f);
    std::fclose(f);
    // A file whose first non-space characters are "PK" is taken for a zip archive.
    if (utf16 || c == '<' || (c == 'P' && second == 'K')) {  // XML, or a zip archive holding it
      // Only the first format with a reader is tried; if it fails, null is returned without
      // falling back to the P21 reader.
      for (const Format& fmt : m_formats)
        if (fmt.reader) {
          std::unique_ptr<RoseDesign> d = fmt.reader(path, hooks);
          return d ? adoptDesign(std::move(d)) : nullptr;
        }
      error(ROSE_ERROR, "%s: XML files need a registered reader", path.c_str());
      return nullptr;
    }
  }
  // Files that do not look like XML, and files that could not be opened here, go to the P21
  // reader.
  RoseReadResult r = RoseP21Reader::readFile(path, hooks);
  if (!r.design) return nullptr;
  return adoptDesign(std::move(r.design));
}

RoseDesign* RoseContext::findDesign(const std::string& name) const {
  for (const auto& d : m_designs)
    if (d->name() == name) return d.get();
  return nullptr;
}

void RoseContext::deleteDesign(RoseDesign* d) {
  // An unknown pointer is ignored; erasing the owning pointer destroys the design.
  auto it = std::find_if(m_designs.begin(), m_designs.end(), [d](const auto& p) { return p.get() == d; });
  if (it == m_designs.end()) return;
  if (m_current == d) m_current = nullptr;
  m_designs.erase(it);
}

void RoseContext::deleteAllDesigns() {
  m_current = nullptr;
  m_designs.clear();
}

RoseErrorReporter* RoseContext::errorReporter() {
  // A default reporter is made on first use; the setter takes ownership of the one passed and
  // destroys the previous one.
  if (!m_reporter) m_reporter = std::make_unique<RoseErrorReporter>();
  return m_reporter.get();
}

void RoseContext::errorReporter(RoseErrorReporter* r) { m_reporter.reset(r); }

void RoseContext::error(int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  errorReporter()->verror(severity, format, args);
  va_end(args);
}

void RoseContext::report(const MessageEntry& entry, const char* argument) {
  // A message without a format prints its argument alone, and a null argument prints as empty.
  errorReporter()->error(entry.severity, entry.format ? entry.format : "%s", argument ? argument : "");
}

void RoseContext::popTrace(const RoseErrorTrace* t) {
  // The search runs from the top, so the most recent push of t is removed; an absent trace is
  // ignored.
  auto it = std::find(m_traces.rbegin(), m_traces.rend(), t);
  if (it != m_traces.rend()) m_traces.erase(std::next(it).base());
}

void RoseContext::registerFormat(const std::string& name, FormatReader reader, FormatWriter writer) {
  // Registering a name again replaces only a reader or writer given as non-null and keeps the
  // other.
  for (Format& f : m_formats)
    if (f.name == name) {
      if (reader) f.reader = reader;
      if (writer) f.writer = writer;
      return;
    }
  m_formats.push_back({name, reader, writer});
}

bool RoseContext::isFormatRegistered(const std::string& name) const {
  return std::any_of(m_formats.begin(), m_formats.end(), [&](const Format& f) { return f.name == name; });
}

RoseContext::FormatWriter RoseContext::formatWriter(const std::string& name) const {
  for (const Format& f : m_formats)
    if (f.name == name) return f.writer;
  return nullptr;
}

std::string RoseContext::timeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is seconds east of UTC: 19800 formats as +05:30, and -18000 as -05:00.
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, (offset / 60) % 60);
  return std::string(buf) + zone;
}

bool RoseContext::loadProtocolList(const std::string& protocolDirectory) {
  // Only the directory is stored; nothing is read from it, and the call always succeeds.
  m_protocolDir = protocolDirectory;
  m_protocolsLoaded = true;
  return true;
}

bool RoseContext::recordProtocol(RoseDesign* design, const std::string& designSchemaName) const {
  static const char* const kProtocols[] = {
      "CONFIG_CONTROL_DESIGN",
      "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM_LF",
      "AUTOMOTIVE_DESIGN",
      "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF",
  };
  if (!design || !m_protocolsLoaded) return false;
  // The comparison ignores case, and the design records the upper-case name from the table.
  std::string upper = rose_upper(designSchemaName);
  for (const char* p : kProtocols) {
    if (upper == p) {
      design->protocolSchemaName(p);
      return true;
    }
  }
  return false;
}
