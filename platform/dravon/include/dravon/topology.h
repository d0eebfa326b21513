// Topology, geometry and display attributes of the elements inside a body.
//
// Element makers without a body argument put the new element into the current body (the last
// one made by dv_addbdy). Ids are scoped per body: the dv_ck*id lookups search the current body,
// so instance numbers of different files cannot collide. Lookups answer 0 and the element when
// found, dv_ErrNotFound and null otherwise.
#pragma once

#include "dravon/basic_types.h"
#include "nimbrel/geometry_types.h"

// ---- Ids --------------------------------------------------------------------------------------
int dv_ckvxid(int id, dv_Handle* vertex);
int dv_ckegid(int id, dv_Handle* edge);
int dv_ckfcid(int id, dv_Handle* face);
int dv_ckshid(int id, dv_Handle* shell);
int dv_mxvxid2(int* max_id);  // largest vertex id in the model (0 when none)
int dv_mxegid2(int* max_id);  // largest edge id in the model (0 when none)

// ---- Volumes and shells -----------------------------------------------------------------------
int dv_addvol3(dv_Handle body, int index, int layer, int visible, int reserved, const dv_ColorBlock* colour,
               double reserved2, double reserved3, const char* utf8_name, dv_Handle* volume);
int dv_addvol2(dv_Handle body, int index, int layer, int visible, int reserved, int reserved2, double reserved3,
               double reserved4, const char* utf8_name, dv_Handle* volume);
// volume_index: index of a volume of the current body; kind 1 closed, 0 open, -1 other.
int dv_addshl(int volume_index, int id, int kind, dv_Handle* shell);
int dv_GetBodyFirstVolume(dv_Handle body, dv_Handle* volume);
int dv_GetVolNextInBody(dv_Handle volume, dv_Handle* next);  // ring
int dv_GetAllVolume(dv_Handle body, int* count, dv_Handle** volumes);
int dv_GetVolName(dv_Handle volume, std::string* utf8_name);
int dv_GetVolFirstShell(dv_Handle volume, dv_Handle* shell);
int dv_GetShellNextInVolume(dv_Handle shell, dv_Handle* next);  // ring
int dv_GetVolAllShell(dv_Handle volume, int* count, dv_Handle** shells);
int dv_GetShellOpenClose(dv_Handle shell, int* closed);
int dv_IsClosedShell(dv_Handle shell, int* closed);
// Marks a shell open (closed 0) or closed (1): a shell that lost a face is no longer closed.
int dv_SetShellOpenClose(dv_Handle shell, int closed);
int dv_GetVolOpenClose(dv_Handle volume, int* closed);  // 1 when its first shell is closed
int dv_GetShellAllTFace(dv_Handle shell, int* count, dv_Handle** face_uses);

// ---- Faces, face uses, loops, edge uses -------------------------------------------------------
int dv_addfac3(dv_Handle shell, dv_Handle tsur, int id, int direction, int layer, int visible, int reserved,
               int line_type, const dv_ColorBlock* colour, dv_Handle* face);
int dv_CreateFullBoundaryFace(const dv_Tolerance* tolerances, dv_Handle tsur, dv_Handle* face);
int dv_addtfc(dv_Handle face, dv_Handle shell, int direction, dv_Handle* face_use);
int dv_delfac(int mode, dv_Handle face);
// Deletes a volume that holds no face, with its empty shells; dv_ErrState
// when a shell of it holds a face.
int dv_delvol(int mode, dv_Handle volume);
int dv_GetFaceTSur(dv_Handle face, dv_Handle* tsur);
int dv_GetFaceFirstTFace(dv_Handle face, dv_Handle* face_use);
int dv_GetTFaceDirection(dv_Handle face_use, int* direction);
int dv_GetTFaceFace(dv_Handle face_use, dv_Handle* face);
int dv_GetFaceAllLoop(dv_Handle face, int* count, dv_Handle** loops);
int dv_addlop2(dv_Handle face, int id, dv_Handle* loop);
int dv_SetLoopType(dv_Handle loop, int type);  // 0 outer, 1 inner, -1 undetermined
int dv_GetLoopType(dv_Handle loop, int* type);
int dv_GetLoopNextInFace(dv_Handle loop, dv_Handle* next);  // ring
int dv_dellop(int mode, dv_Handle loop);
// List kind 4 is a face's loop list.
int dv_RemoveFromList(dv_Handle element, int list_kind, int* position);
int dv_PushFront(dv_Handle element, dv_Handle owner, int list_kind);
// uv_kind 0: the kernel computes the uv curve (left empty when it cannot); 4: the given
// b-spline (order, count, knots[count + order], points[4 * count] as w*u, w*v, 0, w). Kind 4
// with no data is taken as kind 0.
int dv_adduv2(dv_Handle tsur, dv_Handle edge, int reserved, int sense, int reserved2, int uv_kind, int order, int count,
              const double* knots, const double* points, dv_Handle* edge_use);
