#pragma once

#include <map>
#include <string>

#include "step_toolkit/step_toolkit.h"

// The product entities every product of one design shares, made at first use:
// contexts, category, date, person, approval and security classification,
// and under AP203 first edition the assignments that tie them to each product.
class SharedProductEntities {
 public:
  // The first-edition assignments of one product: its formation and
  // definition approved and classified, the person as owner, supplier and
  // creator, the date as creation date. Needs the person, approval, security
  // classification and date made already; does nothing without them.
  void AssignFirstEditionData(stp_product* product, stp_product_definition_formation* formation,
                              stp_product_definition* definition);

  stp_application_context* ApplicationContext = nullptr;
  stp_product_context* ProductContext = nullptr;
  SetOfstp_product_context* ProductContextSet = nullptr;
  stp_product_definition_context* PartDefinitionContext = nullptr;
  stp_product_category* PartCategory = nullptr;
  stp_date_and_time* DateAndTime = nullptr;
  stp_person* Person = nullptr;
  stp_organization* Organization = nullptr;
  stp_person_and_organization* PersonAndOrganization = nullptr;
  stp_security_classification_level* SecurityLevel = nullptr;
  stp_security_classification* SecurityClassification = nullptr;
  stp_approval_status* ApprovalStatus = nullptr;
  stp_approval* Approval = nullptr;
  stp_approval_role* ApprovalRole = nullptr;
  stp_approval_person_organization* ApprovalPersonOrganization = nullptr;
  stp_approval_date_time* ApprovalDateTime = nullptr;
  // The first-edition assignments that tie the entities above to the products.
  std::map<std::string, RoseObject*> Assignments;
  stp_axis2_placement_3d* OriginPlacement = nullptr;  // at the origin, along z
};
