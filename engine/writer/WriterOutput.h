#pragma once

#include <string>

// Where a writer's files go: the folder and extension of the output, which its
// per-body files share, and the text pass's last copy.
struct WriterOutput {
  std::string Directory;         // ends in a separator once Write has run
  std::string Extension;         // without the dot
  std::string LastPostPassCopy;  // the copy of the last text pass, for the messages
  int LastPostPassError = 0;     // the system's reason its failure gave (errno; 0: none known)
};
