#include "writer/ExternalFileNames.h"

#include <cctype>
#include <cstring>

#include "core/TextEncoding.h"

namespace {

// Longest stem in bytes: 255 less room for a unique number and an extension.
constexpr std::size_t kLongestStem = 200;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsRefused(unsigned char c) { return c < 0x20 || c == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr; }

bool IsDeviceName(const std::string& stem) {
  static const char* const kDevices[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                         "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                         "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  // Windows takes "con.x" and "con " for the device as well.
  std::string base = Lower(stem.substr(0, stem.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : kDevices)
    if (base == device) return true;
  return false;
}

}  // namespace

std::string ExternalFileStem(const std::string& product_name, bool ascii) {
  std::string stem = product_name;
  if (ascii) {
    stem = STEPUtil::LocalToStepText(STEPUtil::Utf8ToLocal(product_name.c_str()));
    for (char& c : stem)
      if (c == '\\') c = '_';
  }
  const std::size_t first = stem.find_first_not_of(' ');
  stem = first == std::string::npos ? std::string() : stem.substr(first);
  if (stem.empty()) return "unnamed_";

  for (char& c : stem)
    if (IsRefused(static_cast<unsigned char>(c))) c = '_';
  if (stem.find_first_not_of('.') == std::string::npos) stem.assign(stem.size(), '_');
  if (IsDeviceName(stem)) stem.insert(0, "_");
  // A file name holds at most 255 bytes: room is left for a number that
  // makes the stem unique and for the extension. The cut never splits a
  // UTF-8 sequence.
  if (stem.size() > kLongestStem) {
    std::size_t cut = kLongestStem;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem;
}

std::string UniqueFileStem(const std::string& stem, std::map<std::string, int>& registry) {
  std::string candidate = stem;
  for (;;) {
    auto [entry, added] = registry.emplace(Lower(candidate), 1);
    if (added) return candidate;
    // A stem that ends in a digit keeps its own number apart from the one
    // added: part_8100 and part_8100_1, never part_81001.
    const bool digit_last = !candidate.empty() && std::isdigit(static_cast<unsigned char>(candidate.back())) != 0;
    candidate = candidate + (digit_last ? "_" : "") + std::to_string(entry->second);
    ++entry->second;
  }
}
