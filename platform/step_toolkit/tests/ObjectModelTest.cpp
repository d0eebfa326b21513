#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "TestSupport.h"

namespace {

class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override { design = RoseContext::instance().createDesign("model"); }
  void TearDown() override { RoseContext::instance().deleteAllDesigns(); }
  RoseDesign* design = nullptr;
};

TEST_F(ObjectModel, CreatesTypedInstancesInTheCurrentDesign) {
  ASSERT_EQ(RoseContext::instance().currentDesign(), design);
  auto* pt = stp_cartesian_point::create();
  auto* dir = stp_direction::create();
  ASSERT_TRUE(pt && dir);
  EXPECT_EQ(pt->entityId(), 0u);
  EXPECT_EQ(pt->design(), design);
  EXPECT_EQ(design->instances(), (std::vector<RoseObject*>{pt, dir}));  // creation order
  EXPECT_TRUE(pt->value("name")->isUnset());
  // An absent aggregate reads as an empty one that stays empty.
  ASSERT_TRUE(pt->coordinates());
  EXPECT_EQ(pt->coordinates()->size(), 0u);
  pt->coordinates()->add(1.0);
  EXPECT_EQ(pt->coordinates()->size(), 0u);
  EXPECT_TRUE(pt->value("coordinates")->isUnset());
  pt->name("UV2D");
  ListOfDouble* coords = ListOfDouble::create();
  coords->add(1.5);
  coords->add(-2);
  pt->coordinates(coords);
  EXPECT_STREQ(pt->name(), "UV2D");
  EXPECT_EQ(pt->coordinates()->size(), 2u);
  EXPECT_EQ(pt->coordinates()->get(1), -2.0);
  EXPECT_TRUE(pt->isa(stp_point::type()));
  EXPECT_TRUE(pt->isa("geometric_representation_item"));
  EXPECT_TRUE(pt->isa("REPRESENTATION_ITEM"));
  EXPECT_FALSE(pt->isa("curve"));
  EXPECT_TRUE(pt->isExactly("cartesian_point"));
  EXPECT_EQ(rose_cast<stp_direction>(static_cast<RoseObject*>(pt)), nullptr);
  EXPECT_EQ(rose_cast<stp_point>(static_cast<RoseObject*>(pt)), pt);

  // Schema queries by name.
  const RoseEntityType* t = design->schema()->findType("cartesian_point");
  ASSERT_TRUE(t);
  const RoseAttribute* name = t->findAttribute("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->owner->name(), "representation_item");
  EXPECT_EQ(design->schema()->findType("no_such_type"), nullptr);
}

TEST_F(ObjectModel, EnumerationsLogicalsAndUnsetReals) {
  auto* bs = stp_b_spline_curve_with_knots::create();
  EXPECT_EQ(bs->curve_form(), stp_b_spline_curve_form::_unset);
  bs->curve_form(stp_b_spline_curve_form::elliptic_arc);
  bs->knot_spec(stp_knot_type::unspecified);
  bs->self_intersect(RoseLogical::Unknown);
  EXPECT_EQ(bs->curve_form(), stp_b_spline_curve_form::elliptic_arc);
  EXPECT_EQ(int(stp_b_spline_curve_form::polyline_form), 0);
  EXPECT_EQ(int(stp_b_spline_curve_form::unspecified), 5);
  EXPECT_EQ(int(stp_knot_type::unspecified), 3);
  EXPECT_EQ(int(stp_si_prefix::milli), 10);  // declaration order: exa, peta, ..., deci, centi, milli
  EXPECT_EQ(bs->self_intersect(), RoseLogical::Unknown);
  EXPECT_EQ(bs->closed_curve(), RoseLogical::Unset);

  // The absent scale of a transformation operator reads as unset, not 0.
  auto* op = stp_cartesian_transformation_operator_3d::create();
  EXPECT_TRUE(op->value("scale")->isUnset());
  EXPECT_EQ(op->scale(), ROSE_NULL_REAL);
  EXPECT_EQ(op->getDouble("scale"), ROSE_NULL_REAL);
  EXPECT_EQ(stp_b_spline_curve_with_knots::create()->degree(), ROSE_NULL_INT);
  op->scale(2.0);
  EXPECT_EQ(op->scale(), 2.0);
  op->functionally_defined_transformation_name("f");
  op->name("r");
  EXPECT_STREQ(op->functionally_defined_transformation_name(), "f");
  EXPECT_STREQ(op->name(), "r");
}

TEST_F(ObjectModel, SelectsKnowTheirMembersIncludingNestedOnes) {
  auto* a3 = stp_axis2_placement_3d::create();
  auto* circle = stp_circle::create();
  stp_axis2_placement pos;
  pos._axis2_placement_3d(a3);
  circle->position(pos);
  EXPECT_TRUE(circle->position().is_axis2_placement_3d());
  EXPECT_FALSE(circle->position().is_axis2_placement_2d());
  EXPECT_EQ(circle->position()._axis2_placement_3d(), a3);

  // characterized_definition -> characterized_product_definition -> product_definition
  auto* pd = stp_product_definition::create();
  stp_characterized_product_definition cpd;
  cpd._product_definition(pd);
  stp_characterized_definition def;
  def._characterized_product_definition(cpd);
  auto* pds = stp_product_definition_shape::create();
  pds->definition(def);
  EXPECT_TRUE(pds->definition().is_characterized_product_definition());
  EXPECT_FALSE(pds->definition().is_shape_definition());
  EXPECT_EQ(pds->definition()._characterized_product_definition()._product_definition(), pd);

  stp_measure_value mv;
  mv._positive_length_measure(1e-6);
  auto* mwu = stp_measure_with_unit::create();
  mwu->value_component(mv);
  EXPECT_TRUE(mwu->value_component().is_positive_length_measure());
  EXPECT_FALSE(mwu->value_component().is_length_measure());
  EXPECT_EQ(mwu->value_component()._positive_length_measure(), 1e-6);

  // Sets of selects: trimming points and parameters.
  auto* tc = stp_trimmed_curve::create();
  auto* trim = SetOfstp_trimming_select::create(nullptr, RoseAggKind::Set);
  stp_trimming_select byPoint, byParameter;
  byPoint._cartesian_point(stp_cartesian_point::create());
  byParameter._parameter_value(0.25);
  trim->add(byPoint);
  trim->add(byParameter);
  tc->trim_1(trim);
  ASSERT_EQ(tc->trim_1()->size(), 2u);
  EXPECT_TRUE(tc->trim_1()->get(0).is_cartesian_point());
  EXPECT_EQ(tc->trim_1()->get(1)._parameter_value(), 0.25);
  tc->master_representation(stp_trimming_preference::parameter);
  EXPECT_EQ(tc->master_representation(), stp_trimming_preference::parameter);
}

TEST_F(ObjectModel, ComplexInstancesAnswerForEveryPartialType) {
  auto* rational = stp_b_spline_curve_with_knots_and_rational_b_spline_curve::create();
  ASSERT_TRUE(rational);
  EXPECT_TRUE(rational->isa("b_spline_curve_with_knots"));
  EXPECT_TRUE(rational->isa("rational_b_spline_curve"));
  EXPECT_TRUE(rational->isa("bounded_curve"));
  EXPECT_FALSE(rational->isExactly("b_spline_curve_with_knots"));
  ListOfDouble* weights = ListOfDouble::create();
  weights->add(1.0);
  rational->weights_data(weights);
  rational->degree(3);
  auto* asKnots = rose_cast<stp_b_spline_curve_with_knots>(static_cast<RoseObject*>(rational));
  auto* asRational = rose_cast<stp_rational_b_spline_curve>(static_cast<RoseObject*>(rational));
  ASSERT_TRUE(asKnots && asRational);
  EXPECT_EQ(asKnots->degree(), 3);
  EXPECT_EQ(asRational->weights_data()->get(0), 1.0);

  RoseObject* unit = design->createComplex({"length_unit", "si_unit"});
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->isa("named_unit"));
  EXPECT_TRUE(rose_cast<stp_length_unit_and_si_unit>(unit));
  rose_cast<stp_si_unit>(unit)->name(stp_si_unit_name::metre);
  std::string text = RoseP21Writer::writeString(*design);
  EXPECT_NE(text.find("=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));"), std::string::npos) << text;
  EXPECT_NE(text.find("(BOUNDED_CURVE()B_SPLINE_CURVE(3,$,$,$,$)B_SPLINE_CURVE_WITH_KNOTS($,$,$)"), std::string::npos)
      << text;
}

