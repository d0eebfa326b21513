/*
 * Turns the engine's reasons for failing to read cloud and project files into text in the user's
 * language, and reopens the point clouds a document stored. The relocate functions rewrite each
 * record's m_path to where its file now is. OpenCloudRecords opens each record at that path as it
 * stands, so relocation has to come first for moved files to be found. Failed records come back
 * with their reasons from CloudReasonText. The last two functions word the heading and the lines
 * for clouds of the last project read that did not open.
 */
#include "DocumentClouds.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "PlugInServices.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/Wide.h"

using nbbase::NubraBaseEnv;

namespace {

// Gives the text after the last backslash or slash, or the whole path when there is none. A path
// ending in a separator, such as "C:\a\", gives an empty name.
std::wstring NameOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// An empty path is false without asking the engine.
bool Exists(const std::wstring& path) { return !path.empty() && NubraBaseEnv::IsFileExist(path.c_str()); }

// The size check comes first, so the start offset of compare cannot wrap below zero.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// text with its first mark replaced by value.
std::wstring Substituted(std::wstring text, const wchar_t* mark, const std::wstring& value) {
  // When mark does not occur, the text comes back unchanged.
  const std::size_t at = text.find(mark);
  if (at != std::wstring::npos) text.replace(at, std::wcslen(mark), value);
  return text;
}

}  // namespace

std::wstring CloudReasonText(const std::string& reason) {
  // The engine's words and their keys in the pool.
  static const struct {
    const char* engine;
    const wchar_t* key;
  } kReasons[] = {
      {"file shorter than its header", L"ShorterThanHeader"},
      {"not a .poc file", L"NotPocFile"},
      {"unsupported .poc version", L"UnsupportedVersion"},
      {"unexpected header size", L"UnexpectedHeaderSize"},
      {"header checksum mismatch", L"HeaderChecksum"},
      {"unknown attributes", L"UnknownAttributes"},
      {"block capacity out of range", L"BlockCapacity"},
      {"point count larger than the file", L"PointCountTooLarge"},
      {"block count does not match the point count", L"BlockCountMismatch"},
      {"file length does not match its counts", L"LengthMismatch"},
      {"invalid bounding box", L"InvalidBox"},
      {"truncated block header", L"TruncatedBlockHeader"},
      {"block header checksum mismatch", L"BlockHeaderChecksum"},
      {"block point count does not match the header", L"BlockPointCount"},
      {"block box outside the cloud's box", L"BlockBoxOutside"},
      {"truncated block", L"TruncatedBlock"},
      {"block checksum mismatch", L"BlockChecksum"},
      {"point outside its block's box", L"PointOutsideBlock"},
      {"not a regular file", L"NotRegularFile"},
      {"cannot seek", L"CannotRead"},
      {"no such block", L"CannotRead"},
      {"the file has changed since it was opened", L"FileChanged"},
  };
  // The match is exact and case-sensitive, and every engine string in the table differs from the
  // others. A key still null here means the table missed the reason.
  const wchar_t* key = nullptr;
  for (const auto& known : kReasons)
    if (reason == known.engine) key = known.key;
  // "cannot open <path>[: not a regular file | : no such file]": the line
  // names the path already.
  if (key == nullptr && reason.rfind("cannot open ", 0) == 0)
    key = EndsWith(reason, ": not a regular file") ? L"NotRegularFile"
          : EndsWith(reason, ": no such file")     ? L"NotFound"
                                                   : L"CannotOpen";
  // For example, "cannot open E:\s.poc: no such file" maps to NotFound above, while a reason that
  // is in no table and lacks that prefix is shown as the engine wrote it, converted from UTF-8.
  if (key == nullptr) return win32::Utf8ToWide(reason.c_str());
  return NubraBaseEnv::LoadStringW(L"PocReasons", key);
}

