#pragma once
// The per-view set-up before the clouds of a view are drawn, and the small
// drawing helpers of the conduit and the draw callback.

#include <cstdint>
#include <string>
#include <vector>

#include "rhino_sdk/rhinoSdk.h"

class Nubra4RhinoDraw;

// Cosine of 89 degrees: below it a view looks along a section plane.
inline constexpr double kCos89Degrees = 0.017452406437283376;

// Document units per millimetre of a unit system, and its unit text.
double DrawScaleOf(ON::LengthUnitSystem units);
const wchar_t* UnitTextOf(ON::LengthUnitSystem units);
// Of the active document: 1 and "mm" without one.
double ActiveDrawScale();

void PrepareViewForDraw(CRhinoViewport& viewport);
// Pushes the projection and the modelview matrix of a view; the caller pops
// both, modelview first. False (nothing pushed) without a getter.
bool PushViewMatrices(Nubra4RhinoDraw* drawer, int view_id);
void PopViewMatrices();
// Sections read from a document wait for every view that owns one; a view
// that closes, or a document that goes, takes its waiting sections along.
void ForgetPendingSectionsOfView(const CRhinoView* view);
void ClearPendingSectionScratch();
CRhinoViewport& GetPipelineViewport(CRhinoDisplayPipeline& pipeline);
std::wstring FormatGroupedNumber(std::uint64_t count);
void DrawDebugOverlay(CRhinoView* view, const std::vector<std::wstring>& lines);
// The values at the two ends of the colour bar the renderer drew in the view,
// left of it, in the colour bar's text colour; nothing when it drew none.
void DrawColourBarLabels(CRhinoView* view, Nubra4RhinoDraw& drawer, int view_id);