TEST_F(ObjectModel, BackPointersUsedinTraversalAndDeletion) {
  RoseReadResult r =
      step_test::readText(step_test::p21("#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
                                         "#2=DIRECTION('',(0.,0.,1.));\n"
                                         "#3=AXIS2_PLACEMENT_3D('',#1,#2,#2);\n"
                                         "#4=PLANE('',#3);\n"
                                         "#5=VERTEX_POINT('',#1);\n"
                                         "#6=GEOMETRIC_SET('',(#1,#4,#1));\n"
                                         "#7=CYLINDRICAL_SURFACE('',#3,2.);"));
  ASSERT_TRUE(r.design);
  RoseDesign& d = *r.design;
  auto id = [&](uint32_t n) { return d.findById(n); };
  RoseObject* pt = id(1);

  EXPECT_FALSE(d.users(pt).next());  // no index yet
  d.buildBackPointers();
  std::vector<uint32_t> users;
  RoseBackPointerCursor c = d.users(pt);
  while (RoseObject* u = c.next()) users.push_back(u->entityId());
  EXPECT_EQ(users, (std::vector<uint32_t>{3, 5, 6}));  // once per user and attribute

  const RoseEntityType* a3 = d.schema()->findType("axis2_placement_3d");
  const RoseAttribute* axis = a3->findAttribute("axis");
  users.clear();
  c = d.users(id(2), axis);
  while (RoseObject* u = c.next()) users.push_back(u->entityId());
  EXPECT_EQ(users, std::vector<uint32_t>{3});

  RosePtrList found;
  const RoseEntityType* set = d.schema()->findType("geometric_set");
  EXPECT_EQ(d.usedin(set, set->findAttribute("elements"), pt, found), 1u);
  EXPECT_EQ(found.get(0), id(6));

  // Making instances drops the index; built again, it finds the users of the
  // earlier ones though the instance list has moved, and none for the new ones.
  std::vector<RoseObject*> made;
  for (int i = 0; i < 100; ++i) made.push_back(d.createObject("cartesian_point"));
  EXPECT_FALSE(d.users(id(2), axis).next());
  d.buildBackPointers();
  EXPECT_FALSE(d.users(made.front()).next());
  EXPECT_FALSE(d.users(made.back()).next());
  c = d.users(id(2), axis);
  EXPECT_EQ(c.next(), id(3));
  EXPECT_EQ(c.next(), nullptr);
  for (RoseObject* o : made) d.deleteObject(o);
  d.buildBackPointers();

  std::vector<RoseObject*> surfaces = d.instancesOf("elementary_surface");
  EXPECT_EQ(surfaces, (std::vector<RoseObject*>{id(4), id(7)}));
  // A type first met after a query is found by the next one.
  EXPECT_TRUE(d.instancesOf("spherical_surface").empty());
  RoseObject* sphere = d.createObject("spherical_surface");
  EXPECT_EQ(d.instancesOf("elementary_surface"), (std::vector<RoseObject*>{id(4), id(7), sphere}));
  d.deleteObject(sphere);
  d.buildBackPointers();

  d.deleteObject(id(4));
  EXPECT_EQ(d.findById(4), nullptr);
  EXPECT_EQ(d.instancesOf("surface").size(), 1u);
  EXPECT_EQ(id(6)->getAggregate("elements")->getObject(1), nullptr);
  EXPECT_FALSE(d.hasBackPointers());  // deletion drops the stale index
  std::string text = RoseP21Writer::writeString(d);
  EXPECT_NE(text.find("#6=GEOMETRIC_SET('',(#1,$,#1));"), std::string::npos) << text;
}