std::wstring ProjectReasonText(const std::string& reason) {
  // The engine's words and their keys in the pool.
  static const struct {
    const char* engine;
    const wchar_t* key;
  } kReasons[] = {
      {"file too large", L"FileTooLarge"},
      {"line too long", L"LineTooLong"},
      {"NUL byte", L"NulByte"},
      {"text after \"end\"", L"TextAfterEnd"},
      {"not a version 1 .nbprojx file", L"NotVersion1"},
      {"text not closed by a double quote", L"UnclosedQuote"},
      {"no blank after a closing double quote", L"NoBlankAfterQuote"},
      {"double quote inside a word", L"QuoteInWord"},
      {"too many records", L"TooManyRecords"},
      {"bad or repeated revision id", L"BadRevision"},
      {"unknown revision", L"UnknownRevision"},
      {"cloud path must be relative, inside the project's folder", L"CloudPathNotRelative"},
      {"model path must be relative, inside the project's folder", L"ModelPathNotRelative"},
      {"bad shown flag", L"BadShownFlag"},
      {"bad matrix: 16 finite numbers of at most 1e12", L"BadMatrix"},
      {"bad or repeated layer", L"BadLayer"},
      {"bad visible flag", L"BadVisibleFlag"},
      {"bad colour", L"BadColour"},
      {"repeated condition", L"RepeatedCondition"},
      {"bad view condition", L"BadCondition"},
      {"bad or repeated clip plane", L"BadOrRepeatedClipPlane"},
      {"bad clip plane", L"BadClipPlane"},
      {"empty file", L"EmptyFile"},
      {"missing \"end\": the file is truncated", L"MissingEnd"},
      {"the project has no revision", L"NoRevision"},
  };
  // "line N: " before a reason found on a line; line 0 (an empty or too
  // large file) is the whole file.
  std::string why = reason;
  unsigned long line = 0;
  if (why.rfind("line ", 0) == 0) {
    const std::size_t colon = why.find(": ", 5);
    const std::string digits = colon == std::string::npos ? std::string() : why.substr(5, colon - 5);
    if (!digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos) {
      line = std::stoul(digits);
      why = why.substr(colon + 2);
    }
  }
  std::wstring text;
  // The reasons that name a word of the file or a number: the word stays as
  // the file has it.
  const std::string record = "unknown or malformed record ", revision = "the project has no revision ";
  // The exact table match is tried before the prefix branches. The table entry "the project has no
  // revision" has no trailing blank, so it never takes the NoSuchRevision branch.
  const auto known =
      std::find_if(std::begin(kReasons), std::end(kReasons), [&why](const auto& entry) { return why == entry.engine; });
  if (known != std::end(kReasons)) {
    // The {end} mark becomes the quoted word "end", as the file spells it.
    text = Substituted(NubraBaseEnv::LoadStringW(L"ProjectReasons", known->key), L"{end}", L"\"end\"");
  } else if (why.rfind(record, 0) == 0) {
    // For "unknown or malformed record foo", {record} becomes "foo".
    text = Substituted(NubraBaseEnv::LoadStringW(L"ProjectReasons", L"UnknownRecord"), L"{record}",
                       win32::Utf8ToWide(why.substr(record.size()).c_str()));
  } else if (why.rfind(revision, 0) == 0) {
    text = Substituted(NubraBaseEnv::LoadStringW(L"ProjectReasons", L"NoSuchRevision"), L"{revision}",
                       win32::Utf8ToWide(why.substr(revision.size()).c_str()));
  } else if (why.rfind("cannot open ", 0) == 0) {
    // The message names the project's path already.
    text = NubraBaseEnv::LoadStringW(L"PocReasons", L"CannotOpen");
  } else if (why.rfind("cannot read ", 0) == 0) {
    // Open and read failures borrow the cloud pool's texts, and the rest of the engine's message
    // is dropped.
    text = NubraBaseEnv::LoadStringW(L"PocReasons", L"CannotRead");
  } else {
    // This returns the whole original reason, its "line N: " prefix included, untranslated.
    return win32::Utf8ToWide(reason.c_str());
  }
  if (line == 0) return text;
  return Substituted(NubraBaseEnv::LoadStringW(L"ProjectReasons", L"Line"), L"{line}", std::to_wstring(line)) + L": " +
         text;
}

