// Layers, layer texts, colours and display attributes of the elements that carry them.
#include <cmath>

#include "dravon/topology.h"
#include "model.hpp"

using namespace dravon;

namespace {
// Null when the handle is not a T, so every accessor below answers dv_ErrArgument for the wrong
// element kind.
template <class T>
DisplayRef* DisplayOf(dv_Handle h) {
  T* e = As<T>(h);
  return e != nullptr ? &e->display : nullptr;
}

int SetLayer(DisplayRef* d, int layer) {
  if (d == nullptr) return dv_ErrArgument;
  // Any negative layer is stored as -1, so -5 and -1 read back the same.
  d->Edit([&](Display& x) { x.layer = layer < 0 ? -1 : layer; });
  return dv_OK;
}
int GetLayer(const DisplayRef* d, int* layer) {
  if (d == nullptr || layer == nullptr) return dv_ErrArgument;
  *layer = (*d)->layer;
  return dv_OK;
}
int SetLayerText(DisplayRef* d, const char* text) {
  if (d == nullptr) return dv_ErrArgument;
  // A null or empty text clears the flag and stores an empty string. Getting it afterwards answers
  // dv_ErrNotFound.
  d->Edit([&](Display& x) {
    x.has_layer_text = text != nullptr && *text != '\0';
    x.layer_text = x.has_layer_text ? text : "";
  });
  return dv_OK;
}
// *text is null on every failure path. A failed copy is reported as dv_ErrState.
int GetLayerText(const DisplayRef* d, char** text) {
  if (d == nullptr || text == nullptr) return dv_ErrArgument;
  *text = nullptr;
  if (!(*d)->has_layer_text) return dv_ErrNotFound;
  *text = CopyText((*d)->layer_text);
  return *text != nullptr ? dv_OK : dv_ErrState;
}
int SetColour(DisplayRef* d, const dv_ColorBlock* c) {
  if (d == nullptr || c == nullptr) return dv_ErrArgument;
  // With HasRgb 0 the whole block is reset and the components are not checked.
  if (c->HasRgb == 0) {
    d->Edit([](Display& x) { x.colour = dv_ColorBlock{}; });  // HasRgb 0 is "no colour"
    return dv_OK;
  }
  // Any component that is NaN, infinite or outside 0 to 1 rejects the call before anything
  // changes.
  for (double v : {c->Red, c->Green, c->Blue})
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return dv_ErrArgument;
  d->Edit([&](Display& x) {
    x.colour = *c;
    // Any nonzero HasRgb is stored as 1.
    x.colour.HasRgb = 1;
  });
  return dv_OK;
}
int GetColour(const DisplayRef* d, double rgb[3], int* has) {
  if (d == nullptr || rgb == nullptr || has == nullptr) return dv_ErrArgument;
  const Display& x = **d;
  *has = x.colour.HasRgb != 0 ? 1 : 0;
  // The components are copied even when *has is 0, so the caller must check has before using them.
  rgb[0] = x.colour.Red;
  rgb[1] = x.colour.Green;
  rgb[2] = x.colour.Blue;
  return dv_OK;
}
int SetDisp(DisplayRef* d, int attribute, int value) {
  if (d == nullptr) return dv_ErrArgument;
  // Only codes 1 (visibility, folded to 0 or 1), 3 (line type) and 4 (line width) exist. Any other
  // code, 2 included, is rejected.
  switch (attribute) {
    case 1: d->Edit([&](Display& x) { x.visible = value != 0 ? 1 : 0; }); return dv_OK;
    case 3: d->Edit([&](Display& x) { x.line_type = value; }); return dv_OK;
    case 4: d->Edit([&](Display& x) { x.line_width = value; }); return dv_OK;
    default: return dv_ErrArgument;
  }
}
int GetDisp(const DisplayRef* d, int attribute, int* value) {
  if (d == nullptr || value == nullptr) return dv_ErrArgument;
  switch (attribute) {
    case 1: *value = (*d)->visible; return dv_OK;
    case 3: *value = (*d)->line_type; return dv_OK;
    case 4: *value = (*d)->line_width; return dv_OK;
    default: return dv_ErrArgument;
  }
}
}  // namespace

// Defines the eight layer, text, colour and display functions for each element kind. Kind is the
// fragment of the exported name and T the element type the handle must be.
#define DV_DISPLAY_DEFS(Kind, T)                                                                                 \
  int dv_Set##Kind##Layer(dv_Handle e, int layer) { return SetLayer(DisplayOf<T>(e), layer); }                   \
  int dv_Get##Kind##Layer(dv_Handle e, int* layer) { return GetLayer(DisplayOf<T>(e), layer); }                  \
  int dv_Set##Kind##LayerText(dv_Handle e, const char* t) { return SetLayerText(DisplayOf<T>(e), t); }           \
  int dv_Get##Kind##LayerText(dv_Handle e, char** t) { return GetLayerText(DisplayOf<T>(e), t); }                \
  int dv_Set##Kind##MaterialColor(dv_Handle e, const dv_ColorBlock* c) { return SetColour(DisplayOf<T>(e), c); } \
  int dv_Get##Kind##MaterialColorRgb(dv_Handle e, double rgb[3], int* has) {                                     \
    return GetColour(DisplayOf<T>(e), rgb, has);                                                                 \
  }                                                                                                              \
  int dv_Set##Kind##DispAttr(dv_Handle e, int a, int v) { return SetDisp(DisplayOf<T>(e), a, v); }               \
  int dv_Get##Kind##DispAttr(dv_Handle e, int a, int* v) { return GetDisp(DisplayOf<T>(e), a, v); }
DV_DISPLAY_DEFS(Curve, Curve)
DV_DISPLAY_DEFS(Surf, Surface)
DV_DISPLAY_DEFS(Face, Face)
DV_DISPLAY_DEFS(Vol, Volume)
DV_DISPLAY_DEFS(Axis, Axis)
DV_DISPLAY_DEFS(Vertex, Vertex)
DV_DISPLAY_DEFS(Edge, Edge)
DV_DISPLAY_DEFS(Point, Point)
#undef DV_DISPLAY_DEFS
