// The process-wide model: bodies, assemblies, instances, properties, notes, groups, attributes,
// tolerances, units and identification.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "dravon/basic_types.h"

// ---- Memory handed out by the kernel --------------------------------------------------------
// Lists and texts handed out are malloc'd; release them with dv_free (the pointer is cleared).
int dv_free_memory(void* block);
template <class T>
int dv_free(T** pointer) {
  if (pointer == nullptr) return dv_ErrArgument;
  dv_free_memory(const_cast<void*>(static_cast<const void*>(*pointer)));
  *pointer = nullptr;
  return dv_OK;
}
template <class T>
int dv_free_face(T** pointer) {
  return dv_free(pointer);
}
template <class T>
int dv_free_edge(T** pointer) {
  return dv_free(pointer);
}
template <class T>
int dv_free_vertex(T** pointer) {
  return dv_free(pointer);
}
int dv_calloc_memory(long count, int element_size, void** block);
// Zeroed kernel-owned array of count elements of element_size bytes (1..64); release with dv_free.
template <class T>
int dv_calloc(long count, int element_size, T** block) {
  void* raw = nullptr;
  int rc = dv_calloc_memory(count, element_size, &raw);
  *block = static_cast<T*>(raw);
  return rc;
}

// ---- Model ----------------------------------------------------------------------------------
dv_Handle dv_GetModel();
int dv_clrall();  // empties the model; every handle given out before becomes invalid
int dv_GetElementType(dv_Handle element, int* kind);
int dv_GetElementBody(dv_Handle element, dv_Handle* body);
int dv_GetElementRelatedVolume(dv_Handle element, dv_Handle* volume);
int dv_getidx(dv_Handle element, int* id);  // id, or the number/index of a body, volume, assembly

// Tolerances by index: 0 point, 1 fixed 1e-12, 2 approximation, 3 angle (rad), 5 short curve,
// 6 merge, 7 short segment. Lengths in mm.
constexpr int dv_ToleranceCount = 8;
int dv_SetDefaultTolerance();
int dv_GetTol(dv_Tolerance* tolerances);
int dv_GetTolByIndex(int index, double* value);
int dv_SetModelTolerance(dv_Handle model, int index, double value);  // value finite, >= 0
int dv_GetModelTolerance(dv_Handle model, int index, double* value);
int dv_SetModelTolCoincOrg(dv_Handle model, double tolerance_mm);
int dv_GetModelTolCoincOrg(dv_Handle model, double* tolerance_mm);
// Point and merge tolerances grow to the originating model's coincidence tolerance when that is
// larger (capped at 1 mm); mode must be 0.
int dv_UpdateTolByOrgModel2(int mode);

// Units: millimetres per unit.
int dv_SetModelUnit(dv_Handle model, double mm_per_unit);
int dv_GetModelUnit(dv_Handle model, double* mm_per_unit);
int dv_SetModelOrgUnit(dv_Handle model, double mm_per_unit);
int dv_GetModelOrgUnit(dv_Handle model, double* mm_per_unit);

// Identification of the model and its origin.
int dv_SetModelOrgCadId(dv_Handle model, int id);
int dv_GetModelOrgCadId(dv_Handle model, int* id);
int dv_SetModelDstCadId(dv_Handle model, int id);
int dv_GetModelDstCadId(dv_Handle model, int* id);
int dv_GetModelExecutionType(dv_Handle model, int* type);
int dv_SetModelOrgFileVer(dv_Handle model, int version, int edition, int spare1, int spare2);
int dv_GetModelOrgFileVer(dv_Handle model, int* version, int* edition, int* spare1, int* spare2);
int dv_SetModelProductVer(dv_Handle model, int major, int minor, int release, int build);
int dv_GetModelProductVer(dv_Handle model, int* major, int* minor, int* release, int* build);
// Product id = originating id * 1000 + destination id (e.g. 198001).
long dv_GetProductIDFromSystemID(int originating_id, int destination_id);  // the id itself
int dv_ParseProductID(long product_id, long* originating_id, long* destination_id);
int dv_GetTargetSystem(long* destination_id);
// Native-file data of the model, a body or an assembly.
int dv_SetNativeFileName(dv_Handle element, const char* path);
int dv_GetNativeFileName(dv_Handle element, std::string* path);
int dv_SetNativeFileSize(dv_Handle element, long long size);
int dv_GetNativeFileSize(dv_Handle element, long long* size);
int dv_SetNativeFileLastWriteTime(dv_Handle element, long long time64);
int dv_GetNativeFileLastWriteTime(dv_Handle element, long long* time64);

