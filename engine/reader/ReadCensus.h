#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Error.h"

class RoseDesign;
class RoseObject;
struct ProductWalk;

// Items of one design a loader took, a bit each by their position in the
// design's instance list (released instances keep theirs; the reader deletes
// none): a file of points and curves takes hundreds of thousands.
class TakenItems {
 public:
  // False when the item was taken already.
  bool insert(const RoseObject* item);
  std::size_t count(const RoseObject* item) const;

 private:
  std::vector<bool> bits_;
};

// What a read left out, so that nothing is lost silently: the shape items no
// loader took, the layer names polygon faces cannot keep, and the ids of a
// selection that select nothing.
struct ReadCensus {
  // Items of shape representations (of a design without any: items nothing
  // refers to) that a loader took, read or named as not read, by design.
  std::unordered_map<const RoseDesign*, TakenItems> ItemsTaken;
  // Shape representations and items left out because the reader does not
  // read their kind; each is named in a warning.
  int ShapesNotRead = 0;
  // Items taken that gave nothing for what they hold (a solid of no face, a
  // surface that cannot be built); each is named in a warning where met.
  int ShapesLeftEmpty = 0;
  // Instances of the file the toolkit skipped, as text it could not parse.
  unsigned InstancesSkipped = 0;
  std::set<std::string> LayerNamesNotKept;
  // The ids of the last selection that select nothing, each with its type
  // (empty for an id no instance has).
  std::vector<pellam::Error> IdsSelectingNothing;

  // Styled or layered geometry that no representation holds, noted before
  // the reading gives converted geometry back: nothing reads it, and the
  // census names it with its styles and layers.
  std::unordered_map<const RoseDesign*, std::unordered_set<const RoseObject*>> ItemsInNoRepresentation;
  void NoteItemsInNoRepresentation(RoseDesign* design);
  // Users of items the census looked at, over the whole read: its cost,
  // which must grow with the file (each item asked once however many styles
  // and layers name it), not with the square of its styles.
  std::size_t CensusWork = 0;

  void MarkItemTaken(const RoseObject* item);
  // Names an item of a kind the reader does not read in a warning, once.
  void ReportShapeNotRead(const char* what, RoseObject* item);
  // Named isolated surfaces whose name the model cannot hold (it names no
  // surface), told at the census: the count and the first few.
  std::size_t SurfaceNamesNotKept = 0;
  std::vector<std::string> SurfaceNamesNotKeptFirst;
  void NoteSurfaceNameNotKept(const RoseObject* surface);
  // Usages whose name the instance could not keep beside their id (each
  // usage once), told at the census.
  std::unordered_set<const RoseObject*> UsageNamesNotKept;
  std::vector<std::string> UsageNamesNotKeptFirst;
  void NoteUsageNameNotKept(const RoseObject* usage, const std::string& id, const std::string& name);
  // Names an unbounded surface of a geometric set (its name too) as not read.
  void ReportUnboundedSurfaceNotRead(RoseObject* surface, const RoseObject* holder);
  // Polygon faces keep a layer's number only: a name that says more is named
  // in a warning, once per name.
  void ReportLayerNameNotKept(const char* layer_name, int layer);
  // The census at the end of a design's reading: what no loader took is
  // named, one warning per kind of item and kind of representation holding
  // it. The walk tells the placements of products, which are not shapes.
  // Then the styles and layers read that the model has no place for (layers
  // only when they are read), and the presented PMI that gave no annotation
  // when PMI is asked for.
  void ReportItemsNotRead(RoseDesign* design, ProductWalk& walk, bool convert_layers, bool pmi_asked);
};
