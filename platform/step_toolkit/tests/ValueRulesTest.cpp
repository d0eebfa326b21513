// What the schema allows in each kind of slot, as the reader names it: one
// entity, a SELECT of entities, a SELECT with defined types, an enumeration
// and an aggregate of each, given each kind of wrong value; and instances of
// entity types no protocol declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using step_test::p21;

// The reader's messages on `data`, one a line.
std::string messagesOf(const std::string& data) {
  step_test::CapturedMessages messages;
  RoseReadResult r = RoseP21Reader::readBuffer(p21(data), "t.stp");
  return (r.design ? "" : "no design\n") + messages.lines();
}

struct RuleCase {
  const char* name;
  std::string data;
  // Lines that must be there, each once.
  std::vector<const char*> named;
  const char* absent = nullptr;  // text no message may hold
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

const RuleCase kRuleCases[] = {
    // One entity.
    {"EntityNumber",
     "#1=VERTEX_POINT('',7.);",
     {"VERTEX_POINT.vertex_geometry holds a number where the schema allows a reference to POINT: 1 instance (#1)"}},
    {"EntityString",
     "#1=VERTEX_POINT('','x');",
     {"VERTEX_POINT.vertex_geometry holds a string where the schema allows a reference to POINT"}},
    {"EntityList",
     "#1=VERTEX_POINT('',(#2));#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"VERTEX_POINT.vertex_geometry holds a list where the schema allows a reference to POINT"}},
    {"EntityTypedValue",
     "#1=VERTEX_POINT('',LENGTH_MEASURE(1.));",
     {"VERTEX_POINT.vertex_geometry holds a typed value of LENGTH_MEASURE where the schema allows a reference to "
      "POINT"}},
    {"EntityOfNoProtocol",
     "#1=VERTEX_POINT('',#2);#2=CARTESIAN_PIONT('',(0.,0.,0.));",
     {"VERTEX_POINT.vertex_geometry holds a reference to CARTESIAN_PIONT where the schema allows a reference to "
      "POINT: 1 instance (#1)",
      "CARTESIAN_PIONT: an entity type the schema does not hold, not read: 1 instance (#2)"}},
    {"EntityClean", "#1=VERTEX_POINT('',#2);#2=CARTESIAN_POINT('',(0.,0.,0.));", {}, "VERTEX_POINT.vertex_geometry"},
    // One entity of the protocols the schema does not describe: any reference but to a type of none.
    {"UndescribedEntityNumber",
     "#1=CURVE_STYLE_RENDERING(.CONSTANT_COLOUR.,7.);",
     {"CURVE_STYLE_RENDERING.rendering_properties holds a number where the schema allows a reference: 1 instance "
      "(#1)"}},
    {"UndescribedEntityClean",
     "#1=CURVE_STYLE_RENDERING(.CONSTANT_COLOUR.,#2);#2=SURFACE_RENDERING_PROPERTIES($);",
     {},
     "CURVE_STYLE_RENDERING.rendering_properties"},
    // A SELECT of entities.
    {"SelectOfEntitiesNumber",
     "#1=STYLED_ITEM('',(),7.);",
     {"STYLED_ITEM.item holds a number where the schema allows a STYLED_ITEM_TARGET: 1 instance (#1)"}},
    {"SelectOfEntitiesString",
     "#1=STYLED_ITEM('',(),'X');",
     {"STYLED_ITEM.item holds a string where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesList",
     "#1=STYLED_ITEM('',(),(#2));#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.item holds a list where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesEnumeration",
     "#1=STYLED_ITEM('',(),.T.);",
     {"STYLED_ITEM.item holds an enumeration where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesTypedValue",
     "#1=STYLED_ITEM('',(),LENGTH_MEASURE(1.));",
     {"STYLED_ITEM.item holds a typed value of LENGTH_MEASURE where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesWrongReference",
     "#1=STYLED_ITEM('',(),#2);#2=COLOUR_RGB('',1.,0.,0.);",
     {"STYLED_ITEM.item holds a reference to COLOUR_RGB where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesOfNoProtocol",
     "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_PIONT('',(0.,0.,0.));",
     {"STYLED_ITEM.item holds a reference to CARTESIAN_PIONT where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesClean", "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));", {}, "STYLED_ITEM.item"},
    // A member the schema does not describe, of a protocol: taken.
    {"SelectOfEntitiesProtocolMember",
     "#1=STYLED_ITEM('',(),#2);#2=REPRESENTATION_REFERENCE('r',$);",
     {},
     "STYLED_ITEM.item"},
    // A SELECT with defined types: a plain value one of them takes is taken.
    {"SelectOfMeasuresNumber", "#1=VALUE_REPRESENTATION_ITEM('',5.);", {}, "VALUE_REPRESENTATION_ITEM.value_component"},
    {"SelectOfMeasuresTyped",
     "#1=VALUE_REPRESENTATION_ITEM('',LENGTH_MEASURE(5.));",
     {},
     "VALUE_REPRESENTATION_ITEM.value_component"},
    {"SelectOfMeasuresString",
     "#1=VALUE_REPRESENTATION_ITEM('','x');",
     {},
     "VALUE_REPRESENTATION_ITEM.value_component"},  // descriptive_measure
    {"SelectOfMeasuresList",
     "#1=VALUE_REPRESENTATION_ITEM('',(1.,2.));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a list where the schema allows a MEASURE_VALUE"}},
    {"SelectOfMeasuresEnumeration",
     "#1=VALUE_REPRESENTATION_ITEM('',.T.);",
     {"VALUE_REPRESENTATION_ITEM.value_component holds an enumeration where the schema allows a MEASURE_VALUE"}},
    {"SelectOfMeasuresTypedNonMember",
     "#1=VALUE_REPRESENTATION_ITEM('',LABEL('x'));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a typed value of LABEL where the schema allows a "
      "MEASURE_VALUE"}},
    {"SelectOfMeasuresReference",
     "#1=VALUE_REPRESENTATION_ITEM('',#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a reference to CARTESIAN_POINT where the schema allows a "
      "MEASURE_VALUE"}},
    // An enumeration.
    {"EnumerationNumber",
     "#1=SURFACE_STYLE_USAGE(7.,#2);#2=SURFACE_SIDE_STYLE('',());",
     {"SURFACE_STYLE_USAGE.side holds a number where the schema allows an enumeration of SURFACE_SIDE"}},
    {"EnumerationUnknownItem",
     "#1=SURFACE_STYLE_USAGE(.SIDEWAYS.,#2);#2=SURFACE_SIDE_STYLE('',());",
     {"SURFACE_STYLE_USAGE.side holds .SIDEWAYS., which SURFACE_SIDE does not define"}},
    {"EnumerationClean",
     "#1=SURFACE_STYLE_USAGE(.BOTH.,#2);#2=SURFACE_SIDE_STYLE('',());",
     {},
     "SURFACE_STYLE_USAGE.side"},
    // A SELECT of entities in a slot of its own whose members take no plain value.
    {"SelectOfStylesNumber",
     "#1=SURFACE_STYLE_USAGE(.BOTH.,7.);",
     {"SURFACE_STYLE_USAGE.style holds a number where the schema allows a SURFACE_SIDE_STYLE_SELECT"}},
    // Aggregates of each.
    {"AggregateOfEntitiesNumber",
     "#1=STYLED_ITEM('',(7.),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.styles holds a number where the schema allows a reference to PRESENTATION_STYLE_ASSIGNMENT"}},
    {"AggregateOfEntitiesString",
     "#1=STYLED_ITEM('',('x'),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.styles holds a string where the schema allows a reference to PRESENTATION_STYLE_ASSIGNMENT"}},
    {"AggregateOfSelectOfEntitiesNumber",
     "#1=PRESENTATION_LAYER_ASSIGNMENT('a','b',(7.));",
     {"PRESENTATION_LAYER_ASSIGNMENT.assigned_items holds a number where the schema allows a LAYERED_ITEM: 1 "
      "instance (#1)"}},
    {"AggregateOfSelectOfEntitiesString",
     "#1=PRESENTATION_LAYER_ASSIGNMENT('a','b',('x'));",
     {"PRESENTATION_LAYER_ASSIGNMENT.assigned_items holds a string where the schema allows a LAYERED_ITEM"}},
    {"AggregateOfSelectOfEntitiesAmongReferences",
     "#1=PRESENTATION_LAYER_ASSIGNMENT('a','b',(#2,7.));#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"PRESENTATION_LAYER_ASSIGNMENT.assigned_items holds a number where the schema allows a LAYERED_ITEM"}},
    {"AggregateOfSelectOfEntitiesClean",
     "#1=PRESENTATION_LAYER_ASSIGNMENT('a','b',(#2));#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {},
     "PRESENTATION_LAYER_ASSIGNMENT.assigned_items"},
    {"AggregateOfSelectWithDefinedTypesNumber",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((7.));",
     {"PRESENTATION_STYLE_ASSIGNMENT.styles holds a number where the schema allows a PRESENTATION_STYLE_SELECT: 1 "
      "instance (#1)"}},
    {"AggregateOfSelectWithDefinedTypesString",
     "#1=PRESENTATION_STYLE_ASSIGNMENT(('x'));",
     {"PRESENTATION_STYLE_ASSIGNMENT.styles holds a string where the schema allows a PRESENTATION_STYLE_SELECT"}},
    {"AggregateOfSelectWithDefinedTypesEnumeration",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((.NULL.));",
     {},
     "PRESENTATION_STYLE_ASSIGNMENT.styles"},  // null_style
    {"AggregateOfSelectWithDefinedTypesTyped",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((NULL_STYLE(.NULL.)));",
     {},
     "PRESENTATION_STYLE_ASSIGNMENT.styles"},
    {"AggregateOfSelectWithDefinedTypesTypedNonMember",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((LENGTH_MEASURE(1.)));",
     {"PRESENTATION_STYLE_ASSIGNMENT.styles holds a typed value of LENGTH_MEASURE where the schema allows a "
      "PRESENTATION_STYLE_SELECT"}},
    // Entity types of no protocol: once per type, complex instances too.
    {"TypesOfNoProtocol",
     "#1=STYLED_ITME('',(),#4);#2=STYLED_ITME('',(),#4,7.);#3=STYLED_ITME('',(),#4);"
     "#4=CARTESIAN_POINT('',(0.,0.,0.));#5=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.)UNIT_OF_NOTHING());",
     {"STYLED_ITME: an entity type the schema does not hold, not read: 3 instances (#1, #2, #3)",
      "UNIT_OF_NOTHING: an entity type the schema does not hold, not read: 1 instance (#5)"}},
    // A type of a protocol the schema does not describe is no damage.
    {"TypeOfAProtocol", "#1=DRAUGHTING_MODEL_ITEM_ASSOCIATION('a',$,$,$,$);", {}, "does not hold"},
};

class ValueRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ValueRules, NamesWhatTheSlotDoesNotTake) {
  const RuleCase& c = GetParam();
  const std::string messages = messagesOf(c.data);
  for (const char* line : c.named) {
    const size_t at = messages.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << messages;
    if (at != std::string::npos) {
      EXPECT_EQ(messages.find(line, at + 1), std::string::npos) << line;
    }
  }
  if (c.absent) {
    EXPECT_EQ(messages.find(c.absent), std::string::npos) << messages;
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, ValueRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