// The index keeps counts and slots small: an instance with hundreds of users,
// and a reference in a slot past the small range, read as any other; so do
// the instances around them.
TEST_F(ObjectModel, BackPointersOfManyUsersAndManySlots) {
  std::string data = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n";
  const unsigned users = 300;
  for (unsigned n = 2; n < 2 + users; ++n)
    data += "#" + std::to_string(n) + "=VERTEX_POINT('',#" + std::to_string(n % 7 == 0 ? n - 1 : 1) + ");\n";
  // An unknown entity of 300 parameters: its type has a slot for each.
  data += "#900=MY_WIDE_ENTITY(";
  for (unsigned k = 0; k < 300; ++k) data += k == 280 || k == 290 ? "#1," : k == 295 ? "#5," : "1,";
  data.back() = ')';
  data += ";\n#901=GEOMETRIC_SET('',(#1,#1,#5));\n";
  RoseReadResult r = step_test::readText(step_test::p21(data));
  ASSERT_TRUE(r.design) << r.firstError;
  RoseDesign& d = *r.design;
  d.buildBackPointers();
  // What the index answers against a look at every instance: a user once
  // per slot through which it refers.
  for (RoseObject* target : d.instances()) {
    std::vector<RoseObject*> expected;
    for (RoseObject* o : d.instances())
      for (unsigned s = 0; s < o->slotCount(); ++s) {
        const RoseValue& v = o->slot(s);
        bool refers = v.kind == RoseValueKind::Ref && v.obj == target;
        if (v.kind == RoseValueKind::Aggregate && v.agg->rep() == RoseAggregate::Rep::Objects)
          for (size_t i = 0; i < v.agg->size(); ++i) refers = refers || v.agg->getObject(i) == target;
        if (refers) expected.push_back(o);
      }
    std::vector<RoseObject*> found;
    RoseBackPointerCursor c = d.users(target);
    while (RoseObject* u = c.next()) found.push_back(u);
    EXPECT_EQ(found, expected) << "#" << target->entityId();
    EXPECT_EQ(d.hasUsers(target), !expected.empty()) << "#" << target->entityId();
  }
  std::vector<uint32_t> ids;
  RoseBackPointerCursor c = d.users(d.findById(1));
  while (RoseObject* u = c.next()) ids.push_back(u->entityId());
  ASSERT_EQ(ids.size(), 260u);  // the vertices but every seventh, the wide one twice and the set
  EXPECT_EQ(ids[ids.size() - 3], 900u);
  EXPECT_EQ(ids[ids.size() - 2], 900u);
  EXPECT_EQ(ids.back(), 901u);
  const RoseEntityType* vertex = d.schema()->findType("vertex_point");
  RosePtrList found;
  EXPECT_EQ(d.usedin(vertex, vertex->findAttribute("vertex_geometry"), d.findById(1), found), 257u);
}

