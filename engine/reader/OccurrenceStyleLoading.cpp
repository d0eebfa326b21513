// Styles given in the context of one assembly occurrence colour what that
// occurrence places there only: they become colours of the kernel's instance
// paths, from the occurrence's instance down to each instance of the body
// holding the styled solid.
#include <string>
#include <utility>
#include <vector>

#include "core/DisplayAttributes.h"
#include "core/Messages.h"
#include "dravon/limits.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr int kBodyKind = 10;
constexpr int kAssemblyKind = 16;
// Paths through shared subassemblies multiply; past this many the rest are left out.
constexpr std::size_t kMaxPathsPerStyle = 10000;

// Paths from `from` down to every instance placing `body`, outermost first.
std::vector<std::vector<dv_Handle>> PathsToBody(dv_Handle from, dv_Handle body, bool* cut) {
  std::vector<std::vector<dv_Handle>> paths;
  std::vector<std::vector<dv_Handle>> pending{{from}};
  while (!pending.empty()) {
    std::vector<dv_Handle> path = std::move(pending.back());
    pending.pop_back();
    int kind = 0;
    dv_Handle content = nullptr;
    if (dv_GetContent(path.back(), &kind, &content) != 0) continue;
    if (kind == kBodyKind && content == body) {
      if (paths.size() == kMaxPathsPerStyle) {
        *cut = true;
        break;
      }
      paths.push_back(std::move(path));
    } else if (kind == kAssemblyKind && path.size() < static_cast<std::size_t>(dv_MaxAssemblyDepth)) {
      int count = 0;
      dv_Handle* children = nullptr;
      if (dv_GetAssemblyInstance(content, &count, &children) != 0) continue;
      for (int i = count - 1; i >= 0; --i) {
        pending.push_back(path);
        pending.back().push_back(children[i]);
      }
      dv_free(&children);
    }
  }
  return paths;
}

std::string OccurrenceName(RoseObject* occurrence) {
  const char* name = occurrence->getString("name");
  const char* id = occurrence->getString("id");
  return name != nullptr && *name != '\0' ? name : (id != nullptr ? id : "");
}

}  // namespace

void STEP2VOD::LoadOccurrenceStyles() {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return;
  for (RoseObject* object : design->instancesOf(stp_styled_item::type())) {
    const auto* styled = rose_cast<stp_styled_item>(object);
    RoseObject* occurrence = STEPUtil::StyledOccurrence(styled);
    if (occurrence == nullptr) continue;
    double rgb[3] = {0.0, 0.0, 0.0};
    if (!STEPUtil::StyledItemColour(styled, rgb)) continue;  // nothing an instance could hold
    const auto instance = Walk.OccurrenceInstances.find(occurrence);
    const auto body = Walk.SolidBodies.find(styled->item().object());
    bool cut = false;
    std::vector<std::vector<dv_Handle>> paths;
    if (instance != Walk.OccurrenceInstances.end() && body != Walk.SolidBodies.end())
      paths = PathsToBody(instance->second, body->second, &cut);
    int kept = 0;
    for (const std::vector<dv_Handle>& path : paths)
      if (dv_SetInstancePathColor(path.data(), static_cast<int>(path.size()), rgb) == 0) ++kept;
    if (kept == 0 || cut) {
      const std::string text = "The colour of instance \"" + OccurrenceName(occurrence) + "\" (#" +
                               std::to_string(object->entityId()) + ") is " +
                               (kept == 0 ? "not kept: its solid is not placed by the instance"
                                          : "kept on the first " + std::to_string(kept) + " paths only");
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
  }
}
