#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRunner.h"

extern char** environ;

namespace testing_support {

// Clears every option variable of both programs for the life of the object and
// sets the given ones; the earlier environment comes back on destruction.
class OptionEnvironment {
 public:
  OptionEnvironment() : OptionEnvironment(std::initializer_list<std::pair<std::string, std::string>>{}) {}
  OptionEnvironment(std::initializer_list<std::pair<std::string, std::string>> set) {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (name.rfind("KOR_", 0) == 0 || name == "KODBG") names.push_back(name);
    }
    for (const std::string& name : names) Remember(name), ::unsetenv(name.c_str());
    for (const auto& [name, value] : set) Set(name, value);
  }
  ~OptionEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  OptionEnvironment(const OptionEnvironment&) = delete;
  OptionEnvironment& operator=(const OptionEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Remember(const std::string& name) {
    if (saved_.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// argv for ParseCommandLine from plain strings.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> texts) : texts_(std::move(texts)) {
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// A flag under its configuration key and environment variable; names as users
// type them, so a typo here or in the program fails a row.
template <class Options>
struct FlagRow {
  const char* key;
  const char* variable;
  bool Options::*field;
  bool default_value;
};

// Only the row `flipped` may differ from its default.
template <class Options, std::size_t N>
void ExpectOnlyFlipped(const Options& options, const FlagRow<Options> (&rows)[N], const FlagRow<Options>& flipped) {
  for (const FlagRow<Options>& row : rows)
    EXPECT_EQ(options.*row.field, &row == &flipped ? !row.default_value : row.default_value) << row.key;
}

enum class Source { kConfig, kEnvironment };

// One value from one source and what a field holds after reading it.
template <class Options>
struct NumberCase {
  Source source;
  const char* name;
  const char* value;
  std::function<double(const Options&)> field;
  double expected;
};

template <class Options>
void PrintTo(const NumberCase<Options>& c, std::ostream* out) {
  *out << c.name << "=" << c.value;
}

// `options` after reading the case's value alone: a configuration file with
// only that key in `section`, or an environment with only that variable.
template <class Options>
Options ReadCase(const NumberCase<Options>& c, const std::string& section, Options options,
                 void (*read_config_file)(const std::string&, Options&), void (*read_environment)(Options&)) {
  OptionEnvironment environment;
  if (c.source == Source::kConfig) {
    ScratchFolder folder;
    folder.Write("options.ini", "[" + section + "]\n" + c.name + " = " + c.value + "\n");
    read_config_file((folder / "options.ini").string(), options);
  } else {
    environment.Set(c.name, c.value);
    read_environment(options);
  }
  return options;
}

}  // namespace testing_support
