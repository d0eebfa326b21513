#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/KernelCalls.h"

// A file saved under its temporary name, put in place only once the whole
// run has succeeded: a run that fails leaves no new file and replaces none.
struct FileSavedAside {
  std::string Temporary;
  std::string Final;
  // Held open and locked while it waits, so that another run's sweep of
  // stale temporary files passes it over; null past a bound on open files.
  std::shared_ptr<std::FILE> Claim;
};

// The file and product names a write has handed out, so that its per-body
// files and products never share one.
struct OutputFileRegistry {
  std::map<std::string, int> FileStems;  // lower-case stem -> next number to append
  // Files of the run a per-body file never takes the name of: the input, the configuration file and the logs.
  std::vector<std::string> KeptFiles;
  std::map<dv_Handle, std::string> ExternalFiles;  // body -> its file's name
  std::map<std::string, dv_Handle> UniqueNames;    // product names, when they must be unique
  // In the external-reference mode: each body's file, then the assembly file, in that order.
  std::vector<FileSavedAside> SavedAside;
};
