// Second layer: polygon representations, polygon volumes, polygon sets and polygon faces.
//
// A polygon set holds vertices, polygons (an outer loop, then holes) and groups of polygons.
// Indices are 1-based (g3_Index); an index 0 or past the end is refused with dv_ErrArgument and
// nothing is read or changed. Loops of a polygon are numbered 1 (outer), 2, ... and the vertex
// uses of a loop 1, 2, ...; counts handed out are int.
#pragma once

#include "dravon/g3_model.h"

constexpr int g3_PolygonSetKindDefault = 2;

int g3_CreatePolygonRepVolume(dv_Handle polygon_rep, dv_Handle* volume);
// kind 2; the volume must not have a set yet.
int g3_InitializePolygonVolumeByDefaultPolygonSet(dv_Handle volume, int kind, dv_Handle* set);
int g3_GetPolygonRepAllVolume(dv_Handle polygon_rep, int* count, dv_Handle** volumes);
int g3_GetPolygonVolumePolygonSet(dv_Handle volume, dv_Handle* set);  // dv_ErrNotFound without one
int g3_GetPolygonVolumeAllFace(dv_Handle volume, int* count, dv_Handle** faces);

int g3_CreateDefaultPolygonSet(int kind, dv_Handle* set);  // kind 2; a set of its own (annotations)
dv_Handle g3_CastDefaultPolygonSetToPolygonSet(dv_Handle set);

// Coordinates finite. A non-zero result adds nothing.
int g3_AddDefaultPolygonSetVertex(dv_Handle set, const double xyz[3], g3_Index* vertex);
// count >= 1 vertex indices; reserved must be null. The new polygon's index goes to the slot
// (may be null).
int g3_AddDefaultPolygonSetPolygon(dv_Handle set, int count, const g3_Index* vertices, const void* reserved,
                                   g3_Index* polygon);
// A hole in the polygon added last; its loop index goes to the slot (may be null).
int g3_AddDefaultPolygonSetInnerLoopToLastPolygon(dv_Handle set, int count, const g3_Index* vertices,
                                                  const void* reserved, g3_Index* loop);
int g3_AddDefaultPolygonSetPolygonGroup(dv_Handle set, int count, const g3_Index* polygons, g3_Index* group);

// A face of the volume for a group of the volume's set.
int g3_CreatePolygonVolumeFace(dv_Handle volume, g3_Index group, dv_Handle* face);
int g3_SetPolygonFaceLayer(dv_Handle face, int layer);                    // < 0: none
int g3_SetPolygonFaceDisplay(dv_Handle face, int visible);                // 0 hidden, 1 shown
int g3_SetPolygonFaceColor(dv_Handle face, const dv_ColorBlock* colour);  // HasRgb 0 removes it
int g3_GetPolygonFaceLayer(dv_Handle face, int* layer);                   // dv_ErrNotFound without a layer
int g3_GetPolygonFaceDisplay(dv_Handle face, int* visible);
// 0 with a record of kind 1 (RGB) when the face has a colour; dv_ErrNotFound otherwise.
int g3_GetPolygonFaceColor(dv_Handle face, dv_ColorRecord* record);
int g3_GetPolygonFacePolygonGroupIndex(dv_Handle face, g3_Index* group);

int g3_GetPolygonSetAllVertexIndex(dv_Handle set, int* count, g3_Index** vertices);
int g3_GetPolygonSetAllPolygonIndex(dv_Handle set, int* count, g3_Index** polygons);
int g3_GetPolygonSetAllPolygonIndexInPolygonGroup(dv_Handle set, g3_Index group, int* count, g3_Index** polygons);
int g3_GetPolygonSetAllLoopIndexInPolygon(dv_Handle set, g3_Index polygon, int* count, g3_Index** loops);
int g3_GetPolygonSetAllTVertexIndexInLoop(dv_Handle set, g3_Index polygon, g3_Index loop, int* count,
                                          g3_Index** vertex_uses);
int g3_GetPolygonSetTVertexVertexIndex(dv_Handle set, g3_Index polygon, g3_Index loop, g3_Index vertex_use,
                                       g3_Index* vertex);
int g3_GetPolygonSetVertexCoord(dv_Handle set, g3_Index vertex, double xyz[3]);  // mm
