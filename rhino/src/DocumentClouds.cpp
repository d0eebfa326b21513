#include "DocumentClouds.h"

#include "PlugInServices.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/Wide.h"

using nbbase::NubraBaseEnv;

namespace {

std::wstring NameOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::wstring& path) { return !path.empty() && NubraBaseEnv::IsFileExist(path.c_str()); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
      {"the file has changed since it was opened", L"FileChanged"},
  };
  const wchar_t* key = nullptr;
  for (const auto& known : kReasons)
    if (reason == known.engine) key = known.key;
  // "cannot open <path>[: not a regular file]": the line names the path already.
  if (key == nullptr && reason.rfind("cannot open ", 0) == 0)
    key = EndsWith(reason, ": not a regular file") ? L"NotRegularFile" : L"CannotOpen";
  if (key == nullptr) return win32::Utf8ToWide(reason.c_str());
  return NubraBaseEnv::LoadStringW(L"PocReasons", key);
}

bool RelocateCloudFiles(std::vector<PendingPointCloud>& records, const std::wstring& documentPath) {
  const auto slash = documentPath.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : documentPath.substr(0, slash);
  bool all_found = true;
  for (PendingPointCloud& record : records) {
    // A stored path that still names a file wins over a namesake elsewhere.
    if (Exists(record.m_path)) continue;
    const std::wstring name = NameOf(record.m_path);
    if (name.empty()) {
      all_found = false;
      continue;
    }
    const std::wstring beside = folder + L"\\" + name, below = folder + L"\\PointCloud\\" + name;
    if (Exists(beside)) {
      record.m_path = beside;
    } else if (Exists(below)) {
      record.m_path = below;
    } else {
      all_found = false;
    }
  }
  return all_found;
}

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
  auto fail = [&](const PendingPointCloud& record, const std::wstring& reason) {
    unopened.push_back(record);
    if (failures == nullptr) return;
    if (!failures->empty()) *failures += L"\n";
    *failures += record.m_path + L": " + reason;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PendingPointCloud& record = records[i];
    const int index = files.CreatePointCloud(nullptr);
    if (index < 0) {
      fail(record, NubraBaseEnv::LoadStringW(L"PocFiles", L"CannotCreatePointCloud"));
      continue;
    }
    nbbase::NbmPointCloud* cloud = files.ModifyPointCloudArray()[static_cast<std::size_t>(index)];
    if (cloud == nullptr) {
      NB4RHINO_LOG_ERROR();
      for (std::size_t j = i; j < records.size(); ++j) fail(records[j], L"");
      break;
    }
    if (!cloud->Open(record.m_path.c_str())) {
      fail(record, CloudReasonText(cloud->LastError()));
      files.RemovePointCloud(index);
      continue;
    }
    cloud->SetShow(record.m_bShow);
    // Records from before names were stored keep the file's stem.
    if (!record.m_name.empty()) cloud->SetName(record.m_name.c_str());
    if (record.m_bMatrixGiven) {
      double elements[16];
      record.m_matrix.GetElements(elements);
      cloud->SetMatrix(elements);
    }
  }
  return unopened;
}

std::wstring UnopenedProjectClouds(const nbbase::NbmFiles& files) {
  std::wstring lines;
  for (const nbbase::NbmFiles::UnopenedCloud& cloud : files.GetUnopenedClouds()) {
    if (!lines.empty()) lines += L"\n";
    lines += cloud.path + L": " + CloudReasonText(cloud.reason);
  }
  return lines;
}