int dv_atlpuv2(dv_Handle loop, dv_Handle edge_use);
int dv_GetLoopFirstUvc(dv_Handle loop, dv_Handle* edge_use);
int dv_GetUvcNextInLoop(dv_Handle edge_use, dv_Handle* next);  // ring
int dv_GetUvcDirectionFlag(dv_Handle edge_use, int* sense);
int dv_GetUvcEdge(dv_Handle edge_use, dv_Handle* edge);

// ---- Edges, vertices, points ------------------------------------------------------------------
int dv_addvtx(int id, int layer, int visible, int reserved, int reserved2, int colour_id, const double xyz[3],
              dv_Handle* vertex);
int dv_GetVertexGeometry(dv_Handle vertex, double xyz[3]);
int dv_GetVertexPoint(dv_Handle vertex, dv_Handle* point);
int dv_creedg(int id, dv_Handle curve, dv_Handle* edge);
int dv_AttachVertexToEdge(dv_Handle edge, dv_Handle start, dv_Handle end);
int dv_CreateVertexForEdge(const dv_Tolerance* tolerances, dv_Handle edge);
int dv_GetEdgeStartVertex(dv_Handle edge, dv_Handle* vertex);
int dv_GetEdgeEndVertex(dv_Handle edge, dv_Handle* vertex);
int dv_GetEdgeCurve(dv_Handle edge, dv_Handle* curve);
int dv_SetEdgeReferenceStatus(dv_Handle edge, int status);
int dv_GetEdgeReferenceStatus(dv_Handle edge, int* status);
int dv_ConvertLineToReferenceAxisInBody(dv_Handle body);

// ---- Surfaces, trimmed surfaces, axes ---------------------------------------------------------
int dv_cretsr(int id, dv_Handle surface, dv_Handle* tsur);
int dv_GetSurfTSur(dv_Handle surface, dv_Handle* tsur);  // the latest one
int dv_GetTSurSurface(dv_Handle tsur, dv_Handle* surface);
// Deletes a surface with its trimmed surfaces; dv_ErrState (nothing deleted) while a face uses one.
int dv_delsrf(int mode, dv_Handle surface);
int dv_stdsrf(const dv_Tolerance* tolerances, dv_Handle tsur);
int dv_SetTSurReferenceStatus(dv_Handle tsur, int status);  // 1 datum plane, 2 default plane
int dv_GetTSurReferenceStatus(dv_Handle tsur, int* status);
int dv_CreateAxis2(int id, dv_Handle body, int reserved, int layer, int visible, int reserved2, int line_type,
                   int colour_id, int line_width, const char* utf8_name, const double origin[3], const double x[3],
                   const double y[3], const double z[3], dv_Handle* axis);
int dv_GetAllAxisInBody(dv_Handle body, int* count, dv_Handle** axes);
int dv_GetAxisOrigin(dv_Handle axis, double origin[3]);
int dv_GetAxisVector(dv_Handle axis, int index, double vector[3]);  // 0 x, 1 y, 2 z
int dv_GetAxisName(dv_Handle axis, std::string* utf8_name);
int dv_GetAxisAttribute(dv_Handle axis, int attribute, int* value);  // 2 visible

// ---- Free (isolated) elements of a body -------------------------------------------------------
int dv_GetAllIsoFace(dv_Handle body, int* count, dv_Handle** faces);
int dv_GetAllIsoTSur(dv_Handle body, int* count, dv_Handle** tsurs);
int dv_GetAllIsoEdge(dv_Handle body, int* count, dv_Handle** edges);
int dv_GetAllIsoVertex(dv_Handle body, int* count, dv_Handle** vertices);

