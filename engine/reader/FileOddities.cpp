// Values a file gives that no reader can take as written: each kind is named
// in one warning with how it is read, so that what is made of them is no
// surprise.
#include "reader/FileOddities.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Messages.h"
#include "step_toolkit/step_toolkit.h"

namespace {

constexpr std::size_t kNumbersNamed = 3;

struct Oddity {
  std::vector<std::string> named;
  std::size_t count = 0;
  void Add(std::string what) {
    if (named.size() < kNumbersNamed) named.push_back(std::move(what));
    ++count;
  }
  void Report(const char* kind, const char* consequence) const {
    if (count == 0) return;
    std::string text = std::to_string(count) + " " + kind + " (";
    for (std::size_t i = 0; i < named.size(); ++i) text += (i > 0 ? ", " : "") + named[i];
    text += count > named.size() ? ", ...): " : "): ";
    ShowMessage(kWarningMessage, 0, (text + consequence).c_str());
  }
};

// A slot holding a BOOLEAN or a LOGICAL; only a LOGICAL takes .U.
struct TruthSlot {
  unsigned slot;
  bool boolean;
};

bool IsTruthValue(const RoseAttribute* attribute, bool* boolean) {
  if (attribute == nullptr) return false;
  std::string type = attribute->typeText;
  if (type.rfind("OPTIONAL ", 0) == 0) type.erase(0, 9);
  *boolean = type == "BOOLEAN";
  return *boolean || type == "LOGICAL";
}

}  // namespace

void ReportFileOddities(RoseDesign* design) {
  if (design == nullptr) return;
  Oddity coordinates, truth_values, unknown_booleans, nul_strings;
  // The slots of each type that hold a BOOLEAN or LOGICAL, found once per type.
  std::unordered_map<const RoseEntityType*, std::vector<TruthSlot>> truth_slots;
  const RoseEntityType* point_type = stp_cartesian_point::type();
  for (const RoseObject* object : design->instances()) {
    if (object->isDeleted() || object->isNumberOnly()) continue;
    const RoseEntityType* type = object->domain();
    auto [entry, added] = truth_slots.try_emplace(type);
    if (added)
      for (unsigned slot = 0; slot < type->slotCount(); ++slot)
        if (bool boolean = false; IsTruthValue(type->attributeAtSlot(slot), &boolean))
          entry->second.push_back({slot, boolean});
    // Text is read up to its first NUL.
    for (unsigned slot = 0; slot < object->slotCount(); ++slot) {
      const RoseValue value = object->slot(slot).payload();
      if (value.kind == RoseValueKind::String && value.s != nullptr &&
          std::memchr(value.s, '\0', value.aux) != nullptr) {
        const RoseAttribute* attribute = type->attributeAtSlot(slot);
        nul_strings.Add("#" + std::to_string(object->entityId()) +
                        (attribute != nullptr ? " " + attribute->name : std::string()));
      }
    }
    for (const auto [slot, boolean] : entry->second) {
      if (slot >= object->slotCount()) continue;
      const RoseValue value = object->slot(slot).payload();
      const RoseAttribute* attribute = type->attributeAtSlot(slot);
      const std::string where = "#" + std::to_string(object->entityId()) + " " + attribute->name;
      if (value.kind == RoseValueKind::Enum) {
        truth_values.Add(where + " ." + std::string(value.s, value.aux) + ".");
      } else if (boolean && value.kind == RoseValueKind::Logical && RoseLogical(value.i) == RoseLogical::Unknown) {
        // A BOOLEAN is true or false: the readers take anything but .T. as false.
        unknown_booleans.Add(where);
      }
    }
    if (object->isa(point_type)) {
      const ListOfDouble* list = static_cast<const stp_cartesian_point*>(object)->coordinates();
      const std::size_t size = list != nullptr ? list->size() : 0;
      if (size != 2 && size != 3)
        coordinates.Add("#" + std::to_string(object->entityId()) + " with " + std::to_string(size));
    }
  }
  coordinates.Report("CARTESIAN_POINT with other than 2 or 3 coordinates",
                     "a coordinate missing is read as 0, those past the third are left out");
  nul_strings.Report("strings holding a NUL character", "the text after it is not read");
  truth_values.Report("BOOLEAN or LOGICAL values that are neither .T. nor .F. nor .U.", "each is read as .F.");
  unknown_booleans.Report("BOOLEAN values given as .U., which only a LOGICAL takes", "each is read as .F.");
}
