// The walk's top: the root product definitions of a design, each handed to
// the assembly walk, or the design without products; then what the design
// holds beside its products (occurrence styles, groups, the census).
#include <algorithm>
#include <ctime>
#include <new>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "reader/BrepSupport.h"
#include "reader/ProductQueries.h"
#include "reader/STEP2VOD.h"
#include "win32/Files.h"

using namespace product_queries;

namespace {

constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr int kFullPathSize = 4096;

// True when the product definition's shape is mapped into another shape
// (the product is placed by a mapped item, not used as a root).
bool IsMappedIntoAnotherShape(stp_representation* representation) {
  if (representation == nullptr) return false;
  RoseObject* map = STEPUtil::FindUserOfTypeByAttribute(representation, "representation_map", "mapped_representation");
  RoseObject* item = STEPUtil::FindUserOfTypeByAttribute(map, "mapped_item", "mapping_source");
  std::vector<RoseObject*> users;
  STEPUtil::CollectUsersOfType(item, "shape_representation", &users);
  // A saved view (a draughting model that is also a shape representation)
  // shows the part; it does not place it in another shape.
  return std::any_of(users.begin(), users.end(), [](RoseObject* user) { return !user->isa("draughting_model"); });
}

// Restores a value when the scope ends, also by an exception.
template <typename T>
class Restore {
 public:
  explicit Restore(T& value) : value_(value), saved_(value) {}
  ~Restore() { value_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& value_;
  T saved_;
};

// Some writers relate usages to the shape of a product definition instead of
// the definition itself: the shape names its definition, which the usage
// then relates, with a warning naming each usage so mended.
void FollowUsagesToDefinitions(RoseDesign* design) {
  std::vector<std::uint32_t> mended;
  for (RoseObject* usage : design->instancesOf(stp_product_definition_relationship::type())) {
    bool changed = false;
    for (const char* end : {"relating_product_definition", "related_product_definition"}) {
      RoseObject* shape = usage->getObject(end);
      if (shape == nullptr || !shape->isa("property_definition")) continue;
      RoseObject* definition = shape->getObject("definition");
      if (rose_cast<stp_product_definition>(definition) == nullptr) continue;
      changed = usage->setValue(end, RoseValue::ref(definition)) || changed;
    }
    if (changed) mended.push_back(usage->entityId());
  }
  if (mended.empty()) return;
  std::string text =
      "Product definition usages relating the shape of a product definition instead of the "
      "definition, read as relating the definition: " +
      std::to_string(mended.size()) + " (";
  for (std::size_t i = 0; i < mended.size(); ++i) text += (i > 0 ? ", #" : "#") + std::to_string(mended[i]);
  ShowMessage(kWarningMessage, 0, (text + ")").c_str());
}

// A usage or document reference that relates nothing is met by no walk: each
// is named here, with the product definition or document lost with it.
void ReportLinksRelatingNothing(RoseDesign* design) {
  const auto named = [](const RoseObject* object) {
    return std::string(object->typeName()) + " #" + std::to_string(object->entityId());
  };
  const RoseAttribute* related = Attribute("product_definition_relationship", "related_product_definition");
  for (RoseObject* usage : design->instancesOf(stp_product_definition_relationship::type())) {
    for (const char* end : {"relating_product_definition", "related_product_definition"}) {
      if (rose_cast<stp_product_definition>(usage->getObject(end)) != nullptr) continue;
      std::string text = named(usage) + " relates no product definition (" + end + " is " +
                         DescribeAttribute(usage, end) + "): it is not read";
      // The definition it relates is no root, and no other usage may reach it.
      auto* child = rose_cast<stp_product_definition>(usage->getObject("related_product_definition"));
      bool reached = child == nullptr;
      ForEachUser(child, related, [&](RoseObject* other) {
        reached = other != usage && rose_cast<stp_product_definition>(other->getObject("relating_product_definition"));
        return !reached;
      });
      if (!reached)
        text += ", nor " + named(child) + " (product '" +
                ProductName(child->formation() != nullptr ? child->formation()->of_product() : nullptr) +
                "'), which no other usage places";
      ShowMessage(kWarningMessage, 0, text.c_str());
      break;
    }
  }
  for (RoseObject* object : design->instancesOf(stp_applied_document_reference::type())) {
    auto* reference = rose_cast<stp_applied_document_reference>(object);
    const std::optional<RoseValue> items = reference->value("items");
    const RoseValue payload = items ? items->payload() : RoseValue();
    if (payload.kind == RoseValueKind::Aggregate && payload.agg != nullptr && !payload.agg->empty()) continue;
    std::string text =
        named(reference) + " has no items (items is " + DescribeAttribute(reference, "items") + "): it is not read";
    if (const stp_document* document = reference->assigned_document())
      text += ", nor its document #" + std::to_string(document->entityId()) + " '" +
              STEPUtil::StepTextToUtf8(IsBlank(document->id()) ? document->name() : document->id()) + "' for it";
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
}

}  // namespace

dv_Handle STEP2VOD::LoadProducts(const char* stem) {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return nullptr;
  Progress.TotalEntityCount = SumExpectedEntityCounts();
  FollowUsagesToDefinitions(design);
  design->buildBackPointers();
  ReportLinksRelatingNothing(design);
  Census.NoteItemsInNoRepresentation(design);
  struct ReleaseIndex {
    RoseDesign* design;
    ~ReleaseIndex() { design->releaseBackPointers(); }
  } release_index{design};

  // Products of this file are known by its absolute path.
  Restore<std::string> scope_guard(Walk.DesignScope);
  Walk.DesignScope = Files.CurrentStepFilePath;
  Restore<std::unordered_map<const RoseObject*, ProductWalk::DefinitionFacts>> facts_guard(Walk.DefinitionFactsCache);
  Walk.DefinitionFactsCache.clear();
  Restore<std::unordered_map<const RoseObject*, unsigned char>> representation_guard(Walk.RepresentationFactsCache);
  Walk.RepresentationFactsCache.clear();
  Restore<std::unordered_map<const RoseObject*, std::unordered_set<const RoseObject*>>> items_guard(
      Walk.RepresentationItemsCache);
  Walk.RepresentationItemsCache.clear();
  Restore<std::map<const RoseObject*, dv_Handle>> mapped_geometry_guard(Walk.MappedGeometryBodies);
  Walk.MappedGeometryBodies.clear();
  Restore<bool> release_guard(Shape.ReleaseConverted);
  Shape.ReleaseConverted = true;
  std::string native_path;
  {
    const std::string local = STEPUtil::Utf8ToLocal(Files.CurrentStepFilePath.c_str());
    std::vector<char> full(kFullPathSize);
    if (win32::_fullpath(full.data(), local.c_str(), full.size()) != nullptr)
      native_path = STEPUtil::LocalToUtf8(full.data());
  }
  // The main file is known by the same absolute form as the files it
  // references, whatever separators its path was given with.
  const bool main_file = Files.FilesBeingRead.empty();
  if (main_file) Files.FilesBeingRead.push_back(native_path.empty() ? Files.CurrentStepFilePath : native_path);
  struct PopMain {
    std::vector<std::string>* files;
    bool main_file;
    ~PopMain() {
      if (main_file) files->clear();
    }
  } pop_main{&Files.FilesBeingRead, main_file};

  if (Files.ExternalReferenceCount == 0) Files.CountExternalReferences(&Progress);

  const RoseAttribute* related = Attribute("product_definition_relationship", "related_product_definition");
  std::vector<stp_product_definition*> roots;
  for (RoseObject* object : design->instancesOf(stp_product_definition::type())) {
    auto* definition = rose_cast<stp_product_definition>(object);
    if (definition == nullptr) continue;
    auto* with_documents = rose_cast<stp_product_definition_with_associated_documents>(definition);
    if (with_documents != nullptr && HasStepDocument(with_documents)) continue;
    bool used = false;
    ForEachUser(definition, related, [&](RoseObject*) { return !(used = true); });
    if (used || IsMappedIntoAnotherShape(Walk.FactsOf(definition).shape)) continue;
    roots.push_back(definition);
  }
  // Lone parts before assemblies, each in file order: a written file lists
  // the bodies first and the assemblies after them, so it reads back with
  // its bodies in the order they were written.
  std::stable_partition(roots.begin(), roots.end(),
                        [this](stp_product_definition* definition) { return !Walk.FactsOf(definition).assembly; });

  long long file_time = static_cast<long long>(std::time(nullptr));
  long long file_size = 0;
  dv_GetFileLastWriteTime(native_path.c_str(), &file_time);
  dv_GetFileSize(native_path.c_str(), &file_size);

  // A part whose documents name another file reads that file's products
  // through this same entry.
  const ReadCurrentDesign read_design = [this](const char* file_stem) { return LoadProducts(file_stem); };
  dv_Handle result = nullptr;
  std::vector<dv_Handle> results;
  if (main_file) Walk.RootResults.clear();
  for (stp_product_definition* root : roots) {
    dv_Handle handle = nullptr;
    try {
      handle = LoadProductDefinition(root, nullptr, nullptr, nullptr, nullptr, read_design);
    } catch (const std::bad_alloc&) {
      throw;  // out of memory fails the run, not one item
    } catch (const std::exception&) {
      // One root that fails costs only itself.
      ReportEntityFailure(nullptr, 17, root, "LoadProductDefinition");
    }
    if (handle != nullptr) {
      if (main_file) Walk.RootResults.insert(handle);
      SetNativeFileData(handle, file_time, file_size, native_path);
      results.push_back(handle);
    }
    result = handle;
  }

  // An external file stands for one part of the referencing design: all its
  // roots go under one assembly named after the file, none is lost.
  if (!main_file && results.size() > 1) {
    const std::string name = STEPUtil::StepTextToUtf8(stem != nullptr ? stem : "");
    dv_Handle assembly = nullptr;
    if (dv_CreateAssembly(Walk.NextAssemblyNumber++, 0, 0, name.c_str(), &assembly) == 0 && assembly != nullptr) {
      for (dv_Handle root : results) {
        dv_Handle instance = nullptr;
        if (dv_CreateAssemblyInstance(Walk.NextAssemblyNumber++, root, "", kIdentity, &instance) == 0 &&
            instance != nullptr)
          dv_AttachAssemblyInstance(assembly, instance);
      }
      SetNativeFileData(assembly, file_time, file_size, native_path);
      result = assembly;
    }
  } else if (!main_file && !results.empty()) {
    result = results.back();
  }

  if (roots.empty()) {
    bool gave_up = false;
    result = LoadDesignWithoutProducts(stem, file_time, file_size, native_path, &gave_up);
    if (gave_up) return nullptr;
  }
  LoadOccurrenceStyles();
  if (Options->ConvertGroup) LoadGroups();
  Census.ReportItemsNotRead(design, Walk, Options->ConvertLayer != 0, IsPmiAsked());
  return result;
}