// An instance made after the index was built is unknown to it: the index goes, as on deletion,
// rather than answer for an instance it has no row for.
TEST_F(ObjectModel, NewInstanceDropsTheBackPointerIndex) {
  RoseReadResult r = step_test::readText(step_test::p21("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=VERTEX_POINT('',#1);"));
  ASSERT_TRUE(r.design) << r.firstError;
  RoseDesign& d = *r.design;
  RoseObject* pt = d.findById(1);
  d.buildBackPointers();
  RoseObject* added = d.createObject("vertex_point");
  ASSERT_TRUE(added);
  ASSERT_TRUE(added->setValue("vertex_geometry", RoseValue::ref(pt)));
  EXPECT_FALSE(d.hasBackPointers());
  EXPECT_FALSE(d.users(added).next());
  RosePtrList found;
  const RoseEntityType* vertex = d.schema()->findType("vertex_point");
  EXPECT_EQ(d.usedin(vertex, vertex->findAttribute("vertex_geometry"), pt, found), 2u);
  EXPECT_EQ(found.get(1), added);
}

// Lists the reader made hold exactly their elements; edited afterwards they
// grow, change kind and are reused after clear() like any other.
TEST_F(ObjectModel, ListsReadFromAFileCanBeEdited) {
  RoseReadResult r =
      step_test::readText(step_test::p21("#1=CARTESIAN_POINT('',(1.,2.,3.));\n#2=CARTESIAN_POINT('',(4.,5.,6.));\n"
                                         "#3=GEOMETRIC_SET('',(#1,#2));\n#4=CARTESIAN_POINT('',(7.,8.));"));
  ASSERT_TRUE(r.design) << r.firstError;
  RoseDesign& d = *r.design;
  RoseAggregate* grown = d.instances()[0]->getAggregate("coordinates");
  for (int i = 0; i < 20; ++i) grown->addReal(10 + i);  // past the read size, several times
  RoseAggregate* mixed = d.instances()[2]->getAggregate("elements");
  mixed->addValue(RoseValue::string("odd"));  // references and a string: general values
  mixed->addObject(d.instances()[1]);
  RoseAggregate* reused = d.instances()[3]->getAggregate("coordinates");
  reused->clear();
  for (int i = 0; i < 5; ++i) reused->addValue(RoseValue::string("s"));
  // Lists next to them in the arena are untouched.
  RoseAggregate* neighbour = d.instances()[1]->getAggregate("coordinates");

  ASSERT_EQ(grown->size(), 23u);
  EXPECT_EQ(grown->getReal(2), 3.0);
  EXPECT_EQ(grown->getReal(22), 29.0);
  ASSERT_EQ(mixed->size(), 4u);
  EXPECT_EQ(mixed->getObject(1), d.instances()[1]);
  EXPECT_STREQ(mixed->getString(2), "odd");
  EXPECT_EQ(mixed->getObject(3), d.instances()[1]);
  ASSERT_EQ(reused->size(), 5u);
  EXPECT_STREQ(reused->getString(4), "s");
  ASSERT_EQ(neighbour->size(), 3u);
  EXPECT_EQ(neighbour->getReal(0), 4.0);
  EXPECT_EQ(neighbour->getReal(2), 6.0);
  const std::string text = RoseP21Writer::writeString(d);
  EXPECT_NE(text.find("#3=GEOMETRIC_SET('',(#1,#2,'odd',#2));"), std::string::npos) << text;
}

