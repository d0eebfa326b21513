/*
 * Gives gav2STEP the same option entry points in minimal form. Defaults value-initialise the
 * struct, and no switch letter is claimed. The configuration file, product profile, environment
 * and adjustments leave the options untouched. `ParseCommandLine` wires only the fields the frame
 * sets itself into a `frame::Direction` and lets `frame::ScanCommandLine` run.
 */
#include "GavToStepOptions.h"

#include "ProgramFrame.h"

// Only the fields the frame and the facade's constructor need exist so far;
// the direction's own switches, keys, profile and variables extend these functions.

void SetDefaultOptions(ko_QnGavToStepOpt& options) { options = ko_QnGavToStepOpt{}; }

// Returning false for every letter leaves each switch that is not the frame's to be handled as
// unknown.
bool ScanOwnSwitch(char, const char*, ko_QnGavToStepOpt&) { return false; }

void ReadConfigFile(const std::string&, ko_QnGavToStepOpt&) {}

void ApplyProductProfile(ko_QnGavToStepOpt&) {}

void ReadEnvironment(ko_QnGavToStepOpt&) {}

void AdjustOptions(ko_QnGavToStepOpt&, const std::string&) {}

// Passes no usage text, no log and no `ExportP28Xml` pointer, unlike the fuller
// `ParseCommandLine`.
int ParseCommandLine(int argc, char** argv, std::string& input, std::string& output, ko_QnGavToStepOpt& options) {
  frame::Direction direction;
  direction.gav_to_step = true;
  direction.SchemaFilesPath = &options.SchemaFilesPath;
  direction.XmlLogFileName = &options.XmlLogFileName;
  direction.TextLogFileName = &options.TextLogFileName;
  direction.ShareProgressInfoName = &options.ShareProgressInfoName;
  direction.DebugLevel = &options.DebugLevel;
  direction.ProductId = &options.ProductId;
  direction.set_defaults = [&] { SetDefaultOptions(options); };
  direction.own_switch = [&](char letter, const char* value) { return ScanOwnSwitch(letter, value, options); };
  direction.read_config_file = [&](const std::string& path) { ReadConfigFile(path, options); };
  direction.apply_product_profile = [&] { ApplyProductProfile(options); };
  direction.read_environment = [&] { ReadEnvironment(options); };
  direction.adjust_options = [&](const std::string& path) { AdjustOptions(options, path); };
  return frame::ScanCommandLine(argc, argv, input, output, direction);
}
