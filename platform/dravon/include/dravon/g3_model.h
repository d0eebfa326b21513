// Second layer: the model, components, representations, occurrences, attributes, element
// references and cameras.
//
// Getters answer 0 and fill their outputs; lists are malloc'd and released with dv_free. The
// casts answer the same handle when it is of the asked kind, else null.
#pragma once

#include <cstdint>

#include "dravon/basic_types.h"

// Vertex, polygon, group, loop and loop-vertex indices of polygon sets: 1-based, 0 is never valid.
using g3_Index = std::uint64_t;

constexpr int g3_ComponentKindPart = 3;
constexpr int g3_AttrTypeCamera = 26;
constexpr int g3_AttrTypeAnnotation = 30001;

// The one second-layer model of the process; model must be dv_GetModel().
int g3_GetModel(dv_Handle model, dv_Handle* model3);

// ---- Components, representations, occurrence trees ---------------------------------------------
int g3_CreateComponent(dv_Handle model3, int kind, dv_Handle* component);  // kind 3
int g3_SetComponentName(dv_Handle component, const char* name);            // kept as given
int g3_CreatePolygonRep(dv_Handle component, dv_Handle* polygon_rep);
// An occurrence tree: the component through one of its representations.
int g3_CreateComponentOccTree(dv_Handle component, dv_Handle rep, dv_Handle* tree);
int g3_AttachModelOccTree(dv_Handle model3, dv_Handle tree);
// Every attached tree whose component stands for no body yet gets a first-layer body named after
// the component (placed nowhere); its representations become the body's. mode must be 0.
int g3_CnvOccTreeToV2AssemblyAll(int mode);

int g3_GetBodyAllCompRep(dv_Handle body, int* count, dv_Handle** reps);
dv_Handle g3_CastCompRepToPolygonRep(dv_Handle rep);
// The body's own representation (every live body has one; its owner component holds the body's
// cameras, its occurrence the body's annotations).
int g3_GetBodyGav3CompRep(dv_Handle body, dv_Handle* rep);
int g3_GetCompRepAllUsingOccurrence(dv_Handle rep, int* count, dv_Handle** occurrences);
int g3_GetCompRepOwnerComponent(dv_Handle rep, dv_Handle* component);
dv_Handle g3_CastComponentToElement(dv_Handle component);

// ---- Attributes ------------------------------------------------------------------------------------
// type 30001 annotations (of an occurrence), 26 cameras (of a component).
int g3_GetOccurrenceAllAttributeOfType(dv_Handle occurrence, int type, int* count, dv_Handle** attributes);
int g3_GetElementAllRelatedAttributeOfType(dv_Handle element, int type, int* count, dv_Handle** attributes);
// The first-layer annotation or camera of a second-layer attribute (both names do the same).
int g3_GetAttributeGav2Attribute(dv_Handle attribute, dv_Handle* gav2);
int g3_GetGav2Attribute(dv_Handle attribute, dv_Handle* gav2);
dv_Handle g3_GetAttributeGav3Attribute(dv_Handle gav2);  // null for elements without one
dv_Handle g3_CastAttributeToElement(dv_Handle attribute);
dv_Handle g3_CastElementToAttribute(dv_Handle element);

// ---- Element references ------------------------------------------------------------------------
// dv_SetCameraPmiVisibility keeps a second-layer element as an element reference whose alias
// resolves to it; dv_GetCameraVisibilitySpecifiedPmi hands out those references.
dv_Handle g3_CastElementToElementReference(dv_Handle element);
dv_Handle g3_GetElementReferenceAlias(dv_Handle reference);
int g3_ResolveElementAlias(dv_Handle alias, int* count, dv_Handle** elements);

// ---- Cameras -----------------------------------------------------------------------------------
// type 26; projection 0 parallel, 1 perspective; reserved 0; axes X, Y, Z (nine doubles, Z from
// the target to the eye). The new camera (dravon/camera.h) is a related attribute of the component.
int g3_CreateCamera(int type, dv_Handle component, int projection, int reserved, const double axes[9],
                    const double eye[3], dv_Handle* camera);