// A list of integers that all fit 32 bits is read into 4 bytes each: it reads
// and writes as any other, and turns to 8 bytes each when it changes.
TEST_F(ObjectModel, ListsOfSmallIntegersReadWriteAndChangeAsOthers) {
  RoseReadResult r = step_test::readText(
      step_test::p21("#1=A((1,-2147483648,2147483647));\n#2=A((1,2147483648));\n#3=A((7,8,9));\n#4=A((4,5));\n"
                     "#5=A((6));\n#6=A((10,11,12));"));
  ASSERT_TRUE(r.design) << r.firstError;
  RoseDesign& d = *r.design;
  auto list = [&d](size_t k) { return d.instances()[k]->slot(0).agg; };
  EXPECT_EQ(list(0)->getInteger(1), INT32_MIN);
  EXPECT_EQ(list(0)->getInteger(2), INT32_MAX);
  EXPECT_EQ(list(1)->getInteger(1), int64_t(2147483648));
  for (int i = 0; i < 9; ++i) list(2)->addInteger(int64_t(1) << (40 + i));  // grown past its size
  EXPECT_TRUE(list(3)->putValue(1, RoseValue::string("s")));
  list(4)->clear();
  list(4)->addInteger(-3);
  EXPECT_EQ(list(2)->getInteger(2), 9);
  EXPECT_EQ(list(2)->getInteger(11), int64_t(1) << 48);
  EXPECT_EQ(list(5)->getInteger(2), 12);  // its neighbour untouched
  const std::string text = RoseP21Writer::writeString(d);
  EXPECT_NE(text.find("#1=A((1,-2147483648,2147483647));\n#2=A((1,2147483648));\n#3=A((7,8,9,1099511627776,"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(",281474976710656));\n#4=A((4,'s'));\n#5=A((-3));\n#6=A((10,11,12));"), std::string::npos)
      << text;
}

// Instances and lists keep their design and type by number: a number freed
// with its design is taken by the next one, and values never cross between them.
TEST_F(ObjectModel, InstancesAndListsKnowTheirDesignAsDesignsComeAndGo) {
  auto other = std::make_unique<RoseDesign>("other");
  ASSERT_TRUE(other->createObject(stp_cartesian_point::type()));
  other.reset();
  RoseDesign next("next");
  RoseObject* here = next.createObject(stp_cartesian_point::type());
  RoseAggregate* list = next.newAggregate(RoseAggKind::List);
  EXPECT_EQ(here->design(), &next);
  EXPECT_EQ(list->design(), &next);
  RoseObject* mine = design->createObject(stp_cartesian_point::type());
  EXPECT_EQ(mine->design(), design);
  EXPECT_TRUE(mine->setValue("coordinates", RoseValue::aggregate(list)));
  EXPECT_EQ(mine->getAggregate("coordinates")->design(), design);  // copied in
  EXPECT_TRUE(here->setValue("name", RoseValue::ref(mine)));
  EXPECT_TRUE(here->value("name")->isUnset());

  // Types made for one design's instances go with it; the next design's are its own.
  for (const char* name : {"first_own_entity", "second_own_entity"}) {
    RoseDesign own("own");
    RoseObject* odd = own.createObject(name);
    ASSERT_TRUE(odd);
    EXPECT_STREQ(odd->typeName(), name);
    EXPECT_EQ(odd->design(), &own);
  }
  EXPECT_STREQ(here->typeName(), "cartesian_point");
}

TEST_F(ObjectModel, LateBoundInstancesAndWorkLists) {
  RoseObject* odd = design->createObject("my_own_entity");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->isTypeKnown());
  EXPECT_TRUE(odd->isa("my_own_entity"));
  EXPECT_EQ(design->createObject(stp_product::type())->slotCount(), 4u);

  RosePtrList visited;  // standalone, not in a design
  EXPECT_TRUE(visited.addIfAbsent(odd));
  EXPECT_FALSE(visited.addIfAbsent(odd));
  EXPECT_TRUE(visited.contains(odd));
  EXPECT_EQ(visited.size(), 1u);
  // Reused after clear() with elements of another kind.
  RoseAggregate work;
  for (int i = 0; i < 4; ++i) work.addReal(i);
  work.clear();
  for (int i = 0; i < 9; ++i) work.addValue(RoseValue::string("s"));
  EXPECT_EQ(work.size(), 9u);
  EXPECT_STREQ(work.getString(8), "s");

  // Lists of lists, as tessellated geometry uses them.
  auto* coords = stp_coordinates_list::create();
  auto* rows = ListOfListOfDouble::create();
  for (int i = 0; i < 2; ++i) {
    ListOfDouble* row = ListOfDouble::create();
    for (int k = 0; k < 3; ++k) row->add(i + k * 0.5);
    rows->add(row);
  }
  coords->position_coords(rows);
  coords->npoints(2);
  EXPECT_EQ(coords->position_coords()->get(1)->get(2), 2.0);
  std::string text = RoseP21Writer::writeString(*design);
  EXPECT_NE(text.find("COORDINATES_LIST($,2,((0.,0.5,1.),(1.,1.5,2.)));"), std::string::npos) << text;
}