// ---- Bodies ---------------------------------------------------------------------------------
// The new body becomes the current body, which the element makers without a body argument use.
int dv_addbdy(int number, int flag1, int flag2, dv_Handle* body);
int dv_GetCurrentBody(dv_Handle* body);
int dv_DeleteBody(dv_Handle* body);  // >= 0 deleted and cleared; dv_ErrNotEmpty when it has content
// *empty 1 when dv_DeleteBody would delete the body, 0 when it has content.
int dv_IsBodyEmpty(dv_Handle body, int* empty);
// *empty 1 when the body holds nothing, whatever instances place it.
int dv_IsBodyContentEmpty(dv_Handle body, int* empty);
int dv_GetModelFirstBody(dv_Handle model, dv_Handle* body);
int dv_GetBodyNext(dv_Handle body, dv_Handle* next);  // a ring: the last body gives the first
int dv_GetModelAllBody(dv_Handle model, int* count, dv_Handle** bodies);
int dv_SetBodyName(dv_Handle body, const char* utf8_name);
int dv_GetBodyName(dv_Handle body, std::string* utf8_name);
int dv_SetBodyType(dv_Handle body, int type);  // 1 solid, 0 wire
int dv_GetBodyType(dv_Handle body, int* type);
int dv_SetBodyOrgUnit(dv_Handle body, double mm_per_unit);
int dv_GetBodyOrgUnit(dv_Handle body, double* mm_per_unit);
int dv_SetBodyTolLen(dv_Handle body, double tolerance_mm);
int dv_GetBodyTolCoinc(dv_Handle body, double* tolerance_mm);  // dv_ErrNotFound when never set
int dv_SetBodyOrgCadId(dv_Handle body, int id);
int dv_GetBodyOrgCadId(dv_Handle body, int* id);
int dv_GetBodyMaxElementIndex(dv_Handle body, int kind, int* index);  // kind 9 volume, 8 shell
int dv_GetBodyInstances(dv_Handle body, int* count, dv_Handle** instances /* may be null */);
int dv_GetBodyEdgeNum(dv_Handle body, int* count);
int dv_GetBodyFaceNum(dv_Handle body, int* count);
int dv_GetBodyVolumeNum(dv_Handle body, int* count);
// Name part of the body's native file name (the file it was read from).
int dv_GetTargetFileName(dv_Handle body, std::string* file_name);

// ---- Assemblies and instances ---------------------------------------------------------------
int dv_CreateAssembly(int number, int flag1, int flag2, const char* utf8_name, dv_Handle* assembly);
int dv_AttachAssemblyToModel(dv_Handle assembly);
int dv_SetAssemblyName(dv_Handle assembly, const char* utf8_name);
int dv_GetAssemblyName(dv_Handle assembly, std::string* utf8_name);
int dv_SetAssemblyOrgUnit(dv_Handle assembly, double mm_per_unit);
int dv_GetAssemblyOrgUnit(dv_Handle assembly, double* mm_per_unit);
// placement: x axis, y axis, z axis, origin (12 doubles) in the parent's coordinates.
int dv_CreateAssemblyInstance(int number, dv_Handle element, const char* utf8_name, const double placement[12],
                              dv_Handle* instance);
int dv_AttachAssemblyInstance(dv_Handle parent, dv_Handle instance);
int dv_GetAssemblyInstance(dv_Handle assembly, int* count, dv_Handle** instances);
int dv_GetAssemblyChildInstance(dv_Handle assembly, int* count, dv_Handle** instances);
int dv_GetInstanceName(dv_Handle instance, std::string* utf8_name);
int dv_SetInstanceDispAttr(dv_Handle instance, int attribute, int value);  // attribute 1 visible
int dv_GetInstanceDispAttr(dv_Handle instance, int attribute, int* value);
int dv_GetInstanceMatrix44(dv_Handle instance, double matrix[16]);  // row-major, translation col 3
int dv_GetContent(dv_Handle instance, int* kind, dv_Handle* element);
int dv_GetInstanceData(dv_Handle instance, dv_Handle* element, int reserved, dv_Placement* placement);
// The colour of what the last instance of a path places, where it is reached through the whole
// path: instances from the outermost down, each placed in the assembly the one before places
// (1 to dv_MaxAssemblyDepth of them); rgb 0..1. A colour for a path that has one replaces it.
int dv_SetInstancePathColor(const dv_Handle* path, int length, const double rgb[3]);
struct dv_InstancePathColor {
  std::vector<dv_Handle> path;
  double rgb[3];
};
// The colours whose instances are all still in the model, in the order they were set.
int dv_GetInstancePathColors(std::vector<dv_InstancePathColor>* colours);
int dv_CollectTopAssembly(int* count, dv_Handle** assemblies);
int dv_CreateOneTopAssembly();
int dv_MakeAllAssemblyFlat(int level);
int dv_CopyMirrorInstance();

// ---- Names ----------------------------------------------------------------------------------
int dv_AvoidProhibitedNameOnWindows2(int mode);
int dv_AvoidSameNameObject(int mode);

