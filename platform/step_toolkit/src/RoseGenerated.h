// Generic attribute access behind the generated accessors.
#pragma once
#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseObject.h"

namespace rose_gen {
// Uses the context's current design when design is null, and returns null when there is none.
RoseObject* create(const RoseEntityType* type, RoseDesign* design);
// Each getter reads attribute attr of the entity numbered entity; an unset value or one of another
// kind gives a null marker such as ROSE_NULL_INT, ROSE_NULL_REAL, null, Unset or -1 for an enum,
// or an empty aggregate.
long getInteger(const RoseObject* o, int entity, unsigned attr);
double getReal(const RoseObject* o, int entity, unsigned attr);
const char* getString(const RoseObject* o, int entity, unsigned attr);
RoseLogical getLogical(const RoseObject* o, int entity, unsigned attr);
int getEnum(const RoseObject* o, int entity, unsigned attr, int typeIndex);
RoseObject* getObject(const RoseObject* o, int entity, unsigned attr);
RoseAggregate* getAggregate(const RoseObject* o, int entity, unsigned attr);
RoseValue getValue(const RoseObject* o, int entity, unsigned attr);
// Setters write the same slot; setEnum with an item index out of range clears the attribute.
void setInteger(RoseObject* o, int entity, unsigned attr, long v);
void setReal(RoseObject* o, int entity, unsigned attr, double v);
void setString(RoseObject* o, int entity, unsigned attr, const char* v);
void setLogical(RoseObject* o, int entity, unsigned attr, RoseLogical v);
void setEnum(RoseObject* o, int entity, unsigned attr, int typeIndex, int item);
void setObject(RoseObject* o, int entity, unsigned attr, RoseObject* v);
void setAggregate(RoseObject* o, int entity, unsigned attr, RoseAggregate* v);
void setValue(RoseObject* o, int entity, unsigned attr, const RoseValue& v);
}  // namespace rose_gen