// Values at the edges of the 8 bytes instances and lists keep each in (those
// that do not fit are kept out of line), `other` and `list` in `design`.
std::vector<RoseValue> edgeValues(RoseObject* other, RoseAggregate* list) {
  auto bits = [](uint64_t b) {
    double x;
    std::memcpy(&x, &b, 8);
    return RoseValue::real(x);
  };
  RoseValue withNul;  // text with a NUL inside, as "\X2\0000\X0\" decodes
  withNul.kind = RoseValueKind::String;
  withNul.flags = RoseValue::kExternal;
  withNul.s = "a\0b";
  withNul.aux = 3;
  RoseValue typed;  // LENGTH_MEASURE(2.5) as the reader keeps it
  typed.kind = RoseValueKind::Typed;
  typed.inner = RoseValueKind::Real;
  typed.aux = 7;
  typed.r = 2.5;
  const int64_t edge = int64_t(1) << 46;
  return {RoseValue(),
          RoseValue::derived(),
          RoseValue::real(0.0),
          RoseValue::real(-0.0),
          RoseValue::real(1e308),
          RoseValue::real(-HUGE_VAL),
          bits(0xFFF8000000000000ull),
          bits(0xFFFFFFFFFFFFFFFFull),
          bits(0x7FF8000000000001ull),
          RoseValue::integer(0),
          RoseValue::integer(edge - 1),
          RoseValue::integer(-edge),
          RoseValue::integer(edge),
          RoseValue::integer(-edge - 1),
          RoseValue::integer(INT64_MAX),
          RoseValue::integer(INT64_MIN),
          RoseValue::logical(RoseLogical::False),
          RoseValue::logical(RoseLogical::Unknown),
          RoseValue::string(""),
          RoseValue::string("text"),
          withNul,
          RoseValue::enumeration("ITEM"),
          RoseValue::ref(other),
          RoseValue::aggregate(list),
          typed};
}

void expectSameValue(const RoseValue& got, const RoseValue& set, size_t i) {
  SCOPED_TRACE("case " + std::to_string(i));
  EXPECT_EQ(got.kind, set.kind);
  EXPECT_EQ(got.inner, set.inner);
  EXPECT_EQ(got.aux, set.aux);
  if (set.kind == RoseValueKind::String || set.kind == RoseValueKind::Enum)
    EXPECT_EQ(std::string_view(got.s, got.aux), std::string_view(set.s, set.aux));
  else
    EXPECT_EQ(got.i, set.i);
}

TEST_F(ObjectModel, EveryValueReadsBackAsItWasSet) {
  std::string unset = "$";
  for (int i = 1; i < 25; ++i) unset += ",$";
  RoseReadResult r = step_test::readText(step_test::p21("#1=HOLDER(" + unset + ");"));
  ASSERT_TRUE(r.design && r.design->instanceCount() == 1);
  RoseObject* holder = r.design->instances()[0];
  ListOfDouble* list = ListOfDouble::create(r.design.get());
  list->add(1.0);
  const std::vector<RoseValue> cases = edgeValues(r.design->createObject(stp_direction::type()), list);
  ASSERT_EQ(holder->slotCount(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(holder->setSlot(unsigned(i), cases[i]));
    expectSameValue(holder->slot(unsigned(i)), cases[i], i);
  }
}

// The same in lists: in a design and standalone (whose values kept out of
// line go with it), added, put over others, or converted from a list of reals.
TEST_F(ObjectModel, ListsKeepEveryValueAsAdded) {
  ListOfDouble* inner = ListOfDouble::create(design);
  inner->add(1.0);
  const std::vector<RoseValue> cases = edgeValues(stp_direction::create(), inner);
  for (bool standalone : {false, true}) {
    SCOPED_TRACE(standalone ? "standalone" : "in the design");
    RoseAggregate work;
    RoseAggregate* list = standalone ? &work : RoseAggregate::create(RoseAggKind::List, design);
    // Reals first, converted to values by the first value of another kind.
    for (int pass = 0; pass < 2; ++pass) {
      list->clear();
      list->addReal(cases[6].r);
      list->addReal(0.5);
      for (const RoseValue& v : cases) list->addValue(v);
      ASSERT_EQ(list->size(), cases.size() + 2);
      expectSameValue(list->getValue(0), cases[6], 6);
      EXPECT_EQ(list->getReal(1), 0.5);
      for (size_t i = 0; i < cases.size(); ++i) expectSameValue(list->getValue(i + 2), cases[i], i);
      // Each put over the one before.
      for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(list->putValue(1, cases[i]));
        expectSameValue(list->getValue(1), cases[i], i);
      }
    }
  }
}

