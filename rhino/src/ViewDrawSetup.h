#pragma once
// The per-view set-up before the clouds of a view are drawn, and the small
// drawing helpers of the conduit and the draw callback.

#include <cstdint>
#include <string>
#include <vector>

#include "DrawUnits.h"
#include "rhino_sdk/rhinoSdk.h"

class Nubra4RhinoDraw;

// Cosine of 89 degrees: below it a view looks along a section plane.
inline constexpr double kCos89Degrees = 0.017452406437283376;

class Nubra4RhinoData;

// What a document read left for the view: its display settings, its saved
// state, and the sections once every view owning one has had its turn. False
// when a section cannot be made.
bool ApplyPendingToView(Nubra4RhinoData& data, Nubra4RhinoDraw& drawer, CRhinoView& view);
// Every view of the document takes what was left for it, so that what the
// document holds shows, and is saved again, before any view is drawn.
void ApplyPendingToViews(const CRhinoDoc& doc);
void PrepareViewForDraw(CRhinoViewport& viewport);
// Pushes the projection and the modelview matrix of a view; the caller pops
// both, modelview first. False (nothing pushed) without a getter.
bool PushViewMatrices(Nubra4RhinoDraw* drawer, int view_id);
void PopViewMatrices();
CRhinoViewport& GetPipelineViewport(CRhinoDisplayPipeline& pipeline);
std::wstring FormatGroupedNumber(std::uint64_t count);
void DrawDebugOverlay(CRhinoView* view, const std::vector<std::wstring>& lines);
// The values at the two ends of the colour bar the renderer drew in the view,
// left of it, in the colour bar's text colour; nothing when it drew none.
void DrawColourBarLabels(CRhinoView* view, Nubra4RhinoDraw& drawer, int view_id);
