#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/KernelCalls.h"

struct ReadProgress;

// The STEP files of one read: the main file, where it lies, and the files it
// references, read by recursion within the same run.
struct ReferencedFiles {
  std::list<std::string> OpenStepFiles;  // STEP files being read (UTF-8)
  std::string CurrentStepFilePath;       // absolute path of the file being read (UTF-8)
  std::string BaseDirectory;             // folder of the input (UTF-8) when it has a drive or root
  // Absolute paths of the files being read, outermost first: an external file
  // already on this chain is a reference cycle and is not read again.
  std::vector<std::string> FilesBeingRead;
  // Referenced files are read by recursion: at most this many levels below the
  // main file; a deeper chain fails the read.
  static constexpr std::size_t kMaxReferencedFileDepth = 100;
  // The first file met beyond that depth, as referenced; empty when none.
  std::string TooDeepFile;
  // The body or assembly read from each referenced file, by its path.
  std::map<std::string, dv_Handle> LoadedDocuments;
  std::uint64_t ExternalReferenceCount = 0;  // references to STEP files in the first design that has any
  std::uint64_t ExternalFileSequence = 0;    // external files read while references are counted
  // Numbers the temporary copies of referenced files, so that a file read inside
  // another one never takes the name of the outer file's copy.
  int TemporaryCopyNumber = 0;
  // Folder of the temporary copies, ending in a separator: beside the run's
  // output, which the file check found taking new files (the working folder
  // may be read-only or full). Empty: the working folder.
  std::string TemporaryFolder;

  // Counts the references to STEP files in the current design; when there
  // are any, the main meter follows the files read instead of the entities.
  void CountExternalReferences(ReadProgress* progress);
};

// The extensions of the file names a reference is followed to, as a message
// lists them: ".stp, .step, ... or .p28".
std::string FollowedExtensionsText();
