#pragma once

#include <string>

// An output path taken apart. "\" and "/" both separate folders (the
// platform's path rule), so the name is what follows the last of either. A
// colon is part of the name: there are no drives, and the file check tests
// "C:model.stp" in the current folder.
struct OutputPathParts {
  std::string directory;  // up to and including the separator; empty without one
  std::string stem;       // the name up to its last dot
  std::string extension;  // after the last dot of the name
  bool has_extension = false;
};

OutputPathParts SplitOutputPath(const std::string& path);

// "p28" and "xml" for Part 28, else "stp", "step" and "ste"; any case.
bool IsAcceptedExtension(const std::string& extension, bool part28);

// The file the writer saves for an output name: the name itself when its
// extension is one the format takes, else the whole name with "stp" (Part 21)
// or "xml" (Part 28) added. The file check and the logs name this file.
struct StepOutputName {
  std::string directory;  // as in OutputPathParts
  std::string stem;       // what comes before the extension, a refused extension included
  std::string extension;  // without its dot
  bool extension_added = false;
  std::string Path() const { return directory + stem + "." + extension; }
};

StepOutputName NameStepOutput(const std::string& path, bool part28);
