#pragma once

#include <cstdint>

class RoseDesign;
struct PreScanRecord;

// Categories of ExpectedEntityCounts and TranslatedEntityCounts.
enum EntityCountCategory : int {
  kProductCount = 0,
  kFaceCount = 1,
  kEdgeCurveCount = 2,
  kOrientedEdgeCount = 3,
  kVertexCount = 4,
  kEntityCountCategories = 5,
};

// Progress of one read, shown on the console and the kernel's meters: the
// toolkit reading the file, then the loaders translating it. A referenced
// file read in the middle saves and restores all but the meter override.
struct ReadProgress {
  // Counts are 64-bit: a file of hundreds of MB may hold more instances than
  // percentages computed in 32 bits allow.
  std::int64_t TotalEntityCount = 0;  // denominator of the progress percentages
  std::int64_t ExpectedEntityCounts[kEntityCountCategories] = {};
  std::int64_t TranslatedEntityCounts[kEntityCountCategories] = {};
  int TranslatedCallCount = 0;
  int LastProgressPercent = -1;
  bool ProgressCompleted = false;
  int MainMeterOverride = 2;  // 0 or more: shown on the main meter instead of the computed value
  // The toolkit tells how far it has read the text of this read: its counts
  // of instances then show nothing (a read in pieces gives them only at its end).
  bool PositionsTold = false;

  // Prints the pre-scan's tally and sets the totals from it; null does nothing.
  void ReportEntityStatistics(const PreScanRecord* record);
  // Read progress (design given) and translation progress (design null). Always 0.
  int Report(RoseDesign* design, unsigned long count);
  // Read progress as the toolkit parses the text: bytes done of total.
  void ReportPosition(std::uint64_t done, std::uint64_t total);
  // Counts one converted entity; every 100th call reports translation progress.
  long CountTranslatedEntity();
  std::int64_t SumExpectedEntityCounts() const;
  std::int64_t SumTranslatedEntityCounts() const;

 private:
  // Shows a percentage of the read (reading) or of the translation.
  int Show(bool reading, int percent);
};
