/*
 * Gives each test a temporary folder of its own, named after the running test with a random part,
 * for writing and reading its files, and removes it with its contents on destruction.
 * WorkingFolder moves the process's current directory for a scope and moves it back when
 * destroyed.
 */
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Suite and test name with everything but letters, digits, '-' and '_' as '_'.
std::string TestName() {
  // Outside a running test current_test_info is null, and "pellam" names the folder instead.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "pellam";
  // For example "Suite/Param.Case/0" becomes "Suite_Param_Case_0".
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  // Long parameterised names would only lengthen every path of the test.
  if (name.size() > 80) name.resize(80);
  return name;
}

}  // namespace

TestFolder::TestFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / ("pellam-" + TestName() + "-XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern then holds the name of
  // the folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
  path_ = pattern;
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TestFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string file = Path(name);
  // The unnamed stream is flushed and closed at the end of this statement, so the file is complete
  // when its path is returned; a file that cannot be opened is left unwritten without any error.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string TestFolder::Read(const std::filesystem::path& file) const {
  // An absolute path replaces path_ in the join, so only a relative name is taken inside the
  // folder.
  std::ifstream in(path_ / file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The current folder is saved in the initializer, before the change.
WorkingFolder::WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::current_path(previous_, ignored);
}
