/*
 * Works out, from the STEP header's originating-system and preprocessor-version texts, which CAD
 * system wrote the file, and how seams and face outer bounds are to be treated. A name matches
 * when either header text begins with it. The first match in the id table sets the originating CAD
 * id. Seam rules come from two name lists, read from text files or taken from built-in lists when
 * a file cannot be opened. User options 0 and 2 force each setting; any other value lets the
 * header decide.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "reader/STEP2VOD.h"
#include "win32/Files.h"
#include "win32/Process.h"

namespace {

// One entry of the id table: a header prefix and the CAD id it stands for.
struct CadSystem {
  const char* name;
  int id;
};

// Entries are tried in order and the first match wins, so "Autodesk Mechanical Desktop" gets
// kCadIdAutodesk, not 141.
const CadSystem kCadSystems[] = {
    {"CATIA V4", kCadIdV4},
    {"CATIA SOLUTIONS V4", kCadIdV4},
    {"CATIA V5", kCadIdV5},
    {"DASSAULT SYSTEMES CATIA V6", kCadIdV6},
    {"Autodesk", kCadIdAutodesk},
    {"Mechanical Desktop", 141},
    {"PRO/ENGINEER", 104},
    {"PTC", 104},
    {"I-DEAS", 103},
    {"UNIX", 103},
    {"EDS", 105},
    {"UNIGRAPHICS", 105},
    {"UGS", 105},
    {"SIEMENS", 105},
    {"OneSpace", 112},
    {"CoCreate", 112},
    {"Creo Elements/Direct", 112},
    {"ACIS", 102},
    {"ST-ACIS", 102},
    {"SolidWorks", 109},
    {"CADCEUS", 121},
    {"CADmeister", 167},
    {"ESPRi", 167},
    {"FEMAP", 135},
    {"Spatial", 133},
};

// Used when NoSeamImprintCAD.txt cannot be opened; its "Autodesk" entry is narrowed by
// NoSeamEntryApplies.
const char* const kNoSeamBuiltIn[] = {"CATIA V4",
                                      "CATIA SOLUTIONS V4",
                                      "CATIA V5",
                                      "DASSAULT SYSTEMES CATIA V6",
                                      "Autodesk",
                                      "PRO/ENGINEER",
                                      "PTC",
                                      "I-DEAS",
                                      "UNIX",
                                      "CADDS",
                                      "PSstep_Caselib",
                                      "CADmeister",
                                      "ESPRi",
                                      "Koravel"};

// Consulted only when no no-seam entry applied, so with the built-in lists an "Autodesk Inventor
// 10" header, skipped above, lands here and gets SeamMode 2.
const char* const kForceSeamBuiltIn[] = {"Autodesk",
                                         "EDS",
                                         "UNIGRAPHICS",
                                         "UGS",
                                         "SIEMENS",
                                         "ACIS",
                                         "ST-ACIS",
                                         "MicroStation",
                                         "Cimatron",
                                         "VISI",
                                         "Kubotek",
                                         "Alibre",
                                         "HiCAD",
                                         "SolidWorks",
                                         "step.cde",
                                         "conformance",
                                         "Original NAFEMS",
                                         "CADlook",
                                         "UMCP-STEP/Bridge",
                                         "Open CASCADE",
                                         "pySTEP",
                                         "Mastercam",
                                         "Mechanical Desktop",
                                         "XStep",
                                         "PSStep",
                                         "Spatial InterOp 3D"};

// Under CheckLoopType 1 only these systems have their face outer bounds used; every other system
// has them ignored.
const char* const kTrustedLoopSystems[] = {"CATIA V4",     "CATIA SOLUTIONS V4",
                                           "CATIA V5",     "DASSAULT SYSTEMES CATIA V6",
                                           "PRO/ENGINEER", "PTC",
                                           "EDS",          "UNIGRAPHICS",
                                           "UGS",          "SIEMENS",
                                           "Koravel"};

bool BeginsWith(const std::string& text, const std::string& name) {
  // A prefix test over the name's length, so "PTC Creo" begins with "PTC".
  return STEPUtil::IsEqualNNoCase(text.c_str(), name.c_str(), name.size());
}

// Either header text (originating system or preprocessor version) begins with the name.
struct HeaderTexts {
  std::string system;
  std::string preprocessor;
  // The system text is tried first, then the preprocessor text.
  bool Match(const std::string& name) const { return BeginsWith(system, name) || BeginsWith(preprocessor, name); }
};

// One name per line, each line as it stands but for the CR of a CR LF line
// end. An empty line is an empty name, which every header text begins with:
// sites use it to switch a list on for every system, so it is kept, with a
// warning for whoever did not mean it.
int LoadRuleFile(const char* folder, const char* file_name, const char* const* built_in, std::size_t built_in_count,
                 std::vector<std::string>* names) {
  // With nowhere to put names, nothing is read and the count is 0.
  if (names == nullptr) return 0;
  // The folder is joined with no separator, so a caller's folder must end in one; without a folder
  // the program's own folder is used.
  const std::string path = folder != nullptr ? std::string(folder) + file_name : GetSeamRuleFilePath(file_name);
  std::FILE* file = win32::_fsopen(path.c_str(), "rt", win32::_SH_DENYNO);
  // A missing or unreadable file falls back to the built-in list; the count returned is the whole
  // vector, including any names it already held.
  if (file == nullptr) {
    names->insert(names->end(), built_in, built_in + built_in_count);
    return static_cast<int>(names->size());
  }
  std::string line;
  long line_number = 0;
  // Closes one line: drops a trailing CR, warns if the line is empty, and stores it.
  auto take = [&] {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      const std::string warning =
          path + ", line " + std::to_string(line_number) + ": an empty line names every originating system";
      ShowMessage(kWarningMessage, 0, warning.c_str());
    }
    names->push_back(line);
    line.clear();
  };
  // Set while characters have arrived since the last line feed.
  bool line_open = false;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      take();
      line_open = false;
    } else {
      line.push_back(static_cast<char>(c));
      line_open = true;
    }
  }
  // A last line without its line end still counts; the end of a file that
  // ends with a line end starts no line.
  if (line_open) take();
  std::fclose(file);
  return static_cast<int>(names->size());
}

// The "Autodesk" entries of the no-seam list mean the old Inventor releases only.
bool NoSeamEntryApplies(const std::string& entry, const HeaderTexts& header) {
  // Only entries beginning with "Autodesk" are restricted: "Autodesk Inventor 8" reads 8 and
  // applies; "Autodesk Inventor 2010" reads 2010 and does not; plain "Autodesk" with no release
  // number does not.
  if (entry.compare(0, 8, "Autodesk") != 0) return true;
  long release = 0;
  return std::sscanf(header.system.c_str(), "Autodesk Inventor %ld", &release) == 1 && release <= 9;
}

}  // namespace

std::string GetSeamRuleFilePath(const char* file_name) {
  // Room for any path of this system; the folder is taken whole, however deep.
  char program[4096] = {};
  win32::GetModuleFileNameA(nullptr, program, sizeof program);
  const std::string path = program;
  // Either separator kind counts; the folder keeps it, so a file name can be appended directly.
  const std::size_t separator = path.find_last_of("\\/");
  std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  // A bare drive path such as "C:prog.exe" still yields the folder "C:\".
  if (folder.empty() && path.size() >= 2 && path[1] == ':') folder = path.substr(0, 2) + "\\";
  // A null file name gives the folder alone.
  return folder + (file_name ? file_name : "");
}

int LoadNoSeamImprintCAD(std::vector<std::string>* names, const char* folder) {
  // A null folder reads the file from the program's folder.
  return LoadRuleFile(folder, "NoSeamImprintCAD.txt", kNoSeamBuiltIn, std::size(kNoSeamBuiltIn), names);
}

int LoadForceSeamImprintCAD(std::vector<std::string>* names, const char* folder) {
  return LoadRuleFile(folder, "ForceSeamImprintCAD.txt", kForceSeamBuiltIn, std::size(kForceSeamBuiltIn), names);
}

void STEP2VOD::LoadOriginatingSystem() {
  // 0 forces no seam, 2 forces seam, and any other value lets the header decide.
  const long create_seam = Options->CreateSeam;
  const long check_loop_type = Options->CheckLoopType;

  RoseDesign* design = rose_context().currentDesign();
  // Without both a header name and description no system is matched.
  if (design == nullptr || !design->header().hasDescription || !design->header().hasName) {
    // Nothing names the system, but what the user forced still holds.
    if (create_seam == 0) Rules.SeamMode = 0;
    if (create_seam == 2) Rules.SeamMode = 2;
    if (check_loop_type == 2) Rules.IgnoreFaceOuterBound = true;
    return;
  }

  HeaderTexts header{design->header().originatingSystem, design->header().preprocessorVersion};
  ReportMessage("Originating Preprocessor", 1, header.preprocessor.c_str());
  ReportMessage("Originating System", 1, header.system.c_str());

  // Same test as HeaderTexts::Match; with no match OriginatingCadId is left unchanged.
  for (const CadSystem& system : kCadSystems) {
    if (BeginsWith(header.system, system.name) || BeginsWith(header.preprocessor, system.name)) {
      Geometry.OriginatingCadId = system.id;
      break;
    }
  }

  std::vector<std::string> no_seam;
  std::vector<std::string> force_seam;
  // Both files are read again on each call, from the program's folder.
  LoadNoSeamImprintCAD(&no_seam);
  LoadForceSeamImprintCAD(&force_seam);

  if (create_seam == 0) {
    Rules.SeamMode = 0;
  } else if (create_seam == 2) {
    Rules.SeamMode = 2;
  } else {
    Rules.SeamMode = 1;
    // A no-seam match wins over any force-seam match, so the second list is read only when none
    // applied.
    bool decided = false;
    for (const std::string& entry : no_seam) {
      if (header.Match(entry) && NoSeamEntryApplies(entry, header)) {
        Rules.SeamMode = 0;
        decided = true;
        break;
      }
    }
    if (!decided) {
      for (const std::string& entry : force_seam) {
        if (header.Match(entry)) {
          Rules.SeamMode = 2;
          break;
        }
      }
    }
  }

  if (check_loop_type == 0) {
    Rules.IgnoreFaceOuterBound = false;
  } else if (check_loop_type == 2) {
    Rules.IgnoreFaceOuterBound = true;
  } else {
    // Outer bounds are ignored unless the header names one of the listed systems.
    Rules.IgnoreFaceOuterBound = true;
    for (const char* name : kTrustedLoopSystems) {
      if (header.Match(name)) {
        Rules.IgnoreFaceOuterBound = false;
        break;
      }
    }
  }
}
