#pragma once

#include <filesystem>
#include <string>

// A fresh folder of its own for one test's files, removed with everything in
// it at the end. Its name carries the running test's name and a random part,
// so suites running at once never share a file.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the folder.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file of the folder (bytes as given) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // A whole file's bytes (a relative name is taken in the folder); empty when
  // it cannot be read.
  std::string Read(const std::filesystem::path& file) const;

 private:
  std::filesystem::path path_;
};

// The process's working folder changed for a scope, as programs that write
// beside themselves expect; the previous one comes back at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};
