/*
 * Answers questions about the instances that refer to a STEP instance, and compares texts.
 * GetUsedin looks up a type and attribute in the object's schema and has the design fill a list.
 * FindUserOfType, FindUserOfTypeByAttribute and CollectUsersOfType walk the design's back-pointer
 * cursor, skipping deleted users and keeping those whose isa matches. GetPropertyRepresentation is
 * built on GetUsedin. HasIdentity gates every query, so an object outside a design yields false,
 * null or 0 and never dereferences a missing design.
 */
#include "core/STEPUtilQueries.h"

#include <cstring>

#include "step_toolkit/step_toolkit.h"
#include "win32/Strings.h"

namespace STEPUtil {
namespace {

// Instances made in memory have no users as far as these queries go.
bool HasIdentity(const RoseObject* object) {
  // design() must be present because every query dereferences it right after this check.
  return object != nullptr && object->entityId() != 0 && object->design() != nullptr;
}

// A null `through` walks references made through any attribute, as FindUserOfType uses it. The
// result is the first live match in cursor order.
RoseObject* FirstUser(RoseObject* object, const std::string& type_name, const RoseAttribute* through) {
  RoseBackPointerCursor users = object->design()->users(object, through);
  for (RoseObject* user; (user = users.next()) != nullptr;)
    if (!user->isDeleted() && user->isa(type_name)) return user;
  return nullptr;
}

}  // namespace

bool GetUsedin(RoseObject* object, const char* type_name, const char* attribute_name, RoseAggregate* list) {
  if (!HasIdentity(object) || type_name == nullptr || attribute_name == nullptr || list == nullptr) return false;
  const RoseSchema* schema = object->design()->schema();
  const RoseEntityType* type = schema ? schema->findType(type_name) : nullptr;
  if (type == nullptr) return false;
  const RoseAttribute* attribute = type->findAttribute(attribute_name);
  if (attribute == nullptr) return false;
  // usedin appends to whatever the list already holds, and true follows even when it added
  // nothing.
  object->design()->usedin(type, attribute, object, *list);
  return true;
}

stp_representation* GetPropertyRepresentation(RoseObject* definition) {
  RosePtrList users;
  if (!GetUsedin(definition, "property_definition_representation", "definition", &users)) return nullptr;
  // Entries that are not property_definition_representation, or have no used representation, are
  // skipped, so a later joint can still supply the result.
  for (std::size_t i = 0; i < users.size(); ++i) {
    const auto* joint = rose_cast<stp_property_definition_representation>(users.get(i));
    if (joint != nullptr && joint->used_representation() != nullptr) return joint->used_representation();
  }
  return nullptr;
}

RoseObject* FindUserOfType(RoseObject* object, const std::string& type_name) {
  if (!HasIdentity(object)) return nullptr;
  return FirstUser(object, type_name, nullptr);
}

RoseObject* FindUserOfTypeByAttribute(RoseObject* object, const std::string& type_name,
                                      const std::string& attribute_name) {
  if (!HasIdentity(object)) return nullptr;
  const RoseDesign* current = rose_context().currentDesign();
  const RoseSchema* schema = current ? current->schema() : nullptr;
  const RoseEntityType* type = schema ? schema->findType(type_name) : nullptr;
  const RoseAttribute* attribute = type ? type->findAttribute(attribute_name) : nullptr;
  // An unknown type or attribute, or no live user through it, falls through to the walk over all
  // attributes. Either way, every path still gets a result when any user of the type exists.
  if (attribute != nullptr) {
    if (RoseObject* user = FirstUser(object, type_name, attribute)) return user;
  }
  return FindUserOfType(object, type_name);
}

std::size_t CollectUsersOfType(RoseObject* object, const std::string& type_name, std::vector<RoseObject*>* users) {
  if (!HasIdentity(object) || users == nullptr) return 0;
  // No attribute is given, so users through every attribute are walked.
  RoseBackPointerCursor cursor = object->design()->users(object);
  for (RoseObject* user; (user = cursor.next()) != nullptr;)
    if (!user->isDeleted() && user->isa(type_name)) users->push_back(user);
  // The count includes entries already in the vector: 2 present and 3 found returns 5.
  return users->size();
}

// A null text makes both IsEqual and IsNotEqual false, so one is not the negation of the other.
bool IsEqual(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }
bool IsNotEqual(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) != 0; }
bool IsEqualNoCase(const char* a, const char* b) { return a != nullptr && b != nullptr && win32::_stricmp(a, b) == 0; }
bool IsNotEqualNoCase(const char* a, const char* b) {
  return a != nullptr && b != nullptr && win32::_stricmp(a, b) != 0;
}
bool IsEqualN(const char* a, const char* b, std::size_t count) {
  return a != nullptr && b != nullptr && std::strncmp(a, b, count) == 0;
}
// Only the first `count` characters are compared, so a count of 0 gives true for any two non-null
// texts.
bool IsEqualNNoCase(const char* a, const char* b, std::size_t count) {
  return a != nullptr && b != nullptr && win32::_strnicmp(a, b, count) == 0;
}

}  // namespace STEPUtil
