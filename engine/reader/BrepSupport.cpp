/*
 * Shared helpers for the B-rep loaders. They copy colour and layer data between display records,
 * and they attach a STEP name to a kernel element as a note. They make uniformly scaled copies of
 * NURBS curves and surfaces, and they build warning texts about list attributes and repeated
 * faces. The scaling copies read a curve or surface through its accessors, multiply only the first
 * three values of each control point and rebuild it from the same orders and knots. The message
 * builders all rest on DescribeValue, which turns an attribute value into a short phrase for
 * ShowMessage.
 */
#include "reader/BrepSupport.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Messages.h"
#include "core/TextEncoding.h"
#include "nimbrel/curve.h"
#include "nimbrel/surface.h"

dv_ColorBlock ColourBlockOf(const DisplayAttributes& record) {
  // Only the RGB flag and the three channels pass over; layer, visibility, line type and the rest
  // of the record stay behind.
  dv_ColorBlock block;
  block.HasRgb = record.HasRgb;
  block.Red = record.Red;
  block.Green = record.Green;
  block.Blue = record.Blue;
  return block;
}

void AttachNameNote(const char* step_name, dv_Handle element) {
  // A name of exactly one blank is skipped like an empty one, but a name of two blanks still gets
  // a note.
  if (step_name == nullptr || *step_name == '\0' || std::string(step_name) == " " || element == nullptr) return;
  dv_Handle note = nullptr;
  // The property is added only when note creation returned 0, so a failed note leaves the element
  // as it was.
  if (dv_CreateNote(1, &element, &note) == 0)
    dv_AddNoteProperty(note, "ID", STEPUtil::StepTextToUtf8(step_name).c_str());
}

void TakeSlotKeepingLayer(const DisplayAttributes& slot, DisplayAttributes* record) {
  // Layer, layer name and visibility are saved before the whole-record copy overwrites them.
  const int layer = record->Layer;
  const char* layer_name = record->LayerName;
  const int visible = record->Visible;
  *record = slot;
  record->Layer = layer;
  // The record keeps its own layer-name pointer, not the slot's.
  record->LayerName = layer_name;
  // Visibility acts as an AND: a hidden record (0) stays hidden, and a visible one takes the
  // slot's value.
  record->Visible = visible != 0 ? slot.Visible : 0;
}

void ScaleGeometryPoint(double point[3], double scale) {
  // Exact comparison: a scale of 0.9999999 still multiplies all three coordinates.
  if (scale == 1.0) return;
  for (int i = 0; i < 3; ++i) point[i] *= scale;
}

NbcHandle ScaledCurveCopy(NbcHandle curve, double scale) {
  // Null stands both for "no copy needed" (scale exactly 1) and for any failure below, so a null
  // result means the original curve is the one to use.
  if (curve == nullptr || scale == 1.0) return nullptr;
  int order = 0;
  int count = 0;
  // A curve whose order or count cannot be read, or with no control points, gives no copy.
  if (ac_GetNbcOrder(curve, &order) != 0 || ac_GetNbcNumCpt(curve, &count) != 0 || count < 1) return nullptr;
  // Four values per control point and count + order knots: count 4 and order 3 give 16 point
  // values and 7 knots.
  std::vector<double> points(4 * static_cast<std::size_t>(count));
  std::vector<double> knots(static_cast<std::size_t>(count + order));
  for (int i = 0; i < count; ++i) {
    double wxyz[3];
    double w = 1.0;
    ac_GetNbcCptHom(curve, i, wxyz, &w);
    // Only the first three values are multiplied and slot 3 keeps w as read, so with scale 25.4,
    // (1, 0, 0) and w become (25.4, 0, 0) and the same w.
    for (int d = 0; d < 3; ++d) points[4 * i + d] = wxyz[d] * scale;
    points[4 * i + 3] = w;
  }
  // Knots are parameters, not lengths, so they are copied unchanged.
  for (int i = 0; i < count + order; ++i) ac_GetNbcKnot(curve, i, &knots[i]);
  NbcHandle scaled = nullptr;
  if (nwStNURB(order, count, points.data(), knots.data(), &scaled) != 0) return nullptr;
  // Starting at -1 keeps a failed type query from matching tag 1.
  int tag = -1;
  // Lines stay lines under a uniform scale; other tags carry analytic data that is not scaled.
  if (ac_GetNbcType(curve, &tag) == 0 && tag == 1) ac_SetNbcType(scaled, 1);
  int closed = 0;
  // The open or closed state is carried over only when it can be read from the source.
  if (ac_GetNbcOpnCls(curve, &closed) == 0) ac_SetNbcOpnCls(scaled, closed);
  return scaled;
}

NbfHandle ScaledSurfaceCopy(NbfHandle surface, double scale) {
  // Same rules as the curve copy: null for a scale of exactly 1, a null surface, unreadable orders
  // or counts, or an empty net.
  if (surface == nullptr || scale == 1.0) return nullptr;
  int ku = 0;
  int kv = 0;
  int nu = 0;
  int nv = 0;
  if (ac_GetNbfOrder(surface, &ku, &kv) != 0 || ac_GetNbfNumCpt(surface, &nu, &nv) != 0 || nu < 1 || nv < 1)
    return nullptr;
  // Points are laid out row by row in u: point (i, j) starts at 4 * (i * nv + j), so with nv 2
  // point (2, 1) starts at 20.
  std::vector<double> points(4 * static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double xyzw[4];
      ac_GetNbfCntrolPoint(surface, i, j, xyzw);
      double* out = &points[4 * (static_cast<std::size_t>(i) * nv + j)];
      for (int d = 0; d < 3; ++d) out[d] = xyzw[d] * scale;
      out[3] = xyzw[3];
    }
  std::vector<double> u_knots(static_cast<std::size_t>(nu + ku));
  std::vector<double> v_knots(static_cast<std::size_t>(nv + kv));
  // The direction argument 0 reads the nu + ku u knots and 1 reads the nv + kv v knots, both
  // unscaled.
  for (int i = 0; i < nu + ku; ++i) ac_GetNbfKnot(surface, 0, i, &u_knots[i]);
  for (int i = 0; i < nv + kv; ++i) ac_GetNbfKnot(surface, 1, i, &v_knots[i]);
  NbfHandle scaled = nullptr;
  if (nfStNURB(ku, kv, nu, nv, points.data(), u_knots.data(), v_knots.data(), &scaled) != 0) return nullptr;
  int u_closed = 0;
  int v_closed = 0;
  if (ac_GetNbfOpnCls(surface, &u_closed, &v_closed) == 0) ac_SetNbfOpnCls(scaled, u_closed, v_closed);
  return scaled;
}

