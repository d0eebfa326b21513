/*
 * Turns read and translation counts into console status lines and the kernel's main and sub
 * meters. Report and ReportPosition compute a percentage and hand it to Show, which drops repeats
 * and backward steps through LastProgressPercent and prints 100 once through ProgressCompleted.
 * CountTranslatedEntity batches calls so that only every 100th reports. Reading fills the main
 * meter from 5 to 50 and translation from 50 to 75 unless MainMeterOverride is set.
 */
#include <cstdio>

#include "core/Messages.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr int kCountsPerReport = 100;
constexpr int kPositionStep = 10;  // percent of the text between lines

// Each meter is activated only around its own set call.
void SetMeters(int main_value, int sub_value) {
  dv_ActivateProcessMeterMain(1);
  dv_SetProcessMeterMain(main_value);
  dv_ActivateProcessMeterMain(0);
  dv_ActivateProcessMeterSub(1);
  dv_SetProcessMeterSub(sub_value);
  dv_ActivateProcessMeterSub(0);
}

}  // namespace

// Bypasses Show's bookkeeping: the percent is printed unscaled and put on both meters.
void ReportTranslateProgress(STEP2VOD*, int percent) {
  char text[64];
  std::snprintf(text, sizeof text, "STATUS : Translated %3d%c of STEP file", percent, '%');
  ShowProgress(text);
  if (percent == 100) EndProgressLine();
  SetMeters(percent, percent);
}

// A given design means reading, which is ignored once positions are told. Within 100 entities of
// the total (reading), or 1 (translation), counts as done, as does a zero total. With a total of
// 10000, reading 9950 shows 100, while translating 2500 gives 25.
int ReadProgress::Report(RoseDesign* design, unsigned long count) {
  if (design != nullptr && PositionsTold) return 0;
  const std::int64_t total = TotalEntityCount;
  const std::int64_t margin = design != nullptr ? 100 : 1;
  const std::int64_t done = static_cast<std::int64_t>(count);

  int percent = 100;
  if (total - done < margin) {
    LastProgressPercent = -1;
  } else {
    // total > done >= 0 here, so the division is safe and 64 bits do not overflow.
    const std::uint64_t computed = static_cast<std::uint64_t>(done) * 100u / static_cast<std::uint64_t>(total);
    if (computed > 100) {
      LastProgressPercent = -1;
    } else {
      percent = static_cast<int>(computed);
    }
  }

  return Show(design != nullptr, percent);
}

// With the last shown percent at 20 and the text at 47%, this shows 30 and 40. After a reset (-1)
// it starts at 0.
void ReadProgress::ReportPosition(std::uint64_t done, std::uint64_t total) {
  PositionsTold = true;
  // done * 100 in 64 bits: a text of more than 2^57 bytes is no concern.
  const int percent = total == 0 || done >= total ? 100 : static_cast<int>(done * 100 / total);
  if (percent == 100 && ProgressCompleted) return;
  // Positions come as pieces of the text are parsed, on as many threads as
  // the machine has: every tenth passed is shown, in order, so that the
  // lines are the same from run to run.
  const int from = LastProgressPercent < 0 ? 0 : (LastProgressPercent / kPositionStep + 1) * kPositionStep;
  for (int step = from; step <= percent; step += kPositionStep) Show(true, step);
}

// A second 100 only resets; a lower percent clears ProgressCompleted so a later read can finish
// again. Reaching 100 sets LastProgressPercent back to -1 so the next run starts afresh.
int ReadProgress::Show(bool reading, int percent) {
  if (percent == 100 && ProgressCompleted) {
    LastProgressPercent = -1;
    return 0;
  }
  if (percent < 100) ProgressCompleted = false;
  if (LastProgressPercent >= percent) return 0;
  LastProgressPercent = percent;
  if (percent == 100) {
    LastProgressPercent = -1;
    ProgressCompleted = true;
  }

  int main_value = 0;
  int sub_value = 0;
  char text[64];
  if (reading) {
    std::snprintf(text, sizeof text, "STATUS : Read %3d%c of STEP file      ", percent, '%');
    ShowProgress(text);
    main_value = MainMeterOverride >= 0 ? MainMeterOverride : percent * 9 / 20 + 5;
    if (ProgressCompleted) EndProgressLine();
    sub_value = percent;
  } else {
    // Translation is printed at three quarters, so 100 shows as 75 and 25 as 18.
    const int shown = percent * 3 / 4;
    std::snprintf(text, sizeof text, "STATUS : Translated %3d%c of STEP file", shown, '%');
    ShowProgress(text);
    main_value = MainMeterOverride >= 0 ? MainMeterOverride * 3 / 4 : percent / 4 + 50;
    sub_value = shown;
  }
  SetMeters(main_value, sub_value);
  return 0;
}

std::int64_t ReadProgress::SumExpectedEntityCounts() const {
  std::int64_t sum = 0;
  for (std::int64_t count : ExpectedEntityCounts) sum += count;
  return sum;
}

std::int64_t ReadProgress::SumTranslatedEntityCounts() const {
  std::int64_t sum = 0;
  for (std::int64_t count : TranslatedEntityCounts) sum += count;
  return sum;
}

// Between reports this returns the running call count; at each 100th call it returns Report's 0
// and restarts the count. A negative sum is reported as 0.
long ReadProgress::CountTranslatedEntity() {
  if (++TranslatedCallCount < kCountsPerReport) return TranslatedCallCount;
  const std::int64_t translated = SumTranslatedEntityCounts();
  const long result = Report(nullptr, translated < 0 ? 0 : static_cast<unsigned long>(translated));
  TranslatedCallCount = 0;
  return result;
}

// True when grouping or any of the listed annotation, weld, locator or symbol conversions is on.
bool STEP2VOD::IsEntityMapNeeded() const {
  const ko_QnStepToGavOpt& o = *Options;
  return o.ConvertGroup || o.XConvertNote || o.XConvertGDT || o.XConvertDimension || o.XConvertSurfFinish ||
         o.XConvertSpotWeld || o.XConvertLineWeld || o.XConvertLocator || o.XConvertSymbol;
}