// ---- Curves and surfaces (NURBS shapes of Nimbrel) -------------------------------------------
// The kernel keeps its own copy of the shape handed over; the caller still owns and frees its
// shape. The Get...GeometryPtr calls hand out the kernel's shape: read it, never free it.
int dv_crecrv2(int layer, int visible, int reserved, const dv_ColorBlock* colour, int line_type, int line_width,
               int degenerate, NbcHandle nurbs, dv_Handle* curve);
// The same taking over the caller's shape instead of a copy (*nurbs is null
// after success; on failure the caller still owns it).
int dv_crecrv2Owned(int layer, int visible, int reserved, const dv_ColorBlock* colour, int line_type, int line_width,
                    int degenerate, NbcHandle* nurbs, dv_Handle* curve);
int dv_cresrf(int layer, int visible, int reserved, int colour_id, int line_type, NbfHandle nurbs, dv_Handle* surface);
int dv_GetCurveGeometryPtr(dv_Handle curve, NbcHandle* nurbs);
int dv_GetEdgeGeometryPtr(dv_Handle edge, NbcHandle* nurbs);
int dv_GetSurfGeometryPtr(dv_Handle surface, NbfHandle* nurbs);
// present 0 when the edge use has no uv curve (not given and not computable).
int dv_GetUvc2DCurveGeometryPtr(dv_Handle edge_use, int* present, NbcHandle* uv_curve);

// Point (and derivatives when not null) at t; side 0 from above at a knot, 1 from below.
int dv_gtptvc(const dv_Tolerance* tolerances, int side, double t, NbcHandle curve, double point[3],
              double* first_derivative, double* second_derivative);
// Nearest point of the curve to point over the whole curve (Nimbrel's projection).
int dv_cvprp0(const dv_Tolerance* tolerances, double approximation_tolerance, NbcHandle curve, const double point[3],
              double* t, double foot[3], double* distance);
// The local nearest point reached from start_t.
int dv_cvprp1(const dv_Tolerance* tolerances, double approximation_tolerance, NbcHandle curve, const double point[3],
              double start_t, double* t, double foot[3], double* distance);
// A 3D curve of a uv curve on a surface: exact on affine (planar 2 x 2) patches, otherwise
// fitted by Nimbrel within the tolerance (approximation tolerance <= 0: the model's tolerance 2).
// point_count: control points of the result; approximated: 0 exact, 1 fitted. The caller frees out.
// The result carries no analytic description of the uv curve's (that one is in the surface's
// parameters): its kind is undetermined until recognised from its own geometry.
int dv_CalculateCurveFromUV2(const dv_Tolerance* tolerances, double approximation_tolerance, int mode,
                             NbfHandle surface, NbcHandle uv_curve, NbcHandle* out, int* point_count,
                             int* approximated);

// ---- Layers, colours, display -----------------------------------------------------------------
// Layer < 0 means none. Display attribute 1 visible (1/0), 3 line type (points: marker), 4 width.
// Layer texts are handed out as malloc'd UTF-8 (dv_free); dv_ErrNotFound when there is none.
#define DV_DISPLAY_CALLS(Kind)                                                           \
  int dv_Set##Kind##Layer(dv_Handle element, int layer);                                 \
  int dv_Get##Kind##Layer(dv_Handle element, int* layer);                                \
  int dv_Set##Kind##LayerText(dv_Handle element, const char* utf8_text);                 \
  int dv_Get##Kind##LayerText(dv_Handle element, char** utf8_text);                      \
  int dv_Set##Kind##MaterialColor(dv_Handle element, const dv_ColorBlock* colour);       \
  int dv_Get##Kind##MaterialColorRgb(dv_Handle element, double rgb[3], int* has_colour); \
  int dv_Set##Kind##DispAttr(dv_Handle element, int attribute, int value);               \
  int dv_Get##Kind##DispAttr(dv_Handle element, int attribute, int* value);
DV_DISPLAY_CALLS(Curve)
DV_DISPLAY_CALLS(Surf)
DV_DISPLAY_CALLS(Face)
DV_DISPLAY_CALLS(Vol)
DV_DISPLAY_CALLS(Axis)
DV_DISPLAY_CALLS(Vertex)
DV_DISPLAY_CALLS(Edge)
DV_DISPLAY_CALLS(Point)
#undef DV_DISPLAY_CALLS
