#pragma once

#include <set>
#include <vector>

#include "step_toolkit/step_toolkit.h"

// Where the styled items of the body being written go, and what the design
// hides: one invisibility, made at the first hidden item, lists them all.
class PresentationState {
 public:
  // Hides a styled item, once.
  void HideStyledItem(stp_styled_item* styled);
  // Hides the representations of hidden components of which no instance is
  // shown, once each; run when every instance is written.
  void HideComponentsNeverShown();

  // The presentation representation of the body being written, or null.
  stp_representation* PresentationRepresentation = nullptr;
  stp_invisibility* Invisibility = nullptr;
  SetOfstp_invisible_item* InvisibleItems = nullptr;
  std::set<stp_styled_item*> InvisibleStyledItems;
  std::set<stp_representation*> InvisibleRepresentations;
  // Component representations of hidden and of shown instances.
  std::vector<stp_representation*> HiddenComponents;
  std::set<stp_representation*> ShownComponents;

 private:
  void Hide(const stp_invisible_item& item);
};
