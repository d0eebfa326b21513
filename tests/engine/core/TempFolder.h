/*
 * Makes a uniquely named folder under the system temporary directory for one test, and removes it
 * with all its contents when the object goes. Files in it are named through Path, written whole by
 * Write and read back whole by the static Read.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// ScopedCharacterType, shared with the code-page library's own tests.
#include "ScopedLocale.h"

// A fresh folder for one test's files, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellam-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer and creates the folder under that name.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // Removal errors are ignored, so a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    // Binary mode writes the bytes unchanged; the stream closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};
