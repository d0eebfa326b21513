#pragma once

#include <set>

#include "core/OptionText.h"

// Option record of the STEP-to-GAV direction, filled by STEP2gav and read by
// the facade and the reader. Fields keep the order of their configuration keys.
struct ko_QnStepToGavOpt {
  OptionText SchemaFilesPath = {};
  OptionText XmlLogFileName = {};
  OptionText TextLogFileName = {};
  OptionText ShareProgressInfoName = {};
  long DebugLevel = 0;
  long ProductId = 198001;
  std::set<long> EntityID;
  long DefaultLayerNumber = -1;
  bool ConvertLayer = true;
  bool ConvertVisibility = true;
  bool ConvertLineType = true;
  bool ConvertLineWidth = true;
  bool Read1byteEncodedCharacter = false;
};
