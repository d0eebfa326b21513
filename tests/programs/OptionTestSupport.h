#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace testing_support
