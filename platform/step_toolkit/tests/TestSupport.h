// Helpers shared by the toolkit's tests.
#pragma once
#include "SharedDir.h"
#include <algorithm>
#include <cctype>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "step_toolkit/step_toolkit.h"

namespace step_test {

// A new folder of its own under the temporary folder, so suites running at
// once never meet; the caller removes it.
inline std::filesystem::path freshTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

inline std::filesystem::path sharedDir() { return pellam_test::SharedDir(); }

// Every Part 21 file under corpus/ and fixtures-occt/, sorted.
inline std::vector<std::filesystem::path> stepFiles() {
  std::vector<std::filesystem::path> out;
  for (const char* sub : {"corpus", "fixtures-occt"}) {
    std::filesystem::path dir = sharedDir() / sub;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      std::string ext = e.path().extension().string();
      for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (e.is_regular_file() && (ext == ".stp" || ext == ".step" || ext == ".p21")) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Reads text; the design is null on failure.
inline RoseReadResult readText(const std::string& text) { return RoseP21Reader::readBuffer(text, "test.stp"); }

// A DATA section wrapped in a minimal header.
inline std::string p21(const std::string& data, const std::string& schema = "AUTOMOTIVE_DESIGN") {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('t','2024-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('" +
         schema + "'));\nENDSEC;\nDATA;\n" + data + "\nENDSEC;\nEND-ISO-10303-21;\n";
}

// Silences the reporter for the lifetime of the object.
class QuietReporter {
 public:
  QuietReporter() : m_saved(RoseContext::instance().errorReporter()->minimumSeverity()) {
    RoseContext::instance().errorReporter()->minimumSeverity(99);
  }
  ~QuietReporter() { RoseContext::instance().errorReporter()->minimumSeverity(m_saved); }

 private:
  int m_saved;
};

// Every message of the reporter while it lives, kept to be read once.
class CapturedMessages {
 public:
  CapturedMessages()
      : m_reporter(*RoseContext::instance().errorReporter()),
        m_savedSeverity(m_reporter.minimumSeverity()),
        m_savedStream(m_reporter.stream()),
        m_log(std::tmpfile()) {
    if (!m_log) return;
    m_reporter.stream(m_log);
    m_reporter.minimumSeverity(1);
  }
  ~CapturedMessages() {
    restore();
    if (m_log) std::fclose(m_log);
  }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;
  // The messages so far, each line after `prefix`; the reporter writes where it did before.
  std::string lines(const std::string& prefix = "") {
    restore();
    if (!m_log) return "no temporary file for the messages\n";
    std::string text;
    std::rewind(m_log);
    char line[4096];
    while (std::fgets(line, sizeof line, m_log)) text += prefix + line;
    return text;
  }

 private:
  void restore() {
    m_reporter.stream(m_savedStream);
    m_reporter.minimumSeverity(m_savedSeverity);
  }
  RoseErrorReporter& m_reporter;
  int m_savedSeverity;
  FILE* m_savedStream;
  FILE* m_log;
};

bool sameValue(const RoseValue& a, const RoseValue& b, std::string& why, int depth = 0);

// Compares two designs instance by instance (same order), values deeply;
// references compare by position. Returns an empty string when equal.
std::string compareDesigns(const RoseDesign& a, const RoseDesign& b);

}  // namespace step_test
