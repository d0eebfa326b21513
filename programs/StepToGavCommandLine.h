#pragma once

#include <string>

#include "ProgramFrame.h"
#include "core/StepToGavOptions.h"

// How STEP2gav fills ko_QnStepToGavOpt: defaults, its own switches,
// configuration file, environment and fixed adjustments.

void SetDefaultOptions(ko_QnStepToGavOpt& options);
// A switch letter of STEP2gav only; false when the letter is none of its.
bool ScanOwnSwitch(char letter, const char* value, ko_QnStepToGavOpt& options);
void ReadConfigFile(const std::string& config_path, ko_QnStepToGavOpt& options);
void ReadEnvironment(ko_QnStepToGavOpt& options);
void AdjustOptions(ko_QnStepToGavOpt& options, const std::string& input);
void ShowSettings(const std::string& input, const std::string& output, const ko_QnStepToGavOpt& options);

// The scan code (see frame::ScanCommandLine).
int ParseCommandLine(int argc, char** argv, std::string& input, std::string& output, ko_QnStepToGavOpt& options,
                     frame::ScanLog& log);
