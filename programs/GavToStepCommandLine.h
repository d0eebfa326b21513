#pragma once

#include <string>

#include "ProgramFrame.h"
#include "core/GavToStepOptions.h"

// How gav2STEP fills ko_QnGavToStepOpt: defaults, its own switches,
// configuration file, product profile, environment and fixed adjustments.

void SetDefaultOptions(ko_QnGavToStepOpt& options);
// A switch letter of gav2STEP only; false when the letter is none of its.
bool ScanOwnSwitch(char letter, const char* value, ko_QnGavToStepOpt& options);
// Section "GAV2STEP"; nothing for an empty path.
void ReadConfigFile(const std::string& config_path, ko_QnGavToStepOpt& options);
// "CadmeisterOption": the curve and surface kinds that system cannot take back.
void ReadCadmeisterOption(const std::string& config_path, ko_QnGavToStepOpt& options);
void ApplyProductProfile(ko_QnGavToStepOpt& options);
void ReadEnvironment(ko_QnGavToStepOpt& options);
void AdjustOptions(ko_QnGavToStepOpt& options, const std::string& output);

// True when both texts exist and are equal ignoring case.
bool IsEqualNoCase(const char* a, const char* b);

// The scan code (see frame::ScanCommandLine); config_file, when given, gets
// the configuration file read ("": none).
int ParseCommandLine(int argc, char** argv, std::string& input, std::string& output, ko_QnGavToStepOpt& options,
                     frame::ScanLog& log, std::string* config_file = nullptr);
