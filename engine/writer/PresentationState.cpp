// What the design hides.
#include "writer/PresentationState.h"

// The invisibility is made at the first hidden item, so a design that hides nothing gets none;
// later items join that one set.
void PresentationState::Hide(const stp_invisible_item& item) {
  if (InvisibleItems == nullptr) {
    InvisibleItems = SetOfstp_invisible_item::create(nullptr, RoseAggKind::Set);
    Invisibility = stp_invisibility::create();
    Invisibility->invisible_items(InvisibleItems);
  }
  InvisibleItems->add(item);
}

// Hiding a styled item twice adds it only once.
void PresentationState::HideStyledItem(stp_styled_item* styled) {
  if (!InvisibleStyledItems.insert(styled).second) return;
  stp_invisible_item hidden;
  hidden._styled_item(styled);
  Hide(hidden);
}

// Skips any component ever shown; a repeated call adds no component twice.
void PresentationState::HideComponentsNeverShown() {
  for (stp_representation* representation : HiddenComponents) {
    if (ShownComponents.count(representation) != 0) continue;
    if (!InvisibleRepresentations.insert(representation).second) continue;
    stp_invisible_item hidden;
    hidden._representation(representation);
    Hide(hidden);
  }
}
