// XML log: run data and error entries, kept in memory and written with libxml2's writer.
#include <libxml/xmlwriter.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "file_replacement.hpp"
#include "model.hpp"
#include "win32/Files.h"
#include "win32/LogFiles.h"

namespace {
// Describe leaves kind and id at -1 and body empty when the handle is null or no longer alive;
// Write prints them as they are.
struct ElementRef {
  int kind = -1;
  int id = -1;
  std::string body;
};

// Each logging call adds one entry, and its tag decides which of these fields Write emits.
struct Entry {
  std::string tag;  // "Error", "FailedComponent", "FailedEntity", "Message"
  int category = 0;
  int severity = 0;  // Message: 2 warning, 3 error
  int number = 0;    // Message
  int sub_code = 0;
  std::string type_text, id_text, text, detail;
  std::vector<ElementRef> elements;
};

// State shared by every dv_Log call. open gates all of them, and written and write_failed decide
// what dv_LogTerminate does.
struct XmlLog {
  bool open = false;
  bool written = false;
  bool write_failed = false;  // and nothing was added since: a retry would fail the same way
  std::string path;
  int process_type = 0;
  std::string module, native_file;
  std::string start_time, end_time;
  std::chrono::steady_clock::time_point start_clock{};
  // A negative value means no ElapsedSeconds element; only dv_LogEndTime sets it, and only when a
  // start time was taken.
  double elapsed_s = -1.0;
  std::vector<Entry> entries;
};

// A function-local static, so there is one log per process, built on first use.
XmlLog& Log() {
  static XmlLog log;
  return log;
}

// Wall-clock UTC to the second; gmtime_r fills a local struct instead of a shared one.
std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// XML 1.0 takes valid UTF-8 without most control characters; anything else becomes '?'.
std::string Clean(const char* raw) {
  std::string out;
  if (raw == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(raw);
  while (*s) {
    unsigned c = *s;
    // The lead byte gives the sequence length: below 0x80 it is 1, 110xxxxx gives 2, 1110xxxx
    // gives 3, 11110xxx gives 4, and any other byte (a stray continuation byte, for instance)
    // gives 0. For example, C3 A9 passes as two bytes, while C3 41 yields '?' and then 'A'.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0;
    for (int i = 1; ok && i < len; ++i) ok = (s[i] & 0xC0) == 0x80;
    if (ok && len == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') ok = false;
    if (!ok) {
      out += '?';
      // Only one byte is skipped, so a broken sequence costs a single '?' and the next byte is
      // checked afresh.
      ++s;
      continue;
    }
    out.append(reinterpret_cast<const char*>(s), len);
    s += len;
  }
  return out;
}

ElementRef Describe(dv_Handle e) {
  ElementRef ref;
  if (e == nullptr || !e->alive) return ref;
  // The results of the type and index lookups are not checked; the body name is asked for only
  // when the body lookup reports dv_OK with a non-null body.
  dv_GetElementType(e, &ref.kind);
  dv_getidx(e, &ref.id);
  dv_Handle body = nullptr;
  if (dv_GetElementBody(e, &body) == dv_OK && body != nullptr) dv_GetBodyName(body, &ref.body);
  return ref;
}

int Add(Entry entry) {
  XmlLog& log = Log();
  // Entries made before dv_LogInitialize or after dv_LogTerminate are refused. Clearing both flags
  // makes the next dv_LogTerminate write the file again.
  if (!log.open) return dv_ErrState;
  log.entries.push_back(std::move(entry));
  log.written = false;
  log.write_failed = false;
  return dv_OK;
}

int Write(xmlTextWriterPtr w, const XmlLog& log) {
  auto attr = [&](const char* name, const std::string& value) {
    return xmlTextWriterWriteAttribute(w, BAD_CAST name, BAD_CAST value.c_str());
  };
  auto element = [&](const char* name, const std::string& value) {
    return xmlTextWriterWriteElement(w, BAD_CAST name, BAD_CAST value.c_str());
  };
  int a, b, c, d;
  dv_GetModelProductVer(dv_GetModel(), &a, &b, &c, &d);
  int rc = xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
  // These calls report failure with a negative result. "< 0" turns that into 1 and |= keeps it, so
  // the document is written to its end while the caller still sees any failure.
  rc |= xmlTextWriterSetIndent(w, 1) < 0;
  rc |= xmlTextWriterStartElement(w, BAD_CAST "DravonLog") < 0;
  // A process_type of 0 gives STEP2GAV, and any other value gives GAV2STEP.
  rc |= attr("processType", log.process_type == 0 ? "STEP2GAV" : "GAV2STEP") < 0;
  rc |= attr("productVersion",
             std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d)) < 0;
  rc |= xmlTextWriterStartElement(w, BAD_CAST "RunData") < 0;
  rc |= element("ModuleName", log.module) < 0;
  rc |= element("NativeFile", log.native_file) < 0;
  if (!log.start_time.empty()) rc |= element("StartTime", log.start_time) < 0;
  if (!log.end_time.empty()) rc |= element("EndTime", log.end_time) < 0;
  if (log.elapsed_s >= 0) {
    char seconds[32];
    // Three decimals, so 1.23456 s is written as "1.235".
    std::snprintf(seconds, sizeof seconds, "%.3f", log.elapsed_s);
    rc |= element("ElapsedSeconds", seconds) < 0;
  }
  // This closes RunData only. Entries and DravonLog stay open until xmlTextWriterEndDocument
  // closes them.
  rc |= xmlTextWriterEndElement(w) < 0;
  rc |= xmlTextWriterStartElement(w, BAD_CAST "Entries") < 0;
  for (const Entry& e : log.entries) {
    // The tag becomes the element name directly; only the four logging functions below set it.
    rc |= xmlTextWriterStartElement(w, BAD_CAST e.tag.c_str()) < 0;
    if (e.tag == "Message") {
      // dv_LogMessage admits only 2 and 3, so 3 maps to "error" and 2 to "warning".
      rc |= attr("severity", e.severity == 3 ? "error" : "warning") < 0;
      rc |= attr("number", std::to_string(e.number)) < 0;
    } else {
      rc |= attr("category", std::to_string(e.category)) < 0;
    }
    if (e.tag == "Error") rc |= attr("subCode", std::to_string(e.sub_code)) < 0;
    if (!e.type_text.empty()) rc |= attr("type", e.type_text) < 0;
    if (!e.id_text.empty()) rc |= attr("id", e.id_text) < 0;
    for (const ElementRef& r : e.elements) {
      rc |= xmlTextWriterStartElement(w, BAD_CAST "Element") < 0;
      rc |= attr("kind", std::to_string(r.kind)) < 0;
      rc |= attr("id", std::to_string(r.id)) < 0;
      if (!r.body.empty()) rc |= attr("body", r.body) < 0;
      rc |= xmlTextWriterEndElement(w) < 0;
    }
    // Text is always written, even when empty; Detail appears only when given.
    rc |= element("Text", e.text) < 0;
    if (!e.detail.empty()) rc |= element("Detail", e.detail) < 0;
    rc |= xmlTextWriterEndElement(w) < 0;
  }
  rc |= xmlTextWriterEndDocument(w) < 0;
  return rc;
}

// Interrupted writes are retried and short writes continue from where they stopped. A zero-byte
// write counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The whole document is made in memory first, so that every failure of the file itself (a full
// disk included) is seen before the earlier log is replaced.
bool WriteFile(const XmlLog& log) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) return false;
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
  bool ok = w != nullptr && Write(w, log) == 0 && xmlTextWriterFlush(w) >= 0;
  if (w != nullptr) xmlFreeTextWriter(w);
  // errno is cleared so that a failure that sets no errno (the in-memory writer, for instance)
  // leaves 0, and the caller then adds no reason to its message.
  errno = 0;
  dravon::FileReplacement file;
  // The && chain opens the file only for a complete document, and Commit runs only after every
  // byte has reached the file.
  ok = ok && file.Open(log.path) &&
       WriteAll(file.fd(), reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                static_cast<std::size_t>(xmlBufferLength(buffer))) &&
       file.Commit();
  // errno is saved across xmlBufferFree so that the reason from the failing file step reaches
  // dv_LogWriteAllStoredInfo.
  const int error = errno;
  xmlBufferFree(buffer);
  errno = error;
  return ok;
}
}  // namespace

