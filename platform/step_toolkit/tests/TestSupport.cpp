/*
 * Deep equality for designs, used by the round-trip tests. compareDesigns walks both designs'
 * instances in order, checking type name and slot count, and hands each slot to sameValue.
 * sameValue compares type labels and then payload kinds, branches by kind, and recurses into
 * aggregates through sameAggregate with a depth counter. The first difference found becomes the
 * returned message, and an empty string means equal.
 */
#include "TestSupport.h"

#include <cstring>
#include <strings.h>

namespace step_test {

// Sizes are checked first. Elements are then compared in order one level deeper, and the first
// mismatch leaves its reason in why.
static bool sameAggregate(const RoseAggregate& a, const RoseAggregate& b, std::string& why, int depth) {
  if (a.size() != b.size()) {
    why = "aggregate sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameValue(a.getValue(i), b.getValue(i), why, depth + 1)) return false;
  return true;
}

bool sameValue(const RoseValue& x, const RoseValue& y, std::string& why, int depth) {
  // Bounds recursion: anything nested more than 70 levels deep counts as equal without being
  // looked at.
  if (depth > 70) return true;
  const char* tx = x.typeName();
  const char* ty = y.typeName();
  // Type labels match case-insensitively, so LENGTH_MEASURE equals length_measure. A label on one
  // side only is a difference.
  if ((tx == nullptr) != (ty == nullptr) || (tx && strcasecmp(tx, ty) != 0)) {
    why = std::string("typed ") + (tx ? tx : "-") + " vs " + (ty ? ty : "-");
    return false;
  }
  RoseValue a = x.payload(), b = y.payload();
  // A dangling reference reads as null and is written as unset.
  if (a.kind == RoseValueKind::Unresolved) a = RoseValue();
  if (b.kind == RoseValueKind::Unresolved) b = RoseValue();
  // The message carries the numeric kinds.
  if (a.kind != b.kind) {
    why = "kinds " + std::to_string(int(a.kind)) + " and " + std::to_string(int(b.kind));
    return false;
  }
  switch (a.kind) {
    case RoseValueKind::Integer:
    case RoseValueKind::Logical:
    case RoseValueKind::Unresolved:
      if (a.i != b.i) {
        why = "integers differ";
        return false;
      }
      return true;
    case RoseValueKind::Real:
      // A bitwise compare, so -0. differs from 0. and subnormals such as 5.E-324 must survive
      // exactly.
      if (std::memcmp(&a.r, &b.r, 8) != 0) {
        why = "reals " + std::to_string(a.r) + " " + std::to_string(b.r);
        return false;
      }
      return true;
    case RoseValueKind::String:
    case RoseValueKind::Binary:
    case RoseValueKind::Enum:
      // Compares with the stored length rather than stopping at a terminator, so text with
      // embedded NUL bytes still compares fully.
      if (std::string_view(a.s, a.aux) != std::string_view(b.s, b.aux)) {
        why = "texts '" + std::string(a.s, a.aux) + "' and '" + std::string(b.s, b.aux) + "'";
        return false;
      }
      return true;
    case RoseValueKind::Ref:
      // References match by position in each design, not by entity id.
      if (a.obj->instanceIndex() != b.obj->instanceIndex()) {
        why = "references differ";
        return false;
      }
      return true;
    case RoseValueKind::Aggregate: return sameAggregate(*a.agg, *b.agg, why, depth);
    // Any other kind, such as an unset value, is equal once the kinds agree.
    default: return true;
  }
}

std::string compareDesigns(const RoseDesign& a, const RoseDesign& b) {
  if (a.instanceCount() != b.instanceCount())
    return "instance counts " + std::to_string(a.instanceCount()) + " and " + std::to_string(b.instanceCount());
  for (size_t i = 0; i < a.instanceCount(); ++i) {
    const RoseObject* x = a.instances()[i];
    const RoseObject* y = b.instances()[i];
    // Prefix for every message, e.g. "#5 MEASURE_REPRESENTATION_ITEM".
    std::string where = "#" + std::to_string(x->entityId()) + " " + x->domain()->upperName();
    if (x->domain()->upperName() != y->domain()->upperName()) return where + ": type " + y->domain()->upperName();
    if (x->slotCount() != y->slotCount()) return where + ": attribute counts differ";
    for (unsigned s = 0; s < x->slotCount(); ++s) {
      std::string why;
      // Returns at the first differing slot, e.g. "#5 MEASURE_REPRESENTATION_ITEM attribute 0:
      // texts 'a' and 'b'".
      if (!sameValue(x->slot(s), y->slot(s), why)) return where + " attribute " + std::to_string(s) + ": " + why;
    }
  }
  return "";
}

}  // namespace step_test
