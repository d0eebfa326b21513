// The design's group assignments into kernel feature groups.
#include <map>
#include <set>
#include <vector>

#include "core/TextEncoding.h"
#include "reader/STEP2VOD.h"

void STEP2VOD::LoadGroups() {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return;
  for (RoseObject* instance : design->instancesOf("applied_group_assignment")) {
    auto* assignment = rose_cast<stp_applied_group_assignment>(instance);
    if (assignment == nullptr) continue;
    const stp_group* group = assignment->assigned_group();
    const std::string name = STEPUtil::StepTextToUtf8(group ? group->name() : nullptr);
    // Each group goes to the body its elements were made in; elements of
    // several bodies give one group per body.
    std::map<dv_Handle, std::vector<dv_Handle>> by_body;
    std::set<dv_Handle> seen;
    const SetOfstp_groupable_item* items = assignment->items();
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
      RoseObject* item = items->getObject(i);
      if (item == nullptr || !item->isa("representation_item")) continue;
      const auto found = EntityMap.find(item);
      if (found == EntityMap.end() || found->second == nullptr || !seen.insert(found->second).second) continue;
      dv_Handle body = nullptr;
      if (dv_GetElementBody(found->second, &body) != 0 || body == nullptr) continue;
      by_body[body].push_back(found->second);
    }
    for (auto& [body, elements] : by_body) {
      dv_Handle made = nullptr;
      dv_CreateFeatureGroup(-1, body, 0, static_cast<int>(elements.size()), elements.data(), name.c_str(), &made);
    }
  }
}
