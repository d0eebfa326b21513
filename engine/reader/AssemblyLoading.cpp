/*
 * Builds the kernel's assembly tree from a STEP product structure. LoadProductDefinition turns a
 * product definition into a body for a part or an assembly for a product with usages or mapped
 * items, and places it under its parent with the occurrence's name and placement. For a newly made
 * assembly it then loads the children through LoadAssemblyChildren, which calls back into
 * LoadProductDefinition and LoadMappedItem. Placements come from GetOccurrencePlacement, which
 * reads a context-dependent shape representation or else a representation map. Mapped items that
 * place plain geometry are built bottom-up by MappedRepresentationShape and cached. Walk holds the
 * shared state: the product-to-assembly cache, the instance and body numbering, the nesting
 * counter and the too-deep flag.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilPlacements.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "dravon/limits.h"
#include "reader/ProductQueries.h"
#include "reader/STEP2VOD.h"

using namespace product_queries;

namespace {

// The identity placement: a unit 3 x 3 block followed by three zeros. It is copied wherever no
// placement is given or found.
constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// Category codes handed to ReportEntityFailure, which keep failures of assemblies, parts and
// instances apart.
constexpr int kAssemblyCategory = 16;
constexpr int kPartCategory = 10;
constexpr int kInstanceCategory = 17;

// Row-major 4 x 4 products and the inverse of an affine map (the last row 0 0 0 1).
void Multiply(const double a[16], const double b[16], double out[16]) {
  // Row times column, writing each entry as soon as it is summed, so out must be an array distinct
  // from a and b; every caller passes one.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
      out[row * 4 + column] = sum;
    }
}

// Inverts the 3 x 3 block by its adjugate over the determinant and carries the translation through
// that inverse. For example, a pure shift by (5, 0, 0) inverts to a shift by (-5, 0, 0). On false,
// out is left unwritten.
bool InvertAffine(const double m[16], double out[16]) {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const double determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // A singular or non-finite block is refused; callers then keep the matrix they had or give up
  // the frame.
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-300) return false;
  // Cofactors transposed and divided by the determinant, in row-major order of the inverse block.
  const double r[9] = {(e * i - f * h) / determinant, (c * h - b * i) / determinant, (b * f - c * e) / determinant,
                       (f * g - d * i) / determinant, (a * i - c * g) / determinant, (c * d - a * f) / determinant,
                       (d * h - e * g) / determinant, (b * g - a * h) / determinant, (a * e - b * d) / determinant};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out[row * 4 + column] = r[row * 3 + column];
    // The inverse's translation is minus the inverse block times the original translation, which
    // sits in m[3], m[7] and m[11].
    out[row * 4 + 3] = -(r[row * 3] * m[3] + r[row * 3 + 1] * m[7] + r[row * 3 + 2] * m[11]);
  }
  // The last row is restored to 0 0 0 1, so the result is again an affine map.
  out[12] = out[13] = out[14] = 0.0;
  out[15] = 1.0;
  return true;
}

// The matrix of a mapping origin or target: an axis2_placement_3d, or a
// cartesian transformation operator (target only, by the standard; either is
// accepted). False for any other item.
bool ItemMatrix(RoseObject* item, double matrix[16]) {
  if (auto* placement = rose_cast<stp_axis2_placement_3d>(item)) {
    STEPUtil::GetPlacementTransform(placement, matrix);
    return true;
  }
  if (auto* op = rose_cast<stp_cartesian_transformation_operator>(item)) {
    STEPUtil::GetTransformationOperatorMatrix(op, matrix);
    return true;
  }
  return false;
}

// A mapped item places its representation so that the mapping origin lands on
// the mapping target: M(target) times the inverse of M(origin).
bool MappedItemFrame(RoseObject* origin, RoseObject* target, double frame[12]) {
  double target_matrix[16];
  double origin_matrix[16];
  double inverse[16];
  // A target of neither kind returns false with frame untouched, so the caller's identity stays in
  // place.
  if (!ItemMatrix(target, target_matrix)) return false;
  // A missing origin, as when the item has no map, counts as the identity, so the target alone
  // places the representation.
  if (origin == nullptr) {
    STEPUtil::MatrixToFrame(target_matrix, frame);
    return true;
  }
  // An origin of another kind, or one that cannot be inverted, fails the whole frame.
  if (!ItemMatrix(origin, origin_matrix) || !InvertAffine(origin_matrix, inverse)) return false;
  double product[16];
  // Target times inverse origin carries the origin onto the target. Example: with an unrotated
  // origin at (1,0,0) and target at (4,0,0), the inverse shifts by -1 and the product shifts by
  // +3.
  Multiply(target_matrix, inverse, product);
  STEPUtil::MatrixToFrame(product, frame);
  return true;
}

// The placement given by a representation_relationship_with_transformation:
// an item-defined transformation or a cartesian transformation operator, read
// from the child's representation to the parent's. An item-defined
// transformation carries its first item onto its second, so the
// representation holding the first item is the one placed, whichever of the
// two the relationship names first (some systems name the parent first and
// still give the child's item first). Without that evidence the relationship's
// order decides: a parent named first gets the transformation inverted.
void RelationshipFrame(const stp_representation_relationship_with_transformation* relation, bool parent_first,
                       ProductWalk& walk, double frame[12]) {
  RoseObject* first = relation->rep_1().object();
  RoseObject* second = relation->rep_2().object();
  const stp_transformation transformation = relation->transformation_operator();
  // Starts as rep_1; a cartesian operator names no item, so for it this default stands.
  RoseObject* placed = first;
  double matrix[16];
  if (auto* op = rose_cast<stp_cartesian_transformation_operator>(transformation.object())) {
    STEPUtil::GetTransformationOperatorMatrix(op, matrix);
  } else {
    // For an item-defined transformation, its first item's representation decides which side is
    // placed.
    STEPUtil::GetTransform(transformation, matrix);
    RoseObject* item =
        transformation.is_item_defined_transformation() && transformation._item_defined_transformation() != nullptr
            ? transformation._item_defined_transformation()->transform_item_1()
            : nullptr;
    const bool in_first = item != nullptr && walk.HoldsItem(first, item);
    const bool in_second = item != nullptr && walk.HoldsItem(second, item);
    // Only an item found in exactly one of the two representations decides. Found in both or in
    // neither, rep_1 stays the placed one.
    if (in_first != in_second) placed = in_first ? first : second;
  }
  // The child is rep_2 when the parent is named first, otherwise rep_1.
  RoseObject* child = parent_first ? second : first;
  double inverse[16];
  // The matrix is inverted only when it places the parent's representation. Example: parent_first
  // with the item only in rep_1 gives placed = rep_1 and child = rep_2, so the matrix is inverted.
  // A singular matrix is used uninverted.
  if (placed != child && InvertAffine(matrix, inverse)) std::memcpy(matrix, inverse, sizeof matrix);
  STEPUtil::MatrixToFrame(matrix, frame);
}

// The element is named after the product's id; a name that says something
// else is kept beside it, with the id, as the part's name and number.
void KeepProductName(dv_Handle element, const stp_product* product, const std::string& element_name) {
  const char* name = product->name();
  // Nothing is set for a null element, a missing, empty or single-space name, or a name equal to
  // the element's name.
  if (element == nullptr || name == nullptr || *name == '\0' || std::string(name) == " " || element_name == name)
    return;
  // The element's own name goes in as the part number and the product's name as the part name,
  // both converted to UTF-8.
  dv_SetPartNumberProperty(element, STEPUtil::StepTextToUtf8(element_name.c_str()).c_str());
  dv_SetPartNameProperty(element, STEPUtil::StepTextToUtf8(name).c_str());
}

// A bare number names no instance: it numbers the occurrence among its
// parent's.
bool IsSequenceNumber(const char* text) {
  // Null or empty text is no number. Any character outside 0 to 9 disqualifies it, so "12" counts
  // while "12a", "-3" and " 7" do not.
  if (text == nullptr || *text == '\0') return false;
  for (const char* at = text; *at != '\0'; ++at)
    if (*at < '0' || *at > '9') return false;
  return true;
}

// The name of an occurrence: the usage's id unless it is blank (or a mere
// sequence number beside a name), else its name, else its reference
// designator, else the name given. Names are kept whole: the kernel takes
// any length, and a cut could split a character.
std::string OccurrenceName(const stp_product_definition_relationship* relationship, const char* instance_name) {
  // The name given is the fallback, and a null name becomes empty. Without a relationship it is
  // returned as is.
  std::string occurrence_name = instance_name != nullptr ? instance_name : "";
  if (relationship == nullptr) return occurrence_name;
  const char* id = relationship->id();
  const char* name = relationship->name();
  const auto* usage = rose_cast<stp_assembly_component_usage>(relationship);
  const char* designator = usage != nullptr ? usage->reference_designator() : nullptr;
  const bool named = name != nullptr && *name != '\0';
  // Examples: id "A1" with name "Bolt" gives "A1"; id "3" with name "Bolt" gives "Bolt"; id "3"
  // with an empty name gives "3"; a blank id with an empty name and designator "R5" gives "R5". If
  // every test fails, the given name stays.
  if (!IsBlank(id) && !(named && IsSequenceNumber(id))) {
    occurrence_name = id;
  } else if (named) {
    occurrence_name = name;
  } else if (designator != nullptr && *designator != '\0') {
    occurrence_name = designator;
  }
  return occurrence_name;
}

// A name beside an id that says something else: the instance holds one name,
// the id's, so the name is lost. Beside a bare number the name is taken.
bool UsageNameNotKept(const stp_product_definition_relationship* relationship) {
  if (relationship == nullptr) return false;
  const char* id = relationship->id();
  const char* name = relationship->name();
  // True just when OccurrenceName took an id over a different, non-blank name. Id "A1" with name
  // "Bolt" gives true; id "7" with name "Bolt" gives false, since that name was used.
  return !IsBlank(id) && !IsBlank(name) && std::string(id) != name && !IsSequenceNumber(id);
}

}  // namespace

// Creates an instance of element under the next number and attaches it to parent. Any failure,
// real or forced, is reported against failure_entity. The instance is returned even when it was
// not attached, and the number is spent either way.
dv_Handle STEP2VOD::PlaceUnderParent(dv_Handle element, dv_Handle parent, const std::string& instance_name,
                                     const double placement[12], unsigned visible, RoseObject* failure_entity,
                                     const char* forced_category) {
  dv_Handle instance = nullptr;
  // Instances and assemblies draw from the same NextAssemblyNumber counter.
  const int made =
      dv_CreateAssemblyInstance(Walk.NextAssemblyNumber++, element,
                                STEPUtil::StepTextToUtf8(instance_name.c_str()).c_str(), placement, &instance);
  bool attached = made == 0 && instance != nullptr && dv_AttachAssemblyInstance(parent, instance) == 0;
  // IsForcedErrorCategory, for the caller's category or for "Instance", turns a successful attach
  // into a reported failure so the failure path runs.
  if (attached && (IsForcedErrorCategory(forced_category) || IsForcedErrorCategory("Instance"))) attached = false;
  if (!attached) ReportEntityFailure(nullptr, kInstanceCategory, failure_entity, "dv_AttachAssemblyInstance");
  // Visibility is set on any instance that was made, whether or not it was attached.
  if (instance != nullptr) dv_SetInstanceDispAttr(instance, 1, static_cast<int>(visible));
  // Only attached occurrences, keyed by their relationship entity, are recorded; mapped items and
  // bare products are not.
  if (attached && failure_entity != nullptr && failure_entity->isa("product_definition_relationship"))
    Walk.OccurrenceInstances[failure_entity] = instance;
  return instance;
}

// Copies the product's id, name and description, the definition's id, and the formation's id and
// description onto the element, with null texts sent as empty. Product and formation fields are
// skipped when those are absent. LoadMakeOrBuy may receive a null formation.
void STEP2VOD::SetProductProperties(dv_Handle element, stp_product_definition* definition) {
  stp_product_definition_formation* formation = definition->formation();
  stp_product* product = formation != nullptr ? formation->of_product() : nullptr;
  auto text = [](const char* value) { return STEPUtil::StepTextToUtf8(value != nullptr ? value : ""); };
  if (product != nullptr) {
    dv_SetPartNumberProperty(element, text(product->id()).c_str());
    dv_SetPartNameProperty(element, text(product->name()).c_str());
    dv_SetDescription(element, text(product->description()).c_str());
  }
  dv_SetPartDefinition(element, text(definition->id()).c_str());
  if (formation != nullptr) {
    dv_SetPartVersionProperty(element, text(formation->id()).c_str());
    dv_SetPartComment(element, text(formation->description()).c_str());
  }
  LoadMakeOrBuy(element, formation);
}

// The assembly made for a product, once per product of the design; created
// tells whether this call made it. Null when the kernel refused it.
dv_Handle STEP2VOD::AssemblyOfProduct(stp_product_definition* definition, stp_product* product,
                                      const std::string& product_name, bool* created) {
  // Keyed by the product's entity id, so every definition of one product shares one assembly. On a
  // hit, created is left untouched, so callers must start it at false.
  const long product_number = static_cast<long>(product->entityId());
  if (auto found = Walk.ProductAssemblies.find(product_number); found != Walk.ProductAssemblies.end())
    return found->second;
  dv_Handle assembly_handle = nullptr;
  const int made = dv_CreateAssembly(Walk.NextAssemblyNumber++, 0, 0,
                                     STEPUtil::StepTextToUtf8(product_name.c_str()).c_str(), &assembly_handle);
  // On failure nothing is cached, so a later definition of the same product tries again and spends
  // another number.
  if (made != 0 || assembly_handle == nullptr || IsForcedErrorCategory("Assembly")) {
    ReportEntityFailure(nullptr, kAssemblyCategory, product, "dv_CreateAssembly");
    return nullptr;
  }
  Walk.ProductAssemblies[product_number] = assembly_handle;
  *created = true;
  // With XConvertSystemProperty set, the full property set is written; otherwise only a differing
  // product name is kept beside the number.
  if (Options->XConvertSystemProperty)
    SetProductProperties(assembly_handle, definition);
  else
    KeepProductName(assembly_handle, product, product_name);
  return assembly_handle;
}

// The children of a new assembly: its usages' product definitions, then the
// shapes its mapped items place. A child that fails is logged; the others load.
void STEP2VOD::LoadAssemblyChildren(stp_product_definition* definition,
                                    const SetOfstp_representation_item* mapped_items, dv_Handle assembly_handle,
                                    const ReadCurrentDesign& read_design) {
  // Visits each relationship that names this definition as its relating one, that is, each usage
  // in which it is the parent. The callbacks return true to go on to the next user.
  const RoseAttribute* relating = Attribute("product_definition_relationship", "relating_product_definition");
  ForEachUser(definition, relating, [&](RoseObject* user) {
    auto* usage = rose_cast<stp_product_definition_relationship>(user);
    auto* child =
        usage != nullptr ? rose_cast<stp_product_definition>(usage->related_product_definition().object()) : nullptr;
    // A usage whose related side is not a product definition is skipped.
    if (child == nullptr) return true;
    try {
      // No name or placement is passed, so the child's name and placement come from the usage
      // itself.
      LoadProductDefinition(child, usage, nullptr, nullptr, assembly_handle, read_design);
    } catch (const std::bad_alloc&) {
      throw;  // out of memory fails the run, not one item
    } catch (const std::exception&) {
      // Any other exception is logged against the child, and its siblings and the mapped items
      // still load.
      ReportEntityFailure(nullptr, kInstanceCategory, child, "LoadProductDefinition");
    }
    return true;
  });

  // The mapped items found for this definition's shape; only those that yield a handle are marked
  // taken in the census.
  for (std::size_t i = 0; mapped_items != nullptr && i < mapped_items->size(); ++i) {
    auto* item = rose_cast<stp_mapped_item>(mapped_items->getObject(i));
    if (item == nullptr) continue;
    try {
      if (LoadMappedItem(item, assembly_handle, read_design) != nullptr) Census.MarkItemTaken(item);
    } catch (const std::bad_alloc&) {
      throw;  // out of memory fails the run, not one item
    } catch (const std::exception&) {
      ReportEntityFailure(nullptr, kInstanceCategory, item, "LoadMappedItem");
    }
  }
}

// Loads one product definition as a part body or an assembly and places it under parent. Returns
// null for a missing product, a part filtered out by name, a chain past the depth limit, or a
// refused kernel call. A filtered assembly still loads its children but returns null.
dv_Handle STEP2VOD::LoadProductDefinition(stp_product_definition* definition,
                                          stp_product_definition_relationship* relationship, const char* instance_name,
                                          const double* placement, dv_Handle parent,
                                          const ReadCurrentDesign& read_design) {
  if (definition == nullptr) return nullptr;
  const ko_QnStepToGavOpt& options = *Options;
  dv_Handle model = dv_GetModel();

  // FactsOf decides whether the definition is an assembly and which mapped items its shape holds.
  const ProductWalk::DefinitionFacts& facts = Walk.FactsOf(definition);
  const bool assembly = facts.assembly;
  const SetOfstp_representation_item* mapped_items = facts.mapped_items;
  const int category = assembly ? kAssemblyCategory : kPartCategory;

  stp_product_definition_formation* formation = definition->formation();
  stp_product* product = formation != nullptr ? formation->of_product() : nullptr;
  if (product == nullptr || IsForcedErrorCategory("Product")) {
    ReportEntityFailure(nullptr, category, definition, "Related product Not Found");
    return nullptr;
  }
  const long product_number = static_cast<long>(product->entityId());
  const std::string product_name = ProductName(product);

  const std::string occurrence_name = OccurrenceName(relationship, instance_name);
  if (UsageNameNotKept(relationship))
    Census.NoteUsageNameNotKept(relationship, STEPUtil::StepTextToUtf8(relationship->id()),
                                STEPUtil::StepTextToUtf8(relationship->name()));
  double frame[12];
  // The caller's placement is kept only without a relationship: GetOccurrencePlacement resets the
  // frame to identity before searching.
  std::memcpy(frame, placement != nullptr ? placement : kIdentity, sizeof frame);
  // Starts visible; GetOccurrencePlacement may clear it when visibility is converted.
  unsigned visible = 1;
  if (relationship != nullptr) GetOccurrencePlacement(relationship, frame, &visible);

  bool filtered = false;
  // With a product-name option set, names that differ from it, ignoring case, are filtered. The
  // name goes from UTF-8 through the local encoding back to STEP text so that it compares in the
  // option's form.
  if (options.ConvertStepProductName[0] != '\0') {
    const std::string local = STEPUtil::Utf8ToLocal(product_name.c_str());
    filtered = STEPUtil::IsNotEqualNoCase(STEPUtil::LocalToStepText(local).c_str(), options.ConvertStepProductName);
  }
  // The entity blamed for a failed instance and keyed in OccurrenceInstances: the usage when there
  // is one, else the product.
  RoseObject* instance_entity = relationship != nullptr ? static_cast<RoseObject*>(relationship) : product;

  if (!assembly) {
    // A filtered part is neither loaded nor placed. A part that passes records that the name
    // filter matched something.
    if (filtered) return nullptr;
    if (options.ConvertStepProductName[0] != '\0') Walk.ProductNameMatched = true;
    dv_Handle body = nullptr;
    try {
      body = LoadPart(definition, product_number, product_name.c_str(), false, read_design);
    } catch (const std::bad_alloc&) {
      throw;  // out of memory fails the run, not one item
    } catch (const std::exception&) {
      // The exception is reported under the product's name; body is then null, so the failure
      // below is reported as well.
      ReportMessage(product_name.c_str(), 20005, nullptr);
      body = nullptr;
    }
    if (body == nullptr || IsForcedErrorCategory("Body")) {
      ReportEntityFailure(nullptr, kPartCategory, definition, "LoadPart");
      return body;
    }
    if (parent != nullptr) {
      // The body keeps the unit of its own shape; the parent's unit is the
      // unit of the placement only.
      dv_GetAssemblyOrgUnit(parent, &Geometry.Units.LengthUnitFactor);
      // The model's unit is set to the parent's before placing, so the frame is read in the
      // parent's unit.
      dv_SetModelUnit(model, Geometry.Units.LengthUnitFactor);
      PlaceUnderParent(body, parent, occurrence_name, frame, visible, instance_entity, "BdyInstances");
    } else if (Walk.SharedShapeAssemblies.count(body) != 0 && Files.FilesBeingRead.size() <= 1) {
      if (dv_AttachAssemblyToModel(body) != 0)
        ReportEntityFailure(nullptr, kAssemblyCategory, product, "dv_AttachAssemblyToModel");
    }
    if (options.XConvertSystemProperty)
      SetProductProperties(body, definition);
    else
      KeepProductName(body, product, product_name);
    return body;
  }

  // The kernel and the writer hold no deeper chain; nothing below is loaded.
  if (Walk.AssemblyLevelsLoading >= dv_MaxAssemblyDepth) {
    // The too-deep failure is reported at the first such definition only; the flag stays set for
    // the rest of the run.
    if (!Walk.AssemblyTooDeep)
      ReportEntityFailure(nullptr, kAssemblyCategory, definition, "assembly deeper than the limit of levels");
    Walk.AssemblyTooDeep = true;
    return nullptr;
  }
  // Counts this level for as long as the call lasts, and undoes the count on every return or
  // exception. Example: the root raises the count to 1 and its child assembly to 2. With a limit
  // of N, N nested assemblies load and the next returns null.
  struct LevelCount {
    int& levels;
    explicit LevelCount(int& counted) : levels(counted) { ++levels; }
    ~LevelCount() { --levels; }
    // Copying is deleted so that one level cannot be counted down twice.
    LevelCount(const LevelCount&) = delete;
    LevelCount& operator=(const LevelCount&) = delete;
  } level(Walk.AssemblyLevelsLoading);

  // The parent's unit becomes the model's, but only when the kernel reports it.
  if (parent != nullptr && dv_GetAssemblyOrgUnit(parent, &Geometry.Units.LengthUnitFactor) == 0)
    dv_SetModelUnit(model, Geometry.Units.LengthUnitFactor);
  bool created = false;
  // For a product already made, created stays false: the assembly gets one more instance here but
  // is not filled again.
  dv_Handle assembly_handle = AssemblyOfProduct(definition, product, product_name, &created);
  if (assembly_handle == nullptr) return nullptr;

  // The assembly's own context units become current and are stored as its origin unit.
  const ContextUnits units = LoadContextUnits(Walk.ShapeContextOf(definition), Geometry.Units.UncertaintyMm());
  Geometry.Units.LengthUnitFactor = units.length_mm;
  Geometry.Units.AngleUnitFactor = units.angle_rad;
  dv_SetAssemblyOrgUnit(assembly_handle, Geometry.Units.LengthUnitFactor);
  if (parent != nullptr) {
    PlaceUnderParent(assembly_handle, parent, occurrence_name, frame, visible, instance_entity, "AsmInstances");
  } else if (Files.FilesBeingRead.size() <= 1) {
    // The roots of an external file are placed under the part that references
    // the file; only the main file's roots are top-level assemblies.
    if (dv_AttachAssemblyToModel(assembly_handle) != 0 || IsForcedErrorCategory("TopAssem"))
      ReportEntityFailure(nullptr, kAssemblyCategory, product, "dv_AttachAssemblyToModel");
  }
  // The unit is read back as the kernel holds it and made the model's unit for the children that
  // follow.
  dv_GetAssemblyOrgUnit(assembly_handle, &Geometry.Units.LengthUnitFactor);
  dv_SetModelUnit(model, Geometry.Units.LengthUnitFactor);
  // A reused assembly stops here: its children and shape were loaded when it was first made.
  if (!created) return assembly_handle;

  LoadProductProperties(definition, assembly_handle);
  // Children load while this level is still counted, so deeper assemblies see the right depth.
  LoadAssemblyChildren(definition, mapped_items, assembly_handle, read_design);

  // A filtered assembly stays in the tree with its children, which are tested against the filter
  // themselves, but its own shape is skipped.
  if (filtered) return nullptr;

  dv_Handle own_shape = nullptr;
  try {
    // The true flag asks LoadPart for the assembly's own geometry.
    own_shape = LoadPart(definition, product_number, product_name.c_str(), true, read_design);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory fails the run, not one item
  } catch (const std::exception&) {
    ReportMessage(product_name.c_str(), 20005, nullptr);
    ReportEntityFailure(nullptr, kPartCategory, definition, "LoadPart");
    // When the own shape fails, the assembly is still returned, since it and its children stand.
    return assembly_handle;
  }
  if (own_shape != nullptr)
    PlaceUnderParent(own_shape, assembly_handle, std::string(), kIdentity, visible, definition, "BdyInstances");
  return assembly_handle;
}

void STEP2VOD::GetOccurrencePlacement(stp_product_definition_relationship* relationship, double placement[12],
                                      unsigned* visible) {
  // Always starts from identity, so whatever the frame held before is overwritten.
  std::memcpy(placement, kIdentity, sizeof kIdentity);
  if (relationship == nullptr) return;

  bool found = false;
  // The first route: each entity that references the relationship, then each context-dependent
  // shape representation that uses that entity. The callbacks return false to stop.
  ForEachUser(relationship, nullptr, [&](RoseObject* occurrence_shape) {
    ForEachUser(occurrence_shape, nullptr, [&](RoseObject* user) {
      auto* dependent = rose_cast<stp_context_dependent_shape_representation>(user);
      // The entity must be this representation's represented_product_relation, not merely
      // referenced by it in some other attribute.
      if (dependent == nullptr || dependent->getObject("represented_product_relation") != occurrence_shape) return true;
      auto* relation = rose_cast<stp_representation_relationship>(dependent->getObject("representation_relation"));
      if (relation == nullptr) return true;
      RoseObject* first = relation->rep_1().object();
      RoseObject* second = relation->rep_2().object();
      // Visibility comes from rep_2 and is read before the transformation test, so a relation
      // without a transformation can still hide the occurrence.
      if (Options->ConvertVisibility && visible != nullptr &&
          (Walk.RepresentationFacts(second) & ProductWalk::kInvisible) != 0)
        *visible = 0;
      auto* with_transformation = rose_cast<stp_representation_relationship_with_transformation>(relation);
      // rep_1 must be a product's shape and the relation must carry a transformation; otherwise
      // the search goes on.
      if ((Walk.RepresentationFacts(first) & ProductWalk::kProductShape) == 0 || with_transformation == nullptr)
        return true;
      auto* child = rose_cast<stp_product_definition>(relationship->related_product_definition().object());
      RoseObject* child_shape = child != nullptr ? Walk.FactsOf(child).shape : nullptr;
      // The parent counts as named first only when rep_2 is the child's known shape and rep_1 is
      // not; an unknown child shape leaves it false.
      const bool parent_first = child_shape != nullptr && second == child_shape && first != child_shape;
      RelationshipFrame(with_transformation, parent_first, Walk, placement);
      found = true;
      // The first usable relation wins. Returning false ends the inner walk, and the outer walk
      // stops on found.
      return false;
    });
    return !found;
  });
  if (found) return;

  // The second route: a mapped item in the parent's shape that maps the child's shape through a
  // representation map.
  auto* parent = rose_cast<stp_product_definition>(relationship->relating_product_definition().object());
  auto* child = rose_cast<stp_product_definition>(relationship->related_product_definition().object());
  if (parent == nullptr || child == nullptr) return;
  stp_representation* child_shape = Walk.FactsOf(child).shape;
  stp_representation* parent_shape = Walk.FactsOf(parent).shape;
  if (child_shape == nullptr || parent_shape == nullptr) return;
  // Some systems give the occurrence a shape of its own (through the
  // occurrence's product_definition_shape) that holds the mapped item.
  RoseObject* occurrence_shape = ShapeRepresentationOf(relationship);
  const RoseAttribute* mapped_representation = Attribute("representation_map", "mapped_representation");
  const RoseAttribute* mapping_source = Attribute("mapped_item", "mapping_source");
  bool done = false;
  ForEachUser(child_shape, mapped_representation, [&](RoseObject* map_user) {
    auto* map = rose_cast<stp_representation_map>(map_user);
    if (map == nullptr) return true;
    ForEachUser(map, mapping_source, [&](RoseObject* item_user) {
      auto* item = rose_cast<stp_mapped_item>(item_user);
      // Each mapped item serves only one occurrence, so repeated occurrences of one child under
      // one parent take the items in turn.
      if (item == nullptr || Walk.VisitedItems.count(item) != 0) return true;
      RoseObject* holder = STEPUtil::FindUserOfTypeByAttribute(item, "shape_representation", "items");
      // The item must sit in the parent's shape or, when there is one, in the occurrence's own
      // shape.
      if (holder != parent_shape && (holder == nullptr || holder != occurrence_shape)) return true;
      Walk.VisitedItems.insert(item);
      RoseObject* target = item->mapping_target();
      RoseObject* origin = map->mapping_origin();
      // Without both ends the next map is tried.
      if (target == nullptr || origin == nullptr) return false;
      // The search ends here whatever MappedItemFrame returns; if it fails, the placement stays at
      // identity.
      MappedItemFrame(origin, target, placement);
      done = true;
      return false;
    });
    return !done;
  });
}

// Places what a mapped item maps. Plain geometry goes through LoadMappedGeometry, while a
// product's shape loads that product definition under the item's name with the computed frame.
// Non-shape representations give null.
dv_Handle STEP2VOD::LoadMappedItem(stp_mapped_item* item, dv_Handle parent, const ReadCurrentDesign& read_design) {
  if (item == nullptr) return nullptr;
  const char* name = item->name();
  double frame[12];
  std::memcpy(frame, kIdentity, sizeof frame);
  stp_representation_map* map = item->mapping_source();
  // If MappedItemFrame fails, the frame stays at identity.
  MappedItemFrame(map != nullptr ? map->mapping_origin() : nullptr, item->mapping_target(), frame);
  stp_representation* representation = map != nullptr ? map->mapped_representation() : nullptr;
  if (rose_cast<stp_shape_representation>(representation) == nullptr) return nullptr;
  auto* link = rose_cast<stp_shape_definition_representation>(
      STEPUtil::FindUserOfTypeByAttribute(representation, "shape_definition_representation", "used_representation"));
  if (link == nullptr) return LoadMappedGeometry(item, representation, frame, parent, read_design);

  // The product definition whose first shape link leads to this representation:
  // the only candidate is the one the link itself names.
  auto* definition_shape = rose_cast<stp_product_definition_shape>(link->definition().object());
  auto* definition = definition_shape != nullptr
                         ? rose_cast<stp_product_definition>(definition_shape->definition().object())
                         : nullptr;
  // Loads only when this link is the definition's recorded shape link; any other link gives null.
  if (definition == nullptr || Walk.FactsOf(definition).shape == nullptr || Walk.FactsOf(definition).shape_link != link)
    return nullptr;
  // With no relationship, the frame computed here is used as the placement and the item's name
  // becomes the occurrence name.
  return LoadProductDefinition(definition, nullptr, name, frame, parent, read_design);
}

namespace {

// The representation of plain geometry (no product's shape) that a mapped
// item places, or null for any other.
stp_representation* PlainMappedRepresentation(const RoseObject* object) {
  // const_cast only feeds rose_cast; nothing is changed through it.
  auto* item = rose_cast<stp_mapped_item>(const_cast<RoseObject*>(object));
  stp_representation_map* map = item != nullptr ? item->mapping_source() : nullptr;
  stp_representation* representation = map != nullptr ? map->mapped_representation() : nullptr;
  if (rose_cast<stp_shape_representation>(representation) == nullptr) return nullptr;
  // A representation used by any shape_definition_representation is a product's shape and is left
  // to LoadMappedItem.
  if (STEPUtil::FindUserOfTypeByAttribute(representation, "shape_definition_representation", "used_representation") !=
      nullptr)
    return nullptr;
  return representation;
}

// True if any item of the representation is a mapped_item, which tells MappedLevelShape to wrap
// the level in an assembly.
bool HoldsMappedItems(const stp_representation* representation) {
  const SetOfstp_representation_item* items = representation->items();
  for (std::size_t i = 0; items != nullptr && i < items->size(); ++i)
    if (RoseObject* item = items->getObject(i); item != nullptr && item->isa("mapped_item")) return true;
  return false;
}

}  // namespace

dv_Handle STEP2VOD::LoadMappedGeometry(stp_mapped_item* item, stp_representation* representation,
                                       const double frame[12], dv_Handle parent, const ReadCurrentDesign& read_design) {
  const char* item_name = item->name();
  // Built once per representation and cached, so every item that maps the same representation gets
  // an instance of one shape.
  dv_Handle shape = MappedRepresentationShape(representation, item_name, read_design);
  if (shape == nullptr) return nullptr;
  // The body keeps the unit of its representation; the parent's is the placement's.
  dv_GetAssemblyOrgUnit(parent, &Geometry.Units.LengthUnitFactor);
  dv_SetModelUnit(dv_GetModel(), Geometry.Units.LengthUnitFactor);
  // Mapped geometry is always placed visible, and under the item's name or an empty name.
  return PlaceUnderParent(shape, parent, item_name != nullptr ? item_name : "", frame, 1, item, "BdyInstances");
}

dv_Handle STEP2VOD::MappedRepresentationShape(stp_representation* top, const char* fallback_name,
                                              const ReadCurrentDesign& read_design) {
  // A cached entry, even a null one from a level that failed, is returned without another build.
  if (auto found = Walk.MappedGeometryBodies.find(top); found != Walk.MappedGeometryBodies.end()) return found->second;
  const auto name_of = [&](const stp_representation* representation) {
    const char* own = representation->name();
    // Every level built in this call falls back to the same name, the top item's, when its own is
    // blank.
    return std::string(!IsBlank(own) ? own : fallback_name != nullptr ? fallback_name : "");
  };
  // Depth first without recursion: a level is read once the levels its
  // mapped items place are, so that a chain of any length costs no stack.
  // The kernel holds no deeper tree than its limit, above levels already open.
  struct Level {
    stp_representation* representation;
    std::size_t next_item;
  };
  // The levels left under those already loading, minus one and at least 1. Example: with a limit
  // of 10 and 3 levels loading, the path may hold 6 representations and a seventh is refused.
  const std::size_t deepest =
      static_cast<std::size_t>(std::max(1, dv_MaxAssemblyDepth - Walk.AssemblyLevelsLoading - 1));
  std::vector<Level> path{{top, 0}};
  // The representations on the current path, kept to catch a level that maps itself through its
  // own items.
  std::unordered_set<const RoseObject*> on_path{top};
  while (!path.empty()) {
    Level& level = path.back();
    const SetOfstp_representation_item* items = level.representation->items();
    stp_representation* below = nullptr;
    // Scans from where this level stopped before and halts at the first item that needs a deeper
    // level, so next_item resumes the scan once that level is built.
    while (below == nullptr && items != nullptr && level.next_item < items->size()) {
      RoseObject* item = items->getObject(level.next_item++);
      stp_representation* mapped = PlainMappedRepresentation(item);
      // Items that place no plain geometry, or a level already built, need no descent.
      if (mapped == nullptr || Walk.MappedGeometryBodies.count(mapped) != 0) continue;
      // A cycle is warned about and that item skipped; the level is built without it.
      if (on_path.count(mapped) != 0) {
        const std::string text = "mapped_item #" + std::to_string(item->entityId()) + " places #" +
                                 std::to_string(mapped->entityId()) +
                                 ", which holds it through its own mapped items: it is not read";
        ShowMessage(kWarningMessage, 0, text.c_str());
        continue;
      }
      // Too deep: warned once per run through the shared flag, and the item is skipped.
      if (path.size() >= deepest) {
        if (!Walk.AssemblyTooDeep) {
          const std::string text = "mapped_item #" + std::to_string(item->entityId()) +
                                   " places its representation deeper than the " + std::to_string(dv_MaxAssemblyDepth) +
                                   " levels of assemblies the model holds: " + "it is not read";
          ShowMessage(kWarningMessage, 0, text.c_str());
        }
        Walk.AssemblyTooDeep = true;
        continue;
      }
      below = mapped;
    }
    // push_back may invalidate the reference level, so the loop takes path.back() afresh on each
    // turn.
    if (below != nullptr) {
      path.push_back({below, 0});
      on_path.insert(below);
      continue;
    }
    // Every item is handled, so each level this one places is already cached; it is built now,
    // after its children.
    stp_representation* done = level.representation;
    Walk.MappedGeometryBodies[done] = MappedLevelShape(done, name_of(done), read_design);
    on_path.erase(done);
    path.pop_back();
  }
  // The top is built last, so its entry exists by now, though it may be null.
  return Walk.MappedGeometryBodies[top];
}

// Builds one level: a body of its own items, then, if it holds mapped items, an assembly holding
// that body and an instance for each mapped item. Without mapped items the body alone is returned;
// otherwise the assembly, or null if it could not be made.
dv_Handle STEP2VOD::MappedLevelShape(stp_representation* representation, const std::string& name,
                                     const ReadCurrentDesign& read_design) {
  dv_Handle body = MappedRepresentationBody(representation, name);
  if (!HoldsMappedItems(representation)) return body;
  // Captured first, since LoadMappedItem below can change the current length unit.
  const double length_unit = Geometry.Units.LengthUnitFactor;
  dv_Handle assembly = nullptr;
  // Makes the assembly on first need. A failure is reported and the next call tries again with a
  // new number.
  const auto open = [&]() {
    if (assembly != nullptr) return true;
    if (dv_CreateAssembly(Walk.NextAssemblyNumber++, 0, 0, STEPUtil::StepTextToUtf8(name.c_str()).c_str(), &assembly) !=
            0 ||
        assembly == nullptr) {
      assembly = nullptr;
      ReportEntityFailure(nullptr, kAssemblyCategory, representation, "dv_CreateAssembly");
      return false;
    }
    dv_SetAssemblyOrgUnit(assembly, length_unit);
    return true;
  };
  // The level's own body sits unnamed at identity inside the assembly.
  if (body != nullptr && open())
    PlaceUnderParent(body, assembly, std::string(), kIdentity, 1, representation, "BdyInstances");
  const SetOfstp_representation_item* items = representation->items();
  for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
    auto* item = rose_cast<stp_mapped_item>(items->getObject(i));
    if (item == nullptr) continue;
    if (stp_representation* mapped = PlainMappedRepresentation(item)) {
      // Read before this level, or not read (named where met).
      const auto found = Walk.MappedGeometryBodies.find(mapped);
      // Skipped when the level was not built (a cycle or depth limit), was built as null, or no
      // assembly could be made.
      if (found == Walk.MappedGeometryBodies.end() || found->second == nullptr || !open()) continue;
      double frame[12];
      std::memcpy(frame, kIdentity, sizeof frame);
      stp_representation_map* map = item->mapping_source();
      MappedItemFrame(map != nullptr ? map->mapping_origin() : nullptr, item->mapping_target(), frame);
      const char* item_name = item->name();
      PlaceUnderParent(found->second, assembly, item_name != nullptr ? item_name : "", frame, 1, item, "BdyInstances");
      Census.MarkItemTaken(item);
    } else if (open()) {
      try {
        if (LoadMappedItem(item, assembly, read_design) != nullptr) Census.MarkItemTaken(item);
      } catch (const std::bad_alloc&) {
        throw;  // out of memory fails the run, not one item
      } catch (const std::exception&) {
        ReportEntityFailure(nullptr, kInstanceCategory, item, "LoadMappedItem");
      }
    }
  }
  // Each assembly made for a level counts as one translated product.
  if (assembly != nullptr) ++Progress.TranslatedEntityCounts[kProductCount];
  return assembly;
}

// Makes a new body, sets its units from the representation's context and its name, and loads the
// representation's items into it.
dv_Handle STEP2VOD::MappedRepresentationBody(stp_representation* representation, const std::string& name) {
  dv_Handle body = nullptr;
  if (dv_addbdy(Walk.NextBodyNumber++, -1, -1, &body) != 0 || body == nullptr) {
    ReportEntityFailure(nullptr, kPartCategory, representation, "dv_addbdy");
    return nullptr;
  }
  const ContextUnits units = StartBodyUnits(representation->context_of_items(), body);
  dv_SetBodyName(body, STEPUtil::StepTextToUtf8(name.c_str()).c_str());
  RosePtrList representations;
  representations.add(representation);
  LoadShapeRepresentation(representations, nullptr, body, name.c_str(), nullptr, nullptr, units);
  Walk.SharedShapeBodies.clear();
  // When DeleteBody returns true, null is returned, and MappedLevelShape then holds only the
  // level's mapped instances.
  if (DeleteBody(&body)) return nullptr;
  // Only bodies that are kept count as translated products.
  ++Progress.TranslatedEntityCounts[kProductCount];
  return body;
}