int dv_LogInitialize(const char* xml_path, int process_type, int, int) {
  if (xml_path == nullptr || *xml_path == '\0') return dv_ErrArgument;
  // The name the system opens: a UTF-8 path converted once, "\" a separator.
  const std::string native_path = win32::ToNativePath(xml_path);
  if (native_path.empty()) return dv_ErrArgument;
  XmlLog& log = Log();
  // Entries from an earlier log that was not terminated are dropped here without being written.
  log = XmlLog{};
  log.open = true;
  log.path = native_path;
  log.process_type = process_type;
  // Fail now rather than at the end of a long run when the folder cannot take the file: the probe
  // is the same temporary file the write makes, dropped at once, so no other file is touched.
  // A device, FIFO, socket or folder at the name keeps it, and the log is not written.
  struct stat st;
  dravon::FileReplacement probe;
  if (!win32::MayReplaceNative(log.path.c_str())) {
    // open is cleared on each failure path, so later logging calls get dv_ErrState.
    log.open = false;
    // A name that cannot be looked up (a folder this user may not enter) keeps its reason.
    if (::lstat(log.path.c_str(), &st) == 0) {
      const bool followed = ::stat(log.path.c_str(), &st) == 0;
      // A folder at the name (a link to one included) gives EISDIR. Any other object, or a link
      // whose target is missing, gives ENXIO. Other stat failures keep their own errno.
      if (followed || errno == ENOENT) errno = followed && S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    }
    return dv_ErrIo;
  }
  if (!probe.Open(log.path)) {
    log.open = false;
    return dv_ErrIo;
  }
  return dv_OK;
}

