#pragma once

#include "core/OptionText.h"

// Option record of the GAV-to-STEP direction, filled by gav2STEP and read by
// the facade and the writer; ReadGav writes FileVersion and ExternalReference
// back. Fields keep the order of their configuration keys.
struct ko_QnGavToStepOpt {
  OptionText SchemaFilesPath = {};
  OptionText XmlLogFileName = {};
  OptionText TextLogFileName = {};
  OptionText ShareProgressInfoName = {};
  long DebugLevel = 0;
  long ProductId = 100981;
  long Protocol = 3;
  long FileVersion = 0;
  bool ExportP28Xml = false;
  long ExternalReference = 0;
};
