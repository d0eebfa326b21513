// AP203 first edition: the person, organization, approval, security
// classification and date of a design are tied to each product through the
// cc_design assignments its global rules require.
#include <string>

#include "writer/SharedProductEntities.h"

namespace {

// Looks the key up in the design's assignment map and creates the assignment only on the first
// lookup. made tells the caller whether to fill it in, so each key is set up once per design and
// later calls return the same entity.
template <typename Assignment>
Assignment* Shared(std::map<std::string, RoseObject*>& assignments, const std::string& key, bool& made) {
  // A reference into the map, so the created entity is stored under the key without a second
  // lookup.
  RoseObject*& slot = assignments[key];
  made = slot == nullptr;
  if (made) slot = Assignment::create();
  return rose_cast<Assignment>(slot);
}

// One assignment per role name, keyed "person:<role>". The first call gives it the shared person
// and organization, a new role and an empty item set; later calls add items to that same set.
stp_cc_design_person_and_organization_assignment* PersonAssignment(SharedProductEntities& shared,
                                                                   const char* role_name) {
  bool made = false;
  auto* assignment = Shared<stp_cc_design_person_and_organization_assignment>(shared.Assignments,
                                                                              std::string("person:") + role_name, made);
  if (made) {
    stp_person_and_organization_role* role = stp_person_and_organization_role::create();
    role->name(role_name);
    assignment->assigned_person_and_organization(shared.PersonAndOrganization);
    assignment->role(role);
    assignment->items(SetOfstp_cc_person_organization_item::create(nullptr, RoseAggKind::Set));
  }
  return assignment;
}

// Same pattern as PersonAssignment for dates, keyed "date:<role>" and tied to the shared
// DateAndTime.
stp_cc_design_date_and_time_assignment* DateAssignment(SharedProductEntities& shared, const char* role_name) {
  bool made = false;
  auto* assignment =
      Shared<stp_cc_design_date_and_time_assignment>(shared.Assignments, std::string("date:") + role_name, made);
  if (made) {
    stp_date_time_role* role = stp_date_time_role::create();
    role->name(role_name);
    assignment->assigned_date_and_time(shared.DateAndTime);
    assignment->role(role);
    assignment->items(SetOfstp_date_time_item::create(nullptr, RoseAggKind::Set));
  }
  return assignment;
}

}  // namespace

void SharedProductEntities::AssignFirstEditionData(stp_product* product, stp_product_definition_formation* formation,
                                                   stp_product_definition* definition) {
  // With any product entity or shared entity missing, nothing is assigned at all, so no assignment
  // holds a null reference.
  if (product == nullptr || formation == nullptr || definition == nullptr || PersonAndOrganization == nullptr ||
      Approval == nullptr || SecurityClassification == nullptr || DateAndTime == nullptr)
    return;

  // Once per design: what the security classification itself needs.
  bool made = false;
  // Created on the first product only. Its setup also approves the security classification and
  // gives it a classification officer and a classification date.
  auto* approval = Shared<stp_cc_design_approval>(Assignments, "approval", made);
  if (made) {
    approval->assigned_approval(Approval);
    approval->items(SetOfstp_approved_item::create(nullptr, RoseAggKind::Set));
    stp_approved_item classified;
    classified._security_classification(SecurityClassification);
    approval->items()->add(classified);

    stp_cc_person_organization_item officer;
    officer._security_classification(SecurityClassification);
    PersonAssignment(*this, "classification_officer")->items()->add(officer);
    stp_date_time_item classified_on;
    classified_on._security_classification(SecurityClassification);
    DateAssignment(*this, "classification_date")->items()->add(classified_on);
  }
  // made is reset by Shared, so this tells whether the security assignment is new, independent of
  // the approval.
  auto* security = Shared<stp_cc_design_security_classification>(Assignments, "security", made);
  if (made) {
    security->assigned_security_classification(SecurityClassification);
    security->items(SetOfstp_cc_classified_item::create(nullptr, RoseAggKind::Set));
  }

  // Per product.
  stp_approved_item approved_formation;
  // Every product adds two approved items: its formation and its definition. For example, after
  // two products the approval holds 1 + 2 × 2 = 5 items.
  approved_formation._product_definition_formation(formation);
  approval->items()->add(approved_formation);
  stp_approved_item approved_definition;
  approved_definition._product_definition(definition);
  approval->items()->add(approved_definition);

  // Only the formation is classified; the definition and the product are not added here.
  stp_cc_classified_item classified_formation;
  classified_formation._product_definition_formation(formation);
  security->items()->add(classified_formation);

  stp_cc_person_organization_item owned;
  owned._product(product);
  PersonAssignment(*this, "design_owner")->items()->add(owned);
  stp_cc_person_organization_item supplied;
  supplied._product_definition_formation(formation);
  PersonAssignment(*this, "design_supplier")->items()->add(supplied);
  // The two "creator" calls return the same assignment, so the formation and the definition share
  // one creator role.
  stp_cc_person_organization_item created_formation;
  created_formation._product_definition_formation(formation);
  PersonAssignment(*this, "creator")->items()->add(created_formation);
  stp_cc_person_organization_item created_definition;
  created_definition._product_definition(definition);
  PersonAssignment(*this, "creator")->items()->add(created_definition);

  // The creation date goes on the definition alone.
  stp_date_time_item created_on;
  created_on._product_definition(definition);
  DateAssignment(*this, "creation_date")->items()->add(created_on);
}
