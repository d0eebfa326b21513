/*
 * Fills ko_QnStepToGavOpt for STEP2gav by handing the shared frame a Direction: pointers to the
 * option fields the frame sets itself, and callbacks for defaults, own switches, configuration
 * file, environment, adjustments and settings display. ParseCommandLine builds that Direction and
 * returns frame::ScanCommandLine's code. ScanOwnSwitch declines every letter, and the other hooks
 * do nothing.
 */
#include "StepToGavOptions.h"

#include "ProgramFrame.h"

// Only the fields the frame and the facade's constructor need exist so far;
// the direction's own switches, keys and variables extend these functions.

void SetDefaultOptions(ko_QnStepToGavOpt& options) { options = ko_QnStepToGavOpt{}; }

// False for every letter, so STEP2gav claims no switch of its own.
bool ScanOwnSwitch(char, const char*, ko_QnStepToGavOpt&) { return false; }

void ReadConfigFile(const std::string&, ko_QnStepToGavOpt&) {}

void ReadEnvironment(ko_QnStepToGavOpt&) {}

void AdjustOptions(ko_QnStepToGavOpt&, const std::string&) {}

void ShowSettings(const std::string&, const std::string&, const ko_QnStepToGavOpt&) {}

int ParseCommandLine(int argc, char** argv, std::string& input, std::string& output, ko_QnStepToGavOpt& options) {
  frame::Direction direction;
  direction.gav_to_step = false;
  // The frame writes these common fields straight into options through the pointers.
  direction.SchemaFilesPath = &options.SchemaFilesPath;
  direction.XmlLogFileName = &options.XmlLogFileName;
  direction.TextLogFileName = &options.TextLogFileName;
  direction.ShareProgressInfoName = &options.ShareProgressInfoName;
  direction.DebugLevel = &options.DebugLevel;
  direction.ProductId = &options.ProductId;
  // Each hook captures options by reference; direction is local, so none outlives this call.
  direction.set_defaults = [&] { SetDefaultOptions(options); };
  direction.own_switch = [&](char letter, const char* value) { return ScanOwnSwitch(letter, value, options); };
  direction.read_config_file = [&](const std::string& path) { ReadConfigFile(path, options); };
  direction.read_environment = [&] { ReadEnvironment(options); };
  direction.adjust_options = [&](const std::string& path) { AdjustOptions(options, path); };
  direction.show_settings = [&](const std::string& in, const std::string& out) { ShowSettings(in, out, options); };
  return frame::ScanCommandLine(argc, argv, input, output, direction);
}
