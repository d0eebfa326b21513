// Basic types shared by every Dravon call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opaque handle of a model element (model, body, assembly, instance, volume, shell, face use,
// face, loop, edge use, edge, vertex, point, curve, surface, trimmed surface, axis, note,
// feature group, user attribute). Compared by address; never freed by the caller. A handle stays
// valid (its address is not reused) until dv_clrall, also after its element was deleted; calls on
// a deleted element fail.
struct dv_Element;
using dv_Handle = dv_Element*;

// Point tolerance, the fixed 1e-12 and the approximation tolerance (indices 0..2).
struct dv_Tolerance {
  double t0 = 0.0;
  double t1 = 0.0;
  double t2 = 0.0;
};

// Colour part of a display record. HasRgb 0 means "no colour"; components are 0..1.
struct dv_ColorBlock {
  int HasRgb = 0;
  double Red = 0.0;
  double Green = 0.0;
  double Blue = 0.0;
};

// Colour-table record. Kinds 1, 3 and 4 carry RGB (0..1); 0 means unknown id.
struct dv_ColorRecord {
  int kind = 0;
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

// An instance placement as rotation rows and translation.
struct dv_Placement {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double t[3] = {0, 0, 0};
};

enum __tag_dv_process_type__ { dv_StepToGav = 0, dv_GavToStep = 1 };

// Element kinds reported by dv_GetElementType.
enum dv_ElementKind : int {
  dv_KindVertex = 0,   // vertex and its point
  dv_KindEdge = 2,     // edge and curve
  dv_KindLoop = 3,     // loop and edge use
  dv_KindSurface = 4,  // surface
  dv_KindTSur = 5,     // trimmed surface and axis system
  dv_KindFace = 6,     // face and face use
  dv_KindShell = 8,
  dv_KindVolume = 9,
  dv_KindBody = 10,
  dv_KindAssembly = 16,
  dv_KindInstance = 17,
  dv_KindNote = 20,
  dv_KindFeatureGroup = 21,
  dv_KindUserAttribute = 22,
  dv_KindCamera = 26,
  dv_KindModel = 30,
};

// Result codes. 0 is success; every failure is non-zero.
enum dv_Result : int {
  dv_OK = 0,
  dv_ErrArgument = 1,      // null or wrong-kind handle, value out of range
  dv_ErrNotFound = 2,      // lookup found nothing
  dv_ErrState = 3,         // call out of order (e.g. write without an open file)
  dv_ErrIo = 4,            // file could not be opened, read or written
  dv_ErrFormat = 5,        // damaged or unsupported GAV file
  dv_ErrNotEmpty = -1,     // dv_DeleteBody on a body with content
  dv_ErrEnvironment = 101  // dv_inienv failure
};
