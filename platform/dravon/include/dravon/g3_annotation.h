// Second layer: annotations (PMI), their reference planes and graphic data elements.
//
// g3_CreateAnnotation makes, in a body, an annotation (types 100-108 and 198, listed as
// attributes of type 30001 of the body's occurrence), a reference plane (1) or a graphic data
// element (12). Getters answer 0 and a found flag: 1 when the value was given, 0 when not (then
// the outputs are left alone). A handle of the wrong kind gives dv_ErrArgument.
#pragma once

#include "dravon/g3_model.h"

constexpr int g3_AnnTypeReferencePlane = 1;
constexpr int g3_AnnTypeGraphicData = 12;
constexpr int g3_AnnTypeNote = 100;
constexpr int g3_AnnTypeLineWeld = 108;
constexpr int g3_AnnTypeGraphicPmi = 198;

int g3_CreateAnnotation(int type, dv_Handle body, dv_Handle* annotation);
int g3_GetAnnType(dv_Handle annotation, int* type, int* found);
// Complete: an annotation (100-108, 198) with its reference plane; others are not written to STEP.
int g3_IsCompletedCompositeAnnotation(dv_Handle annotation, int* completed);

// ---- Annotations (100-108, 198) ---------------------------------------------------------------
int g3_SetAnnXYZ(dv_Handle annotation, double x, double y, double z);
int g3_SetAnnFeatureName(dv_Handle annotation, const char* utf8_name);
// The text is malloc'd (release with dv_free); length (may be null) gets its byte length.
int g3_GetAnnFeatureName(dv_Handle annotation, char** utf8_name, int* length, int* found);
int g3_SetAnnVisibleFlag(dv_Handle annotation, int visible);      // 0 or 1
int g3_SetGraphicDataPmiAnnType(dv_Handle annotation, int type);  // 100-108 or 198
int g3_GetGraphicDataPmiAnnType(dv_Handle annotation, int* type, int* found);
int g3_SetGdtType(dv_Handle annotation, int type);  // type-104 annotations
int g3_GetGdtType(dv_Handle annotation, int* type, int* reserved /* may be null */, int* found);
int g3_SetDimensionType(dv_Handle annotation, int type);  // type-105 annotations
int g3_GetDimensionType(dv_Handle annotation, int* type, int* found);

int g3_SetAnnRefPlane(dv_Handle annotation, dv_Handle plane);  // a type-1 element; replaces
int g3_GetAnnRefPlane(dv_Handle annotation, dv_Handle* plane, int* found);
// The three lists grow: each call appends the elements not listed yet, in order.
int g3_SetGraphicDataElem(dv_Handle annotation, const dv_Handle* elements, int count);  // type 12
int g3_GetGraphicDataElem(dv_Handle annotation, dv_Handle** elements, int* count, int* found);
// Related model elements: vertices, edges, faces, volumes, bodies, curves, surfaces, trimmed
// surfaces, axes, shells, loops, assemblies.
int g3_SetAnnRelElem(dv_Handle annotation, const dv_Handle* elements, int count);
int g3_GetAnnRelElem(dv_Handle annotation, dv_Handle** elements, int* count, int* found);
int g3_SetAnnStack(dv_Handle annotation, const dv_Handle* annotations, int count);  // not itself
int g3_GetAnnStack(dv_Handle annotation, dv_Handle** annotations, int* count, int* found);

// ---- Style: annotations and graphic data elements ----------------------------------------------
int g3_SetAnnColor(dv_Handle element, double red, double green, double blue, double alpha);  // 0..1
int g3_GetAnnColor(dv_Handle element, double* red, double* green, double* blue, double* alpha, int* found);
int g3_SetAnnLineType(dv_Handle element, int line_type);
int g3_GetAnnLineType(dv_Handle element, int* line_type, int* found);
int g3_SetAnnLineThicknessType(dv_Handle element, int thickness_class);  // 1..16
int g3_GetAnnLineThicknessType(dv_Handle element, int* thickness_class, int* found);
// The same values, for graphic data elements only.
int g3_GetAnnPolylineType(dv_Handle element, int* line_type, int* found);
int g3_GetAnnPolylineThicknessType(dv_Handle element, int* thickness_class, int* found);

// ---- Reference planes (type 1) ------------------------------------------------------------------
// Until set: origin (0, 0, 0), U (1, 0, 0), V (0, 1, 0). Values finite.
int g3_SetRefPlaneOrigin(dv_Handle plane, const double origin[3]);
int g3_SetRefPlaneU(dv_Handle plane, const double u[3]);
int g3_SetRefPlaneV(dv_Handle plane, const double v[3]);
int g3_GetRefPlaneOrigin(dv_Handle plane, double origin[3]);
int g3_GetRefPlaneU(dv_Handle plane, double u[3]);
int g3_GetRefPlaneV(dv_Handle plane, double v[3]);
// 4 x 4 row by row, mapping model (x, y, z, 1) to plane-local (u, v, w, 1), the inverse of
// origin + u U + v V + w (U x V). dv_ErrState when U and V are parallel or zero.
int g3_GetProjectionMatrixOntoRefPlane(dv_Handle plane, double matrix[16]);

// ---- Graphic data elements (type 12) ------------------------------------------------------------
// count values: 3 per point (3D) or 2 per point (2D), at least one point, all finite.
int g3_AddAnnRaw3DPolyline(dv_Handle element, const double* values, int count);
int g3_AddAnnRaw2DPolyline(dv_Handle element, const double* values, int count);
int g3_GetAnnRaw3DPolylineNumData(dv_Handle element, int* count, int* found);
int g3_GetAnnRaw2DPolylineNumData(dv_Handle element, int* count, int* found);
// Polyline i counts from 0; the values are malloc'd (release with dv_free).
int g3_GetAnnRaw3DPolyline(dv_Handle element, double** values, int* count, int i, int* found);
int g3_GetAnnRaw2DPolyline(dv_Handle element, double** values, int* count, int i, int* found);
int g3_SetAnnRawPolygonSet(dv_Handle element, dv_Handle set);  // replaces
int g3_GetAnnRawPolygonSet(dv_Handle element, dv_Handle* set, int* found);