// A reader's design gives back what only a converted shape leads to: text,
// lists and instances, page by page, keeping whatever is reached otherwise.
TEST(ObjectModelRelease, WhatOnlyTheRootLeadsToIsGivenBack) {
  // Polylines of eight points of their own, enough for huge-page blocks; the
  // first shares a point with the second, the third's first point is placed
  // by an axis placement too, the fourth is in a geometric set.
  std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\nENDSEC;\nDATA;\n";
  const unsigned groups = 24000;
  auto point = [](unsigned n) { return "#" + std::to_string(n); };
  for (unsigned g = 0; g < groups; ++g) {
    const unsigned first = g * 9 + 1;
    for (unsigned k = 0; k < 8; ++k)
      text += point(first + k) + "=CARTESIAN_POINT('p" + std::to_string(k) + "',(" + std::to_string(g) + ".5," +
              std::to_string(k) + ".25,-1.));\n";
    text += point(first + 8) + "=POLYLINE('line',(";
    for (unsigned k = 0; k < 8; ++k) text += (k ? "," : "") + point(g == 1 && k == 7 ? 1 : first + k);
    text += "));\n";
  }
  const unsigned last = groups * 9;
  text += point(last + 1) + "=AXIS2_PLACEMENT_3D('',#19,$,$);\n";
  text += point(last + 2) + "=GEOMETRIC_SET('',(#36));\n";
  text += point(last + 3) + "=AXIS2_PLACEMENT_3D('',#28,$,$);\nENDSEC;\nEND-ISO-10303-21;\n";
  const RoseP21ReadSplit split = RoseP21Reader::split();
  RoseP21Reader::split({1, split.minimumPieceBytes, false});
  RoseReadResult read = RoseP21Reader::readBuffer(text, "lines");
  RoseP21Reader::split(split);
  ASSERT_TRUE(read.design);
  RoseDesign& d = *read.design;
  auto at = [&](unsigned id) { return d.findById(id); };
  RoseObject* shared = at(1);
  RoseObject* placed = at(19);
  RoseObject* in_set = at(28);
  RoseObject* line_of_set = at(36);
  ASSERT_TRUE(shared && placed && in_set && line_of_set);

  EXPECT_EQ(d.releaseReachedOnlyFrom(at(9)), 0u) << "no back pointers, nothing released";
  d.buildBackPointers();
  EXPECT_EQ(d.releaseReachedOnlyFrom(at(9)), 7u);   // the shared point stays
  EXPECT_EQ(d.releaseReachedOnlyFrom(at(27)), 7u);  // so does the placed one
  EXPECT_EQ(at(20), nullptr);
  EXPECT_EQ(at(19), placed);
  // What nothing refers to goes as a whole, what something refers to stays.
  EXPECT_FALSE(d.releaseIfUnused(placed));
  EXPECT_TRUE(d.releaseIfUnused(at(9)));
  EXPECT_EQ(at(9), nullptr);
  EXPECT_EQ(d.releaseReachedOnlyFrom(at(18)), 8u);  // the shared point's other user is gone
  EXPECT_EQ(at(1), nullptr);
  // The set's line stays while the set is to be read: asked for, or for its user.
  const auto is_line = [&](const RoseObject* o) { return o == line_of_set; };
  EXPECT_EQ(d.releaseReachedOnlyFrom(at(last + 2), is_line), 0u);
  EXPECT_EQ(d.releaseReachedOnlyFrom(at(last + 2), nullptr, [&](const RoseObject* o) { return o == in_set; }), 7u);
  EXPECT_EQ(at(36), line_of_set);
  EXPECT_EQ(line_of_set->getAggregate("points")->getObject(0), in_set);

  const size_t before = d.memoryUsed();
  // One walk past what the walks keep between them, then the small ones again.
  RoseObject* everything = d.createObject("geometric_set");
  RoseAggregate* elements = d.newAggregate(RoseAggKind::Set);
  for (unsigned g = 4; g < groups; ++g)
    for (unsigned k = 0; k < 9; ++k) elements->addObject(at(g * 9 + 1 + k));
  ASSERT_TRUE(everything->setValue("elements", RoseValue::aggregate(elements)));
  d.buildBackPointers();
  EXPECT_EQ(d.releaseReachedOnlyFrom(everything, [](const RoseObject*) { return true; }), 0u);
  d.deleteObject(everything);
  d.buildBackPointers();
  for (unsigned g = 4; g < groups; ++g) {
    RoseObject* line = at(g * 9 + 9);
    EXPECT_EQ(d.releaseReachedOnlyFrom(line), 8u);
    EXPECT_TRUE(d.releaseIfUnused(line));
  }
  EXPECT_EQ(d.releasedCount(), 7u * 3 + 8 + 1 + 9u * (groups - 4));
  EXPECT_GT(d.bytesReleased(), before / 2);
  EXPECT_EQ(d.largestEntityId(), last + 3);

  // Released instances are gone from every query; the rest reads as before.
  EXPECT_EQ(d.instanceCount(), size_t(last + 3));  // positions stay
  const std::vector<RoseObject*> points = d.instancesOf(stp_cartesian_point::type());
  EXPECT_EQ(points, (std::vector<RoseObject*>{at(17), placed, in_set}));
  EXPECT_EQ(d.instancesOf("polyline"), (std::vector<RoseObject*>{at(18), at(27), line_of_set}));
  RoseBackPointerCursor users = d.users(placed);
  EXPECT_EQ(users.next(), at(27));
  EXPECT_EQ(users.next(), at(last + 1));
  EXPECT_EQ(users.next(), nullptr);
  EXPECT_EQ(placed->getAggregate("coordinates")->getReal(0), 2.5);
  EXPECT_STREQ(placed->getString("name"), "p0");
  // Saved, it holds what stays; references into what went are unset.
  const std::string saved = RoseP21Writer::writeString(d);
  EXPECT_EQ(saved.find("#2="), std::string::npos);
  EXPECT_EQ(saved.find("#45="), std::string::npos);
  EXPECT_NE(saved.find("#19=CARTESIAN_POINT('p0',(2.5,0.25,-1.));"), std::string::npos);
  EXPECT_NE(saved.find("#27=POLYLINE('line',(#19,$,$,$,$,$,$,$));"), std::string::npos) << saved.substr(0, 2000);
  EXPECT_NE(saved.find("#" + std::to_string(last + 2) + "=GEOMETRIC_SET('',(#36));"), std::string::npos);
}

