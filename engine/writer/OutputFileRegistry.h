#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/KernelCalls.h"

// The file and product names a write has handed out, so that its per-body
// files and products never share one.
struct OutputFileRegistry {
  std::map<std::string, int> FileStems;  // lower-case stem -> next number to append
  // Files of the run a per-body file never takes the name of: the input and the logs.
  std::vector<std::string> KeptFiles;
  std::map<dv_Handle, std::string> ExternalFiles;  // body -> its file's name
  std::map<std::string, dv_Handle> UniqueNames;    // product names, when they must be unique
};
