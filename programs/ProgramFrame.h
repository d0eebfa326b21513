#pragma once

#include <cstdio>

// Shared by STEP2gav and gav2STEP.
namespace frame {

enum ExitCode : int {
  kSuccess = 0,
  kReadFailed = 30,
  kWriteFailed = 40,
  kFileCheckFailed = 99,
  kEnvironmentFailed = 101,
  kNoInputName = 110,
  kInputNameTooLong = 120,
  kInputNotFound = 130,
  kNoOutputName = 210,
  kOutputNameTooLong = 220,
  kSchemaPathTooLong = 320,
  kException = 999,
};

void PrintUsage(std::FILE* out, const char* program, const char* direction);

}  // namespace frame