int dv_LogStartTime() {
  if (!Log().open) return dv_ErrState;
  Log().start_time = Now();
  Log().start_clock = std::chrono::steady_clock::now();
  return dv_OK;
}

int dv_LogEndTime() {
  XmlLog& log = Log();
  if (!log.open) return dv_ErrState;
  log.end_time = Now();
  // The elapsed time comes from the steady clock, so a change of the wall clock during the run
  // does not distort it.
  if (!log.start_time.empty())
    log.elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - log.start_clock).count();
  return dv_OK;
}

int dv_LogModuleName(const char* path) {
  if (!Log().open) return dv_ErrState;
  // Clean turns a null path into an empty string.
  Log().module = Clean(path);
  return dv_OK;
}

int dv_LogOutputNativeFileName(const char* path) {
  if (!Log().open) return dv_ErrState;
  Log().native_file = Clean(path);
  return dv_OK;
}

int dv_LogErrorInfo(dv_Handle model, int category, int sub_code, dv_Handle element, const char* text) {
  return dv_LogErrorInfo2(model, category, sub_code, element, text, 0, nullptr, nullptr);
}

int dv_LogErrorInfo2(dv_Handle model, int category, int sub_code, dv_Handle element, const char* text, int extra_count,
                     const dv_Handle* extra_elements, const char* detail) {
  // The model must be the current one, and the extra list may be null only when extra_count is 0.
  if (model != dv_GetModel() || extra_count < 0 || (extra_count > 0 && extra_elements == nullptr))
    return dv_ErrArgument;
  Entry e;
  e.tag = "Error";
  e.category = category;
  e.sub_code = sub_code;
  e.text = Clean(text);
  e.detail = Clean(detail);
  // Elements are described at the time of the call, so what is written later does not depend on
  // the handles still being alive.
  if (element != nullptr) e.elements.push_back(Describe(element));
  for (int i = 0; i < extra_count; ++i) e.elements.push_back(Describe(extra_elements[i]));
  return Add(std::move(e));
}