// ---- Part properties, material, mass properties ---------------------------------------------
// element: body or assembly. Texts UTF-8.
int dv_SetPartNumberProperty(dv_Handle element, const char* text);
int dv_GetPartNumberProperty(dv_Handle element, std::string* text);
int dv_SetPartNameProperty(dv_Handle element, const char* text);
int dv_GetPartNameProperty(dv_Handle element, std::string* text);
int dv_SetPartVersionProperty(dv_Handle element, const char* text);
int dv_GetPartVersionProperty(dv_Handle element, std::string* text);
int dv_SetPartComment(dv_Handle element, const char* text);
int dv_GetPartComment(dv_Handle element, std::string* text);
// "MADE", "BOUGHT", "NOT_KNOWN" or empty (null): any other text is dv_ErrArgument.
int dv_SetPartSource(dv_Handle element, const char* text);
int dv_GetPartSource(dv_Handle element, std::string* text);
int dv_SetPartDefinition(dv_Handle element, const char* text);
int dv_GetPartDefinition(dv_Handle element, std::string* text);
int dv_SetDescription(dv_Handle element, const char* text);
int dv_GetDescription(dv_Handle element, char** text);  // release with dv_free
int dv_SetMaterialProperty(dv_Handle element, const char* text);
int dv_GetMaterialProperty(dv_Handle element, std::string* text);

int dv_SetBodyVolume(dv_Handle body, double volume_mm3);
int dv_GetBodyVolume(dv_Handle body, double* volume_mm3);
int dv_SetBodySurfaceArea(dv_Handle body, double area_mm2);
int dv_GetBodySurfaceArea(dv_Handle body, double* area_mm2);
int dv_SetBodyGravityPoint(dv_Handle body, const double point[3]);
int dv_GetBodyGravityPoint(dv_Handle body, int* is_set, double point[3]);
int dv_SetBodyDensity(dv_Handle body, double density);
int dv_GetBodyDensity(dv_Handle body, double* density);
int dv_SetAssemblyVolume(dv_Handle assembly, double volume_mm3);
int dv_GetAssemblyVolume(dv_Handle assembly, double* volume_mm3);
int dv_SetAssemblySurfaceArea(dv_Handle assembly, double area_mm2);
int dv_GetAssemblySurfaceArea(dv_Handle assembly, double* area_mm2);
int dv_SetAssemblyGravityPoint(dv_Handle assembly, const double point[3]);
int dv_GetAssemblyGravityPoint(dv_Handle assembly, int* is_set, double point[3]);
int dv_SetAssemblyDensity(dv_Handle assembly, double density);
int dv_GetAssemblyDensity(dv_Handle assembly, double* density);
int dv_SetVolumeVolume(dv_Handle volume, double volume_mm3);
int dv_GetVolumeVolume(dv_Handle volume, double* volume_mm3);
int dv_SetVolumeSurfaceArea(dv_Handle volume, double area_mm2);
int dv_GetVolumeSurfaceArea(dv_Handle volume, double* area_mm2);
int dv_GetVolumeSurfaceArea2(dv_Handle volume, int mode, double* area_mm2);  // mode 1
int dv_SetVolumeGravityPoint(dv_Handle volume, const double point[3]);
int dv_GetVolumeGravityPoint(dv_Handle volume, int* is_set, double point[3]);
int dv_SetVolumeDensity(dv_Handle volume, double density);
int dv_GetVolumeDensity(dv_Handle volume, double* density);

// ---- User attributes, notes, feature groups -------------------------------------------------
// type 0 text, 1 integer, 2 real, 3 bool (4, 5 and -1 are accepted and kept).
int dv_CreateModelUserAttribute2(dv_Handle element, int type, const char* name, const char* value,
                                 const char* kind_text, int reserved);
int dv_GetElementUserAttribute(dv_Handle element, int* count, dv_Handle** attributes);
// Texts released with dv_free; extra is the kind text.
int dv_GetUserAttributeData2(dv_Handle attribute, int* type, char** name, char** value, char** extra);

// owner: body or model; elements: the handles the note is attached to.
int dv_CreateNote2(int id, dv_Handle owner, int count, const dv_Handle* elements, dv_Handle* note);
int dv_CreateNote(int count, const dv_Handle* elements, dv_Handle* note);  // owner: their body
int dv_AddNoteProperty(dv_Handle note, const char* key, const char* utf8_value);
int dv_GetElementNote(dv_Handle element, int* count, dv_Handle** notes);
int dv_GetNoteProperty(dv_Handle note, const char* key, int* found, std::string* value);
int dv_CreateFeatureGroup(int id, dv_Handle body, int flag, int count, const dv_Handle* elements, const char* name,
                          dv_Handle* group);
int dv_GetBodyFeatureGroups(dv_Handle body, int* count, dv_Handle** groups);
int dv_GetFeatureGroupData(dv_Handle group, std::string* name, int* count, dv_Handle** elements);

// ---- Colours --------------------------------------------------------------------------------
// Colour id of a percent triple (each clamped to 0..100); the id's record has kind 1.
int ConvertRgbToId(int red_percent, int green_percent, int blue_percent);  // the id itself
int dv_ConvertGav2ColorIdToMaterialColorRgb(int colour_id, dv_ColorRecord* record);
int dv_GetElementDefaultColor(int element_kind, int* colour_id);  // negative: none
