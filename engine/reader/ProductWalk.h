#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The walk of the product structure: the bodies and assemblies made so far,
// what was found out about each product definition, and the numbering of
// what the walk makes.
struct ProductWalk {
  int NextBodyNumber = 1;      // number for the next dv_addbdy
  int NextAssemblyNumber = 0;  // numbers assemblies and instances alike
  // Bodies made for products, by design scope and product instance number.
  std::map<std::pair<std::string, long>, dv_Handle> LoadedParts;
  // Id scope of the design being read (its absolute path): keys LoadedParts,
  // so products of different files never share a body.
  std::string DesignScope;
  // Assembly made for each product number of the design being read; the guard
  // against cycles in the product structure.
  std::map<long, dv_Handle> ProductAssemblies;
  // Assemblies are loaded by recursion, one level a call: the levels being
  // loaded, and whether a chain deeper than the kernel's limit
  // (dv_MaxAssemblyDepth) was met.
  int AssemblyLevelsLoading = 0;
  bool AssemblyTooDeep = false;
  // The product name the read is limited to (empty: none), and whether a part
  // of that name was met.
  std::string ProductNameAsked;
  bool ProductNameMatched = false;
  // Mapped items already used as the placement of an occurrence.
  std::set<RoseObject*> VisitedItems;
  // The body each solid of the designs being read went into, and the bodies of
  // other products that hold solids of the shape being loaded.
  std::map<RoseObject*, dv_Handle> SolidBodies;
  std::vector<dv_Handle> SharedShapeBodies;
  // Assemblies made for products whose solids other products' bodies hold.
  std::set<dv_Handle> SharedShapeAssemblies;
  // The texts each part's body carries of the product it was made for: a
  // product saying the same whose shape is that body's solids alone is that
  // body (two definitions of one part).
  std::map<dv_Handle, std::vector<std::string>> PartTexts;
  // What the main file's roots read so far gave, until another product's
  // assembly places it.
  std::set<dv_Handle> RootResults;
  // The instance made for each assembly occurrence of the designs being read.
  std::map<RoseObject*, dv_Handle> OccurrenceInstances;
  // The body read for each representation of plain geometry that mapped items
  // place (null: nothing read), in the design being read.
  std::map<const RoseObject*, dv_Handle> MappedGeometryBodies;

  // What the walks found for each product definition of the design being
  // read: a part used many times is looked at once.
  struct DefinitionFacts {
    stp_representation* shape = nullptr;  // its shape representation, or null
    stp_shape_definition_representation* shape_link = nullptr;
    bool assembly = false;
    const SetOfstp_representation_item* mapped_items = nullptr;  // an assembly by mapped items
  };
  std::unordered_map<const RoseObject*, DefinitionFacts> DefinitionFactsCache;
  // Per representation of that design: the bits below.
  static constexpr unsigned char kKnown = 1;
  static constexpr unsigned char kInvisible = 2;     // an invisibility names it
  static constexpr unsigned char kProductShape = 4;  // the shape of a product definition
  std::unordered_map<const RoseObject*, unsigned char> RepresentationFactsCache;

  // The items of each representation with many of them, as a set: an
  // assembly placing thousands of occurrences is asked about an item once per
  // occurrence.
  std::unordered_map<const RoseObject*, std::unordered_set<const RoseObject*>> RepresentationItemsCache;
  // Items looked at by HoldsItem (each compared or put in a set counts one,
  // each lookup in a set one), and representations looked at to list a
  // part's shape (each listed one the check for a repeat compares with, a
  // lookup in a set one; each user of a representation of a chain), over the
  // whole read: what grows with the file, not with its square, for an
  // assembly placing thousands of occurrences and for long chains of shape
  // relationships.
  std::size_t ItemLookupWork = 0;
  std::size_t ShapeListingWork = 0;

  const DefinitionFacts& FactsOf(stp_product_definition* definition);
  // The representation context of a product definition's shape; null when it has none.
  RoseObject* ShapeContextOf(stp_product_definition* definition);
  unsigned char RepresentationFacts(RoseObject* representation);
  // Whether the representation lists the item among its items.
  bool HoldsItem(RoseObject* representation, const RoseObject* item);
  // Whether an item is read once by the walk, as nothing but one part's shape
  // reaches it: its one holder, with the representations plain shape
  // relationships join to it, is linked to the shape of one product
  // definition that is no assembly, and is placed in assemblies by usages
  // alone. Anything else leading there (a map placing it, a second product, a
  // shape aspect) may read it again. Needs the design's back pointers;
  // holder_verdicts, when given, keeps the answer for each holder (a part
  // used many times has many usages to look at).
  static bool ReachedByOnePartAlone(const RoseObject* item,
                                    std::unordered_map<const RoseObject*, bool>* holder_verdicts = nullptr);
};

// The walk's entry for the design the toolkit holds as current: reads its
// products and returns the body or assembly that stands for the design (stem
// names the body of a design without products). The walk hands it down
// through the assembly and part loaders to the reader of referenced files,
// where a part's document leads into another design and the walk recurses.
using ReadCurrentDesign = std::function<dv_Handle(const char* stem)>;
