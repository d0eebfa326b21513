#pragma once

#include <set>

#include "core/OptionText.h"

// Option record of the STEP-to-GAV direction, filled by STEP2gav and read by
// the facade, the reader and the converters. Fields keep the order of their
// configuration keys; each is named like its key.
struct ko_QnStepToGavOpt {
  OptionText SchemaFilesPath = {};
  OptionText XmlLogFileName = {};
  OptionText TextLogFileName = {};
  OptionText ShareProgressInfoName = {};
  long DebugLevel = 0;
  long ProductId = 198001;
  long WriteOldFile = -1;     // above 0: that older GAV file version is written
  long WriteOldFileRev = -1;  // its revision, used when 0 or more
  bool AttachKey = false;
  bool XConvertSystemProperty = false;
  bool XConvertUserProperty = false;
  bool XConvertMaterial = true;
  bool ConvertDensity = true;
  bool ConvertMassProperty = true;
  long CalcMassProperty = 0;  // 2: geometric validation properties are read
  OptionText ConvertStepProductName = {};
  std::set<long> EntityID;  // ids above 0 only
  long ShortArcAsFull = 0;  // 0 never, 1 by originating system, 2 always
  bool FullHealing = false;
  bool SkipHealing = false;
  long CreateSeam = 1;       // 0 none, 1 by originating system, 2 all
  long CheckLoopType = 1;    // 0, 1 or 2
  long ConvertPolyLoop = 2;  // 0, 1, 2 or 3
  long DefaultLayerNumber = -1;
  bool ConvertLayer = true;
  bool ConvertGroup = false;
  bool ConvertVisibility = true;
  bool ConvertLineType = true;
  bool ConvertLineWidth = true;
  long ConvertDatumPlane = 1;  // 0 none, 1 unbounded, 2 bounded by the model box
  bool ConvertDatumCoordinateSystem = true;
  bool ConvertDatumAxis = true;
  bool XConvertView = false;
  bool XConvertNote = false;
  bool XConvertGDT = false;
  bool XConvertDimension = false;
  bool XConvertSurfFinish = false;
  bool XConvertSpotWeld = false;
  bool XConvertLineWeld = false;
  bool XConvertLocator = false;
  bool XConvertSymbol = false;
  bool UseAdvancedFaceName = false;
  bool UseStepFileUVData = false;
  bool SkipInvalidCompositeCurve = true;
  long DirectConvert2ByteCharacter = 0;  // 0 or 1
  bool ReadRenamedStepFile = false;
  bool Read1byteEncodedCharacter = false;
  double MaxAllowableFileTol = 0.01;  // mm; -1.0 after the adjustments means "none"
  double PointTolerance = 0.0;        // mm, like the other healing tolerances
  double ApproximationTolerance = 0.0;
  double AngleTolerance = 0.0;
  double ShortCurveTolerance = 0.0;
  double MergeTolerance = 0.0;
  double ShortSegmentTolerance = 0.0;
  double CreateSeamTolerance = -1.0;  // negative: the healing pass chooses
  // Bits: 1 plane, 2 sphere, 4 cylinder, 8 cone, 16 torus, 32 revolution, 64 tabulated cylinder.
  long NurbsPromotionSurfaceType = 127;
  long AnalyticCurveMask = 7;
  long MakeAssemblyFlat = 0;  // above 0: assemblies flattened to that level
  long SwapMDADR = 0;
  long ViewWindowConversionRule = 0;
  bool AvoidErrorForFailedValidationProperty = false;
};
