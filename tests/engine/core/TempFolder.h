#pragma once

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh folder for one test's files, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellam-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// Switches the C library's LC_CTYPE (the local code page) for one test.
class ScopedCharacterType {
 public:
  explicit ScopedCharacterType(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    active_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedCharacterType() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  ScopedCharacterType(const ScopedCharacterType&) = delete;
  ScopedCharacterType& operator=(const ScopedCharacterType&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};