int dv_LogMessage(dv_Handle model, int severity, int number, const char* text) {
  if (model != dv_GetModel() || (severity != 2 && severity != 3)) return dv_ErrArgument;
  Entry e;
  e.tag = "Message";
  e.severity = severity;
  e.number = number;
  e.text = Clean(text);
  return Add(std::move(e));
}

int dv_LogC2EFailedComponent(dv_Handle model, int category, const char* type_text, const char* id_text,
                             const char* context) {
  if (model != dv_GetModel()) return dv_ErrArgument;
  Entry e;
  e.tag = "FailedComponent";
  e.category = category;
  e.type_text = Clean(type_text);
  e.id_text = Clean(id_text);
  e.text = Clean(context);
  return Add(std::move(e));
}

int dv_LogC2EFailedEntity(dv_Handle body, int category, const char* type_text, const char* id_text,
                          const char* context) {
  Entry e;
  e.tag = "FailedEntity";
  e.category = category;
  e.type_text = Clean(type_text);
  e.id_text = Clean(id_text);
  e.text = Clean(context);
  // A null body gives an entry with no Element child.
  if (body != nullptr) e.elements.push_back(Describe(body));
  return Add(std::move(e));
}

int dv_LogWriteAllStoredInfo() {
  XmlLog& log = Log();
  if (!log.open) return dv_ErrState;
  if (!WriteFile(log)) {
    const int error = errno;
    struct stat earlier {};
    // Looked up after the failure, so the message says the earlier file is kept only when
    // something is still at the name.
    const bool kept = ::lstat(log.path.c_str(), &earlier) == 0;
    const std::string text = "cannot write the XML log " + log.path +
                             (error != 0 ? ": " + win32::LogRefusalReason(error) : std::string()) +
                             (kept ? "; an earlier file of that name is kept" : "");
    // The run's outcome does not hang on its log: a warning, as for the text log.
    dv_ShowMessageString(2, 0, text.c_str());
    // dv_LogTerminate then answers dv_ErrIo without a second attempt, unless Add or dv_LogMoveTo
    // clears the flag first.
    log.write_failed = true;
    return dv_ErrIo;
  }
  log.written = true;
  log.write_failed = false;
  return dv_OK;
}

int dv_LogMoveTo(const char* xml_path) {
  XmlLog& log = Log();
  if (!log.open) return dv_ErrState;
  if (xml_path == nullptr || *xml_path == '\0') {
    // A null or empty name discards the whole log, unwritten, and closes it.
    log = XmlLog{};
    return dv_OK;
  }
  // The same checks as at the start, on the new name; the log stays where it was when they fail.
  const std::string native_path = win32::ToNativePath(xml_path);
  dravon::FileReplacement probe;
  if (native_path.empty() || !win32::MayReplaceNative(native_path.c_str()) || !probe.Open(native_path)) return dv_ErrIo;
  log.path = native_path;
  // The next dv_LogTerminate writes to the new name, even if the old name had already been
  // written.
  log.written = false;
  log.write_failed = false;
  return dv_OK;
}

int dv_LogTerminate() {
  XmlLog& log = Log();
  // A closed log answers dv_OK, so terminating twice does no harm.
  if (!log.open) return dv_OK;
  // If the log was already written, nothing is rewritten. If the last write failed and nothing was
  // added since, the answer is dv_ErrIo without a retry. Otherwise the log is written now. Either
  // way, the log is reset afterwards.
  int rc = log.written ? dv_OK : log.write_failed ? dv_ErrIo : dv_LogWriteAllStoredInfo();
  log = XmlLog{};
  return rc;
}
