#pragma once

#include "core/DisplayAttributes.h"
#include "core/KernelCalls.h"
#include "nimbrel/geometry_types.h"
#include "step_toolkit/step_toolkit.h"

#include <string>
#include <vector>

// Small helpers the B-rep loaders share.

// The colour part of a display record as the kernel takes it.
dv_ColorBlock ColourBlockOf(const DisplayAttributes& record);

// The STEP name as an "ID" note on the element, which the writer takes back
// as the item's name; none for a null, empty or single-blank name.
void AttachNameNote(const char* step_name, dv_Handle element);

// The record becomes a copy of the slot, keeping its layer number and layer
// name; it stays invisible when it was, else takes the slot's visibility.
void TakeSlotKeepingLayer(const DisplayAttributes& slot, DisplayAttributes* record);

// Geometry of a representation whose length unit differs from its body's is
// scaled into the body's unit before the kernel takes it. A scale of 1 leaves
// the point alone and gives no copy (null).
void ScaleGeometryPoint(double point[3], double scale);
NbcHandle ScaledCurveCopy(NbcHandle curve, double scale);
NbfHandle ScaledSurfaceCopy(NbfHandle surface, double scale);

// Whether every loop of a face, each run with the face on its left, bounds a
// hole in a surface with no boundary of its own (a sphere, a torus, a
// surface of revolution closed at both poles): the face is then the surface
// less those holes, with no outer loop.
bool LoopsAreHolesInBoundlessSurface(dv_Handle face);

// Whether the surface of a face has no boundary of its own (closed in both
// directions, or closed in one and collapsing to a point at both ends of the
// other): a face on it without loops is the whole surface.
bool FaceSurfaceIsBoundless(dv_Handle face);

// What an attribute of an item holds, for a message: "unset", "*", "an
// empty list", "#52 (plane)", "a number", ...
std::string DescribeAttribute(const RoseObject* item, const char* attribute);
std::string DescribeValue(const RoseValue& value);

// Whether a list attribute of an item holds entries, `list` being what its
// accessor gave. When it does not (unset, "*", not a list, or empty when
// `empty_named`), a warning names the item, the attribute and what is lost:
// "closed_shell #126 has no faces (cfs_faces is an empty list): it is not read".
bool ListHoldsEntries(const RoseObject* item, const RoseAggregate* list, const char* attribute, const char* entries,
                      bool empty_named = true);

// Names, in a warning, an item none of whose parts could be read:
// "manifold_solid_brep #127 has no face that could be read: it is not read".
void ReportNothingReadOf(const RoseObject* item, const char* parts);

// Whether a list attribute of an item is there and empty: "()", not unset.
bool ListIsEmpty(const RoseObject* item, const char* attribute);

// Names, in a warning, an entry of an item's list that is not of the kind
// the list takes: "advanced_face #53 lists #52 (plane) among its bounds: the entry is not read".
void ReportWrongListEntry(const RoseObject* item, const char* entries, const RoseValue& entry);

// The faces of a set, each once: a face listed again is the same face, and
// reading it again would cost time and file size with every repeat. Each face
// listed more than once is named in a warning (with the set, when given).
std::vector<stp_face*> DistinctFaces(const SetOfstp_face* faces, const RoseObject* set);
