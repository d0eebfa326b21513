#pragma once

#include <cstddef>
#include <string>
#include <vector>

class RoseAggregate;
class RoseObject;
class stp_representation;

// Questions asked of a STEP data set over and over: the users of an instance
// by type and attribute, and text comparisons. A null object, an instance made
// in memory (instance number 0) or a null text never matches and never fails.
// The user walks see only what the design's back-pointer index holds.
namespace STEPUtil {

// Appends the instances of `type_name` whose `attribute_name` refers to the
// object. False when the object, the type or the attribute is unknown (the
// list is then untouched); true otherwise, also when nothing was found.
bool GetUsedin(RoseObject* object, const char* type_name, const char* attribute_name, RoseAggregate* list);
// The used representation of the first property_definition_representation of a property definition.
stp_representation* GetPropertyRepresentation(RoseObject* definition);

// The first instance that refers to the object and is a `type_name` (subtypes count).
RoseObject* FindUserOfType(RoseObject* object, const std::string& type_name);

// As FindUserOfType, looking through `attribute_name` first; falls back to any
// attribute when the type or attribute is unknown or nothing refers through it.
RoseObject* FindUserOfTypeByAttribute(RoseObject* object, const std::string& type_name,
                                      const std::string& attribute_name);

// Appends every user of the type, in walking order, without clearing or
// removing duplicates; returns the size of the vector (0 for a null vector).
std::size_t CollectUsersOfType(RoseObject* object, const std::string& type_name, std::vector<RoseObject*>* users);

// True only when both texts are present and compare as named; the "not"
// forms are false with a null text too.
bool IsEqual(const char* a, const char* b);
bool IsNotEqual(const char* a, const char* b);
bool IsEqualNoCase(const char* a, const char* b);
bool IsNotEqualNoCase(const char* a, const char* b);
bool IsEqualN(const char* a, const char* b, std::size_t count);
bool IsEqualNNoCase(const char* a, const char* b, std::size_t count);

}  // namespace STEPUtil