std::string DescribeValue(const RoseValue& value) {
  switch (value.kind) {
    case RoseValueKind::Unset: return "unset";
    case RoseValueKind::Derived: return "*";
    case RoseValueKind::Integer:
    case RoseValueKind::Real: return "a number";
    case RoseValueKind::String:
    case RoseValueKind::Binary: return "a string";
    // An aggregate with no storage behind it is described as empty.
    case RoseValueKind::Aggregate: return value.agg == nullptr || value.agg->empty() ? "an empty list" : "a list";
    default: break;
  }
  if (value.kind == RoseValueKind::Boxed || value.kind == RoseValueKind::Typed) {
    const RoseValue inner = value.payload();
    // It recurses only when unwrapping changed the kind, so a payload of the same kind cannot
    // loop.
    if (inner.kind != value.kind) return DescribeValue(inner);
  }
  // An instance with id 52 of type plane gives "#52 (plane)".
  if (const RoseObject* object = value.object())
    return "#" + std::to_string(object->entityId()) + " (" + object->typeName() + ")";
  if (value.kind == RoseValueKind::Ref) return "a reference to no instance";
  return "a value of another kind";
}

std::string DescribeAttribute(const RoseObject* item, const char* attribute) {
  // A null item and an attribute the item does not give both read as "unset".
  const std::optional<RoseValue> value = item != nullptr ? item->value(attribute) : std::nullopt;
  return value ? DescribeValue(*value) : "unset";
}

bool ListHoldsEntries(const RoseObject* item, const RoseAggregate* list, const char* attribute, const char* entries,
                      bool empty_named) {
  // A non-empty list from the accessor settles it at once; the raw attribute is read only when
  // that list is null or empty.
  if (list != nullptr && !list->empty()) return true;
  // With no item there is nothing to name, so it returns false without a warning.
  if (item == nullptr) return false;
  const std::optional<RoseValue> value = item->value(attribute);
  const RoseValue payload = value ? value->payload() : RoseValue();
  if (payload.kind == RoseValueKind::Aggregate && payload.agg != nullptr && !payload.agg->empty()) return true;
  const bool empty = payload.kind == RoseValueKind::Aggregate;
  // An empty aggregate is silent when empty_named is false, but unset, "*" and non-list values
  // always warn.
  if (empty && !empty_named) return false;
  const std::string text = std::string(item->typeName()) + " #" + std::to_string(item->entityId()) + " has no " +
                           entries + " (" + attribute + " is " + (value ? DescribeValue(*value) : "unset") +
                           "): it is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
  return false;
}

void ReportNothingReadOf(const RoseObject* item, const char* parts) {
  // The item must not be null, since its type name and id are read without a check.
  const std::string text = std::string(item->typeName()) + " #" + std::to_string(item->entityId()) + " has no " +
                           parts + " that could be read: it is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

bool ListIsEmpty(const RoseObject* item, const char* attribute) {
  const std::optional<RoseValue> value = item != nullptr ? item->value(attribute) : std::nullopt;
  const RoseValue payload = value ? value->payload() : RoseValue();
  // Only an Aggregate kind that is empty or has no storage counts; unset, "*" and other kinds give
  // false.
  return payload.kind == RoseValueKind::Aggregate && (payload.agg == nullptr || payload.agg->empty());
}

void ReportWrongListEntry(const RoseObject* item, const char* entries, const RoseValue& entry) {
  // With no item the message starts "A list".
  const std::string text = (item != nullptr ? std::string(item->typeName()) + " #" + std::to_string(item->entityId())
                                            : std::string("A list")) +
                           " lists " + DescribeValue(entry) + " among its " + entries + ": the entry is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

std::vector<stp_face*> DistinctFaces(const SetOfstp_face* faces, const RoseObject* set) {
  // Faces keep the order of their first appearance. seen holds every face taken, and named holds
  // faces already warned about, so a face listed three times gives one warning.
  std::vector<stp_face*> distinct;
  std::unordered_set<const stp_face*> seen;
  std::unordered_set<const stp_face*> named;
  for (std::size_t i = 0; faces != nullptr && i < faces->size(); ++i) {
    stp_face* face = faces->get(i);
    // Entries that are not faces are reported and dropped and never count as repeats.
    if (face == nullptr) {
      ReportWrongListEntry(set, "faces", faces->getValue(i));
      continue;
    }
    if (seen.insert(face).second) {
      distinct.push_back(face);
      continue;
    }
    if (!named.insert(face).second) continue;
    // With no set given, the warning leaves out the " in #id" part.
    const std::string in = set != nullptr ? " in #" + std::to_string(set->entityId()) : std::string();
    const std::string text =
        "Face #" + std::to_string(face->entityId()) + " is listed more than once" + in + "; it is read once";
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
  return distinct;
}
