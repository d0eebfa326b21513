/*
 * Builds large Part 21 files for the benchmarks. makeBigStepFile copies the DATA sections of the
 * source files round-robin, shifting every instance number in each copy above all numbers used
 * before it, until the file reaches the target size. makePointsFile instead writes generated
 * points and polylines. Both write to a ".tmp" file that is renamed when done, and both return at
 * once when a file of the target size already exists. brepBenchFile caches one built path per size
 * for the whole process.
 */
#include "BigFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {
// A file that cannot be read gives an empty string, and so an empty data section.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The instances between "DATA;" and the following "ENDSEC;".
std::string dataSection(const std::string& text) {
  size_t data = text.find("DATA;");
  size_t end = text.find("ENDSEC;", data);
  // If "DATA;" is missing, the search for "ENDSEC;" starts from npos and also fails, so the result
  // is empty. The 5 skips "DATA;" itself.
  return data == std::string::npos || end == std::string::npos ? "" : text.substr(data + 5, end - data - 5);
}

// Adds `offset` to every "#n" outside strings; returns the largest number seen.
unsigned long long renumber(const std::string& data, unsigned long long offset, std::string& out) {
  unsigned long long maxId = 0;
  bool inString = false;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    // A doubled quote inside a string toggles twice, so the string state stays correct.
    if (c == '\'') inString = !inString;
    if (inString || c != '#' || i + 1 >= data.size() || !isdigit(static_cast<unsigned char>(data[i + 1]))) {
      out += c;
      continue;
    }
    size_t j = i + 1;
    unsigned long long n = 0;
    while (j < data.size() && isdigit(static_cast<unsigned char>(data[j]))) n = n * 10 + unsigned(data[j++] - '0');
    maxId = std::max(maxId, n);
    out += '#';
    // With offset 500, "#12" becomes "#512".
    out += std::to_string(n + offset);
    i = j - 1;
  }
  return maxId;
}
}  // namespace

size_t makeBigStepFile(const std::string& path, const std::vector<std::string>& sources, size_t targetBytes) {
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= targetBytes)
    return size_t(std::filesystem::file_size(path));
  std::vector<std::string> data;
  for (const std::string& s : sources) {
    std::string d = dataSection(readAll(s));
    // Sources that have no data section are dropped; if none remain, the function fails with 0.
    if (!d.empty()) data.push_back(std::move(d));
  }
  if (data.empty()) return 0;
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  const char* header =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('benchmark'),'2;1');\n"
      "FILE_NAME('big','2026-01-01T00:00:00',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;";
  std::fputs(header, f);
  // The header stops after "DATA;", and each chunk brings the line break that followed "DATA;" in
  // its source.
  size_t written = std::char_traits<char>::length(header);
  unsigned long long offset = 0;
  std::string chunk;
  // The last chunk can overshoot the target by up to one section; a target no larger than the
  // header writes no chunk.
  for (size_t k = 0; written < targetBytes; ++k) {
    chunk.clear();
    unsigned long long maxId = renumber(data[k % data.size()], offset, chunk);
    // If a source's largest number is #300, the first copy uses #1 to #300 and the second #301 to
    // #600.
    offset += maxId;
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    written += chunk.size();
  }
  std::fputs("ENDSEC;\nEND-ISO-10303-21;\n", f);
  std::fclose(f);
  // The rename happens only after the file is closed, so the final path never holds a part-written
  // file.
  std::filesystem::rename(tmp, path);
  return size_t(std::filesystem::file_size(path));
}

size_t makePointsFile(const std::string& path, size_t targetBytes) {
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= targetBytes)
    return size_t(std::filesystem::file_size(path));
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  const char* header =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('points and polylines'),'2;1');\n"
      "FILE_NAME('points','2026-01-01T00:00:00',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n";
  std::fputs(header, f);
  size_t written = std::char_traits<char>::length(header);
  constexpr int kPointsPerLine = 8;
  unsigned long long id = 0;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // Coordinates in millimetres with the digits a modeller writes.
  auto coordinate = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The value lies in [-1000, 1000) with six decimals.
    return double(int64_t(state >> 24) % 2000000000) / 1e6 - 1000.0;
  };
  char line[256];
  while (written < targetBytes) {
    unsigned long long first = id + 1;
    for (int k = 0; k < kPointsPerLine; ++k) {
      int n = std::snprintf(line, sizeof line, "#%llu=CARTESIAN_POINT('',(%.6f,%.6f,%.6f));\n", ++id, coordinate(),
                            coordinate(), coordinate());
      std::fwrite(line, 1, size_t(n), f);
      written += size_t(n);
    }
    std::string polyline = "#" + std::to_string(++id) + "=POLYLINE('',(";
    // For first = 1 this writes #9=POLYLINE('',(#1,...,#8)), and the next group starts at #10.
    for (int k = 0; k < kPointsPerLine; ++k) polyline += (k ? ",#" : "#") + std::to_string(first + k);
    polyline += "));\n";
    std::fwrite(polyline.data(), 1, polyline.size(), f);
    written += polyline.size();
  }
  std::fputs("ENDSEC;\nEND-ISO-10303-21;\n", f);
  std::fclose(f);
  std::filesystem::rename(tmp, path);
  return size_t(std::filesystem::file_size(path));
}

const std::string& brepBenchFile(const std::string& sharedDir, int megabytes) {
  // A build that fails leaves the cached path empty, so the next call tries again.
  static std::map<int, std::string> paths;
  std::string& path = paths[megabytes];
  if (path.empty()) {
    const std::string dir = sharedDir + "/corpus/";
    const std::vector<std::string> sources = {
        dir + "kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
        dir + "nist/nist_ctc_02_asme1_ap242-e2.stp",
    };
    const std::string out =
        (std::filesystem::temp_directory_path() / ("pellam_brep_bench_" + std::to_string(megabytes) + ".stp")).string();
    // The shift converts megabytes to bytes: 64 gives 67108864.
    if (makeBigStepFile(out, sources, static_cast<size_t>(megabytes) << 20)) path = out;
  }
  return path;
}
