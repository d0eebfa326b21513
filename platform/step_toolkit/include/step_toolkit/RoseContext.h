// The process-wide context: designs, current design, error reporting, header
// defaults and the read and write hooks.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "step_toolkit/RoseDesign.h"
#include "step_toolkit/RoseErrorReporter.h"

class RoseOutputStream;

// Called every N instances written; non-zero stops the write.
using RoseWriteProgressHook = int (*)(RoseOutputStream* out, int count);
// Name written in FILE_SCHEMA for the design's schema.
using RoseSchemaNameFunction = const char* (*)(RoseDesign* design, RoseSchema* schema);
// Called right before the header comment block is written.
using RoseFileOffsetHook = int (*)(RoseOutputStream* out);

class RoseContext {
 public:
  static RoseContext& instance();

  RoseDesign* currentDesign() const { return m_current; }
  void currentDesign(RoseDesign* d) { m_current = d; }
  // A new empty design in the merged schema, made current. Null for an unknown schema.
  RoseDesign* createDesign(const std::string& name, const char* schemaName = nullptr);
  // Reads a Part 21 file (or XML, or a zip archive holding it) and makes it
  // current; null (with errors reported) on failure. The hooks, when given,
  // are this read's.
  RoseDesign* readDesign(const std::string& path, const RoseReadHooks* hooks = nullptr);
  RoseDesign* findDesign(const std::string& name) const;
  void deleteDesign(RoseDesign* d);
  void deleteAllDesigns();
  const std::vector<std::unique_ptr<RoseDesign>>& designs() const { return m_designs; }
  RoseDesign* adoptDesign(std::unique_ptr<RoseDesign> d);

  // Error reporting. The reporter is created on demand; a reporter set here
  // is owned by the context.
  RoseErrorReporter* errorReporter();
  void errorReporter(RoseErrorReporter* r);
  void error(int severity, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void report(const MessageEntry& entry, const char* argument);
  const std::vector<const RoseErrorTrace*>& traces() const { return m_traces; }
  void pushTrace(const RoseErrorTrace* t) { m_traces.push_back(t); }
  void popTrace(const RoseErrorTrace* t);

  // Header defaults for every saved design. The strings are copied.
  void headerOrganization(const std::vector<std::string>& org) { m_organization = org; }
  const std::vector<std::string>& headerOrganization() const { return m_organization; }
  void preprocessorVersion(const std::string& v) { m_preprocessor = v; }
  const std::string& preprocessorVersion() const { return m_preprocessor; }

  // Write hooks stay installed for the process; a read takes its own (RoseReadHooks).
  void writeProgressHook(RoseWriteProgressHook h, unsigned interval = 100) {
    m_writeProgress = h;
    m_writeInterval = interval ? interval : 100;
  }
  RoseWriteProgressHook writeProgressHook() const { return m_writeProgress; }
  unsigned writeProgressInterval() const { return m_writeInterval; }
  void schemaNameFunction(RoseSchemaNameFunction f) { m_schemaName = f; }
  RoseSchemaNameFunction schemaNameFunction() const { return m_schemaName; }
  void fileOffsetHook(RoseFileOffsetHook h) { m_offsetHook = h; }
  RoseFileOffsetHook fileOffsetHook() const { return m_offsetHook; }

  // Schema and protocol folders (recorded; the merged schema is built in).
  void schemaDirectory(const std::string& d) { m_schemaDir = d; }
  const std::string& schemaDirectory() const { return m_schemaDir; }
  // Application protocols known by design-schema name. The list is built in;
  // loading it records the folder it was asked for.
  bool loadProtocolList(const std::string& protocolDirectory);
  bool protocolListLoaded() const { return m_protocolsLoaded; }
  // The folder of the loaded list, "NULL" when none is loaded.
  std::string protocolDirectory() const { return m_protocolsLoaded ? m_protocolDir : "NULL"; }
  // Finds the protocol of a design-schema name (any case) and records its
  // FILE_SCHEMA name on the design; false when unknown or no list is loaded.
  bool recordProtocol(RoseDesign* design, const std::string& designSchemaName) const;

  // Formats beside Part 21 (the Part 28 names) plug in here: `save()` of a
  // design whose save format has a writer uses it; `readDesign` hands a
  // file whose first non-blank character is '<' to the first reader.
  using FormatReader = std::unique_ptr<RoseDesign> (*)(const std::string& path, const RoseReadHooks* hooks);
  using FormatWriter = bool (*)(RoseDesign& design, const std::string& path);
  void registerFormat(const std::string& name, FormatReader reader = nullptr, FormatWriter writer = nullptr);
  bool isFormatRegistered(const std::string& name) const;
  FormatWriter formatWriter(const std::string& name) const;

  // Text for FILE_NAME time_stamp: "YYYY-MM-DDThh:mm:ss+hh:mm", local time.
  static std::string timeStamp();

 private:
  RoseContext() = default;
  ~RoseContext();
  RoseDesign* m_current = nullptr;
  std::vector<std::unique_ptr<RoseDesign>> m_designs;
  std::unique_ptr<RoseErrorReporter> m_reporter;
  std::vector<const RoseErrorTrace*> m_traces;
  std::vector<std::string> m_organization;
  std::string m_preprocessor;
  std::string m_schemaDir;
  std::string m_protocolDir;
  bool m_protocolsLoaded = false;
  struct Format {
    std::string name;
    FormatReader reader;
    FormatWriter writer;
  };
  std::vector<Format> m_formats;
  RoseWriteProgressHook m_writeProgress = nullptr;
  unsigned m_writeInterval = 100;
  RoseSchemaNameFunction m_schemaName = nullptr;
  RoseFileOffsetHook m_offsetHook = nullptr;
};

inline RoseContext& rose_context() { return RoseContext::instance(); }
