#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One entity type name met by the pre-scan, spelt as first met, and how
// many instances (or partial entities of complex instances) name it.
struct PreScanTypeEntry {
  std::int64_t count = 0;
  std::string name;
};

// What the pre-scan found in one STEP file.
struct PreScanRecord {
  std::string path;        // file to scan (UTF-8)
  std::int64_t total = 0;  // simple plus complex instances
  std::int64_t simple = 0;
  std::int64_t complex = 0;
  std::int64_t types = 0;               // entries in the type table after the scan
  std::vector<PreScanTypeEntry> table;  // in the order of first appearance
  // Instances (the header counting as one, numbered 0) whose strings hold
  // bytes outside the 7-bit alphabet of the exchange structure, and the first.
  std::int64_t raw_byte_instances = 0;
  std::uint64_t first_raw_byte_instance = 0;
  // The system's reason (errno) the file could not be opened or mapped; 0 when it was.
  int system_error = 0;
  // Upper-cased name -> index into table, so that a file with many distinct
  // names does not make tallying quadratic.
  std::unordered_map<std::string, std::size_t> index;
};

// Results of PreScanStepFile.
enum PreScanResult : int {
  kPreScanDone = 0,
  kPreScanCannotOpen = 3,
  kPreScanReadError = 4,  // the file opened but could not be read
};

// Counts the entity instances of an ISO 10303-21 text without building any:
// simple instances by their entity name, complex ones by each partial entity
// name (typed values inside them included). Names are tallied ignoring case.
// Text in strings and comments never counts. A file with no instance in this
// form (an XML file, an empty file) scans with zero totals.
// Linear in the file size; the file is mapped, not copied. Of a ZIP archive
// the text of its first entry is scanned, unpacked piece by piece as it is.
int PreScanStepFile(PreScanRecord* record);

// Frees the type table.
void FreePreScanTable(PreScanRecord* record);

// Whether the file (a local path) is a gzip stream, as a ".stpZ" or ".stp.gz"
// is: only ZIP archives are unpacked, so it is told apart from damaged text.
bool IsGzipFile(const std::string& path);

// Names, in a warning, the files of a ZIP archive (a local path) that are not
// read beside the one that is; shown_name is the archive as the user knows it.
void ReportZipEntriesNotRead(const std::string& path, const std::string& shown_name);