bool RelocateCloudFiles(std::vector<PendingPointCloud>& records, const std::wstring& documentPath) {
  // Without a separator the folder is ".", so the candidates are looked up relative to the current
  // folder.
  const auto slash = documentPath.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : documentPath.substr(0, slash);
  // This stays true for an empty list.
  bool all_found = true;
  for (PendingPointCloud& record : records) {
    // A stored path that still names a file wins over a namesake elsewhere.
    if (Exists(record.m_path)) continue;
    const std::wstring name = NameOf(record.m_path);
    if (name.empty()) {
      all_found = false;
      continue;
    }
    // Joined with a backslash. For the document "D:\p\a.3dm" and the record "E:\x\s.poc", the
    // candidates are "D:\p\s.poc" and then "D:\p\PointCloud\s.poc".
    const std::wstring beside = folder + L"\\" + name, below = folder + L"\\PointCloud\\" + name;
    if (Exists(beside)) {
      record.m_path = beside;
    } else if (Exists(below)) {
      record.m_path = below;
    } else {
      all_found = false;
    }
  }
  // True only when each record's file existed or was found at a candidate.
  return all_found;
}

// Reports nothing. A record not found keeps its old path, so a later open reports it as missing.
void RelocateCloudFilesToFolder(std::vector<PendingPointCloud>& records, const std::wstring& folder) {
  for (PendingPointCloud& record : records) {
    if (Exists(record.m_path)) continue;
    const std::wstring name = NameOf(record.m_path);
    if (name.empty()) continue;
    const std::wstring candidate = folder + L"\\" + name;
    if (Exists(candidate)) record.m_path = candidate;
  }
}

std::vector<PendingPointCloud> OpenCloudRecords(nbbase::NbmFiles& files, const std::vector<PendingPointCloud>& records,
                                                std::wstring* failures) {
  std::vector<PendingPointCloud> unopened;
  // Each failed record is copied into unopened. Its line is joined to earlier ones by a newline
  // only when failures is given.
  auto fail = [&](const PendingPointCloud& record, const std::wstring& reason) {
    unopened.push_back(record);
    if (failures == nullptr) return;
    if (!failures->empty()) *failures += L"\n";
    *failures += record.m_path + L": " + reason;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PendingPointCloud& record = records[i];
    // A negative index means no slot could be made. That record fails and the next one is tried.
    const int index = files.CreatePointCloud(nullptr);
    if (index < 0) {
      fail(record, NubraBaseEnv::LoadStringW(L"PocFiles", L"CannotCreatePointCloud"));
      continue;
    }
    nbbase::NbmPointCloud* cloud = files.ModifyPointCloudArray()[static_cast<std::size_t>(index)];
    if (cloud == nullptr) {
      NB4RHINO_LOG_ERROR();
      // A null slot ends the loop. This record and every later one are reported with an empty
      // reason.
      for (std::size_t j = i; j < records.size(); ++j) fail(records[j], L"");
      break;
    }
    // The slot is removed on failure, so no empty cloud stays among the opened ones.
    if (!cloud->Open(record.m_path.c_str())) {
      fail(record, CloudReasonText(cloud->LastError()));
      files.RemovePointCloud(index);
      continue;
    }
    // Show, name and matrix are set only after a successful open.
    cloud->SetShow(record.m_bShow);
    // Records from before names were stored keep the file's stem.
    if (!record.m_name.empty()) cloud->SetName(record.m_name.c_str());
    // Without a given matrix the cloud keeps the one Open left it.
    if (record.m_bMatrixGiven) {
      double elements[16];
      record.m_matrix.GetElements(elements);
      cloud->SetMatrix(elements);
    }
  }
  // The records are in input order, and an opened record is not among them.
  return unopened;
}

const wchar_t* UnopenedProjectCloudsKey(const nbbase::NbmFiles& files) {
  const auto& clouds = files.GetPointCloudArray();
  // Any non-null cloud in files counts, whether or not it came from the project.
  const bool others = std::any_of(clouds.begin(), clouds.end(), [](const auto* cloud) { return cloud != nullptr; });
  return others ? L"ProjectCloudsNotOpened" : L"ProjectCloudsNoneOpened";
}

std::wstring UnopenedProjectClouds(const nbbase::NbmFiles& files) {
  std::wstring lines;
  // The lines are joined by newlines, and an empty list gives an empty string.
  for (const nbbase::NbmFiles::UnopenedCloud& cloud : files.GetUnopenedClouds()) {
    if (!lines.empty()) lines += L"\n";
    lines += cloud.path + L": " + CloudReasonText(cloud.reason);
  }
  return lines;
}