// Lists of small integers, lists of values, empty lists and values kept out of
// line are given back with their instances: every byte of them (so whole
// pages go) and not one of their neighbours.
TEST(ObjectModelRelease, CompactListsAndValuesOutOfLineAreGivenBackExactly) {
  std::string data;
  const unsigned groups = 20000;
  for (unsigned g = 0; g < groups; ++g) {
    const std::string n = std::to_string(g);
    data += "#" + std::to_string(2 * g + 1) + "=HOLDER('h" + n + "',(" + n + ",2,3),(#" + std::to_string(2 * g + 2) +
            ",'s',LENGTH_MEASURE(1.5)),#" + std::to_string(2 * g + 2) + ");\n#" + std::to_string(2 * g + 2) +
            "=LEAF((" + n + "),9223372036854775807,(" + n + ",4294967296),());\n";
  }
  const RoseP21ReadSplit split = RoseP21Reader::split();
  RoseP21Reader::split({1, split.minimumPieceBytes, false});
  RoseReadResult read = step_test::readText(step_test::p21(data));
  RoseP21Reader::split(split);
  ASSERT_TRUE(read.design) << read.firstError;
  RoseDesign& d = *read.design;
  d.buildBackPointers();
  const size_t before = d.memoryUsed();
  auto kept = [](unsigned g) { return g % 1000 == 0; };
  for (unsigned g = 0; g < groups; ++g) {
    if (kept(g)) continue;
    RoseObject* holder = d.findById(2 * g + 1);
    ASSERT_EQ(d.releaseReachedOnlyFrom(holder), 1u);
    ASSERT_TRUE(d.releaseIfUnused(holder));
  }
  EXPECT_GT(d.bytesReleased(), before * 3 / 4);
  std::string expected;
  for (unsigned g = 0; g < groups; g += 1000) {
    const std::string n = std::to_string(g);
    expected += "#" + std::to_string(2 * g + 1) + "=HOLDER('h" + n + "',(" + n + ",2,3),(#" +
                std::to_string(2 * g + 2) + ",'s',LENGTH_MEASURE(1.5)),#" + std::to_string(2 * g + 2) + ");\n#" +
                std::to_string(2 * g + 2) + "=LEAF((" + n + "),9223372036854775807,(" + n + ",4294967296),());\n";
  }
  const std::string saved = RoseP21Writer::writeString(d);
  EXPECT_NE(saved.find(expected), std::string::npos) << saved.substr(0, 3000);
}

// A long list is looked through for references once: one of numbers and
// lists of numbers is not walked again, one with a reference anywhere in it
// always is, and a change to the list asks again.
TEST(ObjectModelRelease, LongListsOfNumbersAreLookedThroughOnce) {
  std::string numbers;
  for (int i = 0; i < 100; ++i) numbers += std::string(i ? "," : "") + "(" + std::to_string(i) + ".,1.)";
  RoseReadResult read = step_test::readText(
      step_test::p21("#1=HOLDER((" + numbers + "));\n#2=HOLDER((" + numbers + ",#3));\n#3=LEAF(1);\n"));
  ASSERT_TRUE(read.design) << read.firstError;
  RoseDesign& d = *read.design;
  RoseAggregate* plain = d.findById(1)->slot(0).agg;
  const RoseAggregate* with_reference = d.findById(2)->slot(0).agg;
  ASSERT_TRUE(plain != nullptr && with_reference != nullptr);
  EXPECT_FALSE(plain->mayHoldReferences());
  EXPECT_FALSE(plain->mayHoldReferences());
  EXPECT_TRUE(with_reference->mayHoldReferences());
  EXPECT_TRUE(with_reference->mayHoldReferences());
  d.buildBackPointers();
  EXPECT_EQ(d.releaseReachedOnlyFrom(d.findById(2)), 1u);
  EXPECT_EQ(d.findById(3), nullptr);
  ASSERT_TRUE(plain->putValue(99, RoseValue::ref(d.findById(2))));
  EXPECT_TRUE(plain->mayHoldReferences());
}

}  // namespace
