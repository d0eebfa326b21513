#pragma once

#include "core/OptionText.h"

// Values of ko_QnGavToStepOpt::Protocol, the application protocol written.
enum StepProtocol : long { kAP203 = 1, kAP203Edition2 = 2, kAP214 = 3, kAP242 = 4 };

// Option record of the GAV-to-STEP direction, filled by gav2STEP and read by
// the facade, the writer and the converters; ReadGav writes FileVersion and
// ExternalReference back. Fields keep the order of their configuration keys;
// each is named like its key.
struct ko_QnGavToStepOpt {
  OptionText SchemaFilesPath = {};
  OptionText XmlLogFileName = {};
  OptionText TextLogFileName = {};
  OptionText ShareProgressInfoName = {};
  long DebugLevel = 0;
  long ProductId = 100981;
  long Protocol = kAP214;  // a StepProtocol
  long FileVersion = 0;    // 0, 1 or 2
  bool ExportP28Xml = false;
  long ExternalReference = 0;  // 0, 1, 2, -1 or -2
  bool ConvertToSolidModelAll = false;
  bool ConvertIsolatedFacesToAdvancedFace = true;
  bool XConvertSystemProperty = true;
  bool XConvertUserProperty = false;
  bool XConvertMaterial = false;
  bool ConvertDensity = false;
  bool ConvertMassProperty = false;
  bool ConvertPolygon = false;
  long ConvertLayer = 1;        // 0 none, 1 bodies, 2 also single faces
  long ConvertVisibility = 15;  // bits: 1 items, 2 assembly instances
  bool ConvertDatumPlane = true;
  bool ConvertDatumCoordinateSystem = true;
  bool ConvertDatumAxis = false;
  bool XConvertView = false;
  bool XConvertNote = false;
  bool XConvertGDT = false;
  bool XConvertDimension = false;
  bool XConvertSurfFinish = false;
  bool XConvertSpotWeld = false;
  bool XConvertLineWeld = false;
  bool XConvertLocator = false;
  bool XConvertSymbol = false;
  bool WriteUVDataToStepFile = false;
  bool UseVolumeNameAsFaceName = true;
  bool ConvertEmptyPart = true;
  bool AttachKey = false;
  bool ModifyStepHeader = true;
  bool RemoveStepEncodedStringLineFeed = true;
  bool UseAsciiFileName = true;
  bool UseOldAssemblyExpression = false;
  bool UseFileNameAsPartName = false;
  bool AllowMirrorInstance = false;
  // Bits: 1 line, 2 circle, 4 ellipse, 8 hyperbola, 16 parabola.
  long AnalyticCurveMask = 7;
  bool ForceUnspecifiedCurveForm = false;
  // Bits: 1 plane, 2 sphere, 4 cylinder, 8 cone, 16 torus, 32 degenerate torus,
  // 64 surface of revolution, 128 tabulated cylinder.
  long AnalyticSurfaceMask = 255;
  bool ForceUnspecifiedSurfaceForm = false;
  bool UseDraughtingFont = true;
  bool UseDefaultColorForColorlessIsoCurve = false;
  OptionText Authorization = {};
  OptionText User = {};
  OptionText Organization = {};
  long ConvertValidationProperty = 0;  // bits: 1 geometric, 2 assembly, 4 user attribute, 8 PMI
  bool AvoidErrorForFailedValidationProperty = false;
  long SwapMDADR = 0;
  long ViewWindowConversionRule = 0;
  bool AP214RepresentationItemFormat = false;
};
