#include "reader/STEP2VOD.h"

// Products, assemblies, external references and selected entities are not
// converted yet: both loaders leave the kernel model as it is, so a run
// writes a model without bodies.

long STEP2VOD::LoadProducts(const std::string&) { return 0; }

long STEP2VOD::LoadSelectedProduct(const std::set<long>&, const std::string&) { return 0; }
