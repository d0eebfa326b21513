// What the schema allows in each kind of slot, as the reader names it: one
// entity, a SELECT of entities, a SELECT with defined types, an enumeration,
// each simple type and an aggregate of each, given each kind of wrong value;
// attributes a subtype narrows and bounds that differ between protocols, by
// the file's protocol; and references to entity types the schema does not
// describe (judged by their supertypes) or no protocol declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using step_test::p21;

// The reader's messages on `data`, one a line.
std::string messagesOf(const std::string& data, const std::string& schema) {
  // Created before the read and asked for its lines after it, so the text searched is whatever it
  // holds once readBuffer returns; each call of messagesOf has its own instance, so no case sees
  // another case's messages.
  step_test::CapturedMessages messages;
  // p21 builds the exchange file from the case's instance body and schema name; "t.stp" is the
  // name the reader is given for the buffer.
  RoseReadResult r = RoseP21Reader::readBuffer(p21(data, schema), "t.stp");
  return (r.design ? "" : "no design\n") + messages.lines();
}

// One case: an instance body, the messages that must appear, at most one text that must not, and
// the schema name of the file. Cases are written as positional aggregates in field order, so a
// case that sets a schema but wants no absent check must write nullptr in the absent slot, as
// RedeclaredSelectWrongReference does.
struct RuleCase {
  const char* name;
  // Instances only, with no header or section lines. Each case is read on its own, so a reference
  // such as #2 needs its instance in the same string unless the case tests an unresolved one.
  std::string data;
  // Lines that must be there, each once.
  std::vector<const char*> named;
  const char* absent = nullptr;  // text no message may hold
  // Cases that give no schema are read under this name; the cases named for AP214 rely on this
  // default. A name with a braced identifier selects one edition, the bare kAp242 stands for any
  // edition, and "SOME_OTHER_SCHEMA" is a protocol none of the rules are tied to.
  const char* schema = "AUTOMOTIVE_DESIGN";
};

// Differs from kAp242e2 only in one element of the braced identifier. The paired cases show a rule
// that changes with it: BoundOfAp242e1 expects the bound message on STYLED_ITEM.styles, and
// RequiredByAp242e1 expects POINT_STYLE.marker_colour to be required.
constexpr char kAp242e1[] = "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }";
// Under this name BoundOfAp242e2 and OptionalInAp242e2 expect no message.
// RedeclaredSelectWrongReference expects ANNOTATION_PLANE.item to be checked against
// PLANE_OR_PLANAR_BOX.
constexpr char kAp242e2[] = "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 2 1 4 }";
// Without an identifier the cases expect only what holds in every edition. There is no bound
// message on STYLED_ITEM.styles, because kAp242e2 has none, and marker_colour may be unset. The
// narrowing in RedeclaredInAllEditions is still reported, but the one in
// RedeclaredInSomeEditionsOnly is not.
constexpr char kAp242[] = "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF";

// gtest finds this through argument-dependent lookup in the same anonymous namespace as RuleCase.
// Without it a failing case would be printed as raw bytes of the struct instead of its name.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// Each named text is found as a substring, so a line quoted without its ": 1 instance (#1)" tail
// matches any count, and a line with the tail pins it. For example, TypesOfNoProtocol expects "3
// instances (#1, #2, #3)" as a single line for the three STYLED_ITME instances. The complex
// instance #5 is reported only under its unknown part, UNIT_OF_NOTHING.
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
    // A reference to an entity of the protocols the schema does not describe
    // fits by the supertypes the protocols give it, transitively.
    {"EntityUndescribedUnrelated",
     "#1=VERTEX_POINT('',#2);#2=NAME_ATTRIBUTE('n',#3);#3=CARTESIAN_POINT('',(0.,0.,0.));",
     {"VERTEX_POINT.vertex_geometry holds a reference to NAME_ATTRIBUTE where the schema allows a reference to "
      "POINT: 1 instance (#1)"}},
    {"AggregateOfEntitiesUndescribedUnrelated",
     "#1=STYLED_ITEM('',(#2),#3);#2=NAME_ATTRIBUTE('n',#3);#3=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.styles holds a reference to NAME_ATTRIBUTE where the schema allows a reference to "
      "PRESENTATION_STYLE_ASSIGNMENT: 1 instance (#1)"}},
    {"AggregateOfEntitiesUndescribedSubtypeOfUndescribed",
     "#1=REPRESENTATION('',(#2),#3);#2=BOXED_HALF_SPACE('',#4,.T.,#5);",
     {},
     "REPRESENTATION.items"},
    {"SelectOfEntitiesUndescribedUnrelated",
     "#1=STYLED_ITEM('',(),#2);#2=NAME_ATTRIBUTE('n',#3);#3=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.item holds a reference to NAME_ATTRIBUTE where the schema allows a STYLED_ITEM_TARGET: 1 "
      "instance (#1)"}},
    {"SelectOfEntitiesUndescribedSubtype",
     "#1=STYLED_ITEM('',(),#2);#2=BLOCK('',#3,1.,1.,1.);",
     {},
     "STYLED_ITEM.item"},
    {"AggregateOfSelectOfEntitiesUndescribedUnrelated",
     "#1=PRESENTATION_LAYER_ASSIGNMENT('a','b',(#2));#2=NAME_ATTRIBUTE('n',#3);#3=CARTESIAN_POINT('',(0.,0.,0.));",
     {"PRESENTATION_LAYER_ASSIGNMENT.assigned_items holds a reference to NAME_ATTRIBUTE where the schema allows a "
      "LAYERED_ITEM"}},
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
     "#1=STYLED_ITEM('',(),.X.);",
     {"STYLED_ITEM.item holds an enumeration where the schema allows a STYLED_ITEM_TARGET"}},
    {"SelectOfEntitiesLogical",
     "#1=STYLED_ITEM('',(),.T.);",
     {"STYLED_ITEM.item holds a logical where the schema allows a STYLED_ITEM_TARGET"}},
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
     "#1=VALUE_REPRESENTATION_ITEM('',.X.);",
     {"VALUE_REPRESENTATION_ITEM.value_component holds an enumeration where the schema allows a MEASURE_VALUE"}},
    {"SelectOfMeasuresLogical",
     "#1=VALUE_REPRESENTATION_ITEM('',.T.);",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a logical where the schema allows a MEASURE_VALUE"}},
    {"SelectOfMeasuresTypedNonMember",
     "#1=VALUE_REPRESENTATION_ITEM('',LABEL('x'));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a typed value of LABEL where the schema allows a "
      "MEASURE_VALUE"}},
    // A member taken holds what its own type allows.
    {"SelectOfMeasuresTypedRealString",
     "#1=VALUE_REPRESENTATION_ITEM('',LENGTH_MEASURE('x'));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a string where the schema allows a number: 1 instance (#1)"}},
    {"SelectOfMeasuresTypedRealLogical",
     "#1=VALUE_REPRESENTATION_ITEM('',LENGTH_MEASURE(.T.));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a logical where the schema allows a number"}},
    {"SelectOfMeasuresTypedRealEnumeration",
     "#1=VALUE_REPRESENTATION_ITEM('',LENGTH_MEASURE(.X.));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds an enumeration where the schema allows a number"}},
    {"SelectOfMeasuresTypedRealList",
     "#1=VALUE_REPRESENTATION_ITEM('',LENGTH_MEASURE((1.,2.)));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a list where the schema allows a number"}},
    {"SelectOfMeasuresTypedStringNumber",
     "#1=VALUE_REPRESENTATION_ITEM('',DESCRIPTIVE_MEASURE(5.));",
     {"VALUE_REPRESENTATION_ITEM.value_component holds a number where the schema allows a string"}},
    {"SelectOfMeasuresTypedInteger",
     "#1=VALUE_REPRESENTATION_ITEM('',LENGTH_MEASURE(5));",
     {},
     "VALUE_REPRESENTATION_ITEM.value_component"},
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
    {"AggregateOfSelectWithDefinedTypesTypedUnknownItem",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((NULL_STYLE(.VOID.)));",
     {"PRESENTATION_STYLE_ASSIGNMENT.styles holds .VOID., which NULL_STYLE does not define"}},
    {"AggregateOfSelectWithDefinedTypesTypedNumber",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((NULL_STYLE(1.)));",
     {"PRESENTATION_STYLE_ASSIGNMENT.styles holds a number where the schema allows an enumeration of NULL_STYLE"}},
    {"AggregateOfSelectWithDefinedTypesTypedNonMember",
     "#1=PRESENTATION_STYLE_ASSIGNMENT((LENGTH_MEASURE(1.)));",
     {"PRESENTATION_STYLE_ASSIGNMENT.styles holds a typed value of LENGTH_MEASURE where the schema allows a "
      "PRESENTATION_STYLE_SELECT"}},
    // Each simple type by each value of another kind; a typed value is read by its payload.
    {"RealString",
     "#1=COLOUR_RGB('','red',0.4,0.6);",
     {"COLOUR_RGB.red holds a string where the schema allows a number: 1 instance (#1)"}},
    {"RealEnumeration",
     "#1=COLOUR_RGB('',.RED.,0.4,0.6);",
     {"COLOUR_RGB.red holds an enumeration where the schema allows a number"}},
    {"RealLogical",
     "#1=COLOUR_RGB('',.T.,0.4,0.6);",
     {"COLOUR_RGB.red holds a logical where the schema allows a number"}},
    {"RealBinary",
     "#1=COLOUR_RGB('',\"0FF\",0.4,0.6);",
     {"COLOUR_RGB.red holds a binary value where the schema allows a number"}},
    {"RealList", "#1=COLOUR_RGB('',(0.2),0.4,0.6);", {"COLOUR_RGB.red holds a list where the schema allows a number"}},
    {"RealReference",
     "#1=COLOUR_RGB('',#1,0.4,0.6);",
     {"COLOUR_RGB.red holds a reference to COLOUR_RGB where the schema allows a number"}},
    {"RealClean",
     "#1=COLOUR_RGB('',1,0.4,0.6);#2=COLOUR_RGB('',POSITIVE_RATIO_MEASURE(0.2),0.4,0.6);",
     {},
     "COLOUR_RGB.red"},
    {"RealTypedString",
     "#1=COLOUR_RGB('',LABEL('red'),0.4,0.6);",
     {"COLOUR_RGB.red holds a typed value of LABEL where the schema allows a number"}},
    {"IntegerString",
     "#1=COORDINATED_UNIVERSAL_TIME_OFFSET('one',$,.AHEAD.);",
     {"COORDINATED_UNIVERSAL_TIME_OFFSET.hour_offset holds a string where the schema allows a number"}},
    {"IntegerLogical",
     "#1=COORDINATED_UNIVERSAL_TIME_OFFSET(.F.,$,.AHEAD.);",
     {"COORDINATED_UNIVERSAL_TIME_OFFSET.hour_offset holds a logical where the schema allows a number"}},
    {"IntegerClean",
     "#1=COORDINATED_UNIVERSAL_TIME_OFFSET(1,$,.AHEAD.);",
     {},
     "COORDINATED_UNIVERSAL_TIME_OFFSET.hour_offset"},
    {"NumberString",
     "#1=INT_LITERAL('seven');",
     {"INT_LITERAL.the_value holds a string where the schema allows a number"}},
    {"StringNumber",
     "#1=APPLICATION_CONTEXT(7.);",
     {"APPLICATION_CONTEXT.application holds a number where the schema allows a string: 1 instance (#1)"}},
    {"StringEnumeration",
     "#1=APPLICATION_CONTEXT(.DESIGN.);",
     {"APPLICATION_CONTEXT.application holds an enumeration where the schema allows a string"}},
    {"StringLogical",
     "#1=APPLICATION_CONTEXT(.U.);",
     {"APPLICATION_CONTEXT.application holds an unknown logical where the schema allows a string"}},
    {"StringBinary",
     "#1=APPLICATION_CONTEXT(\"0FF\");",
     {"APPLICATION_CONTEXT.application holds a binary value where the schema allows a string"}},
    {"StringReference",
     "#1=APPLICATION_CONTEXT(#1);",
     {"APPLICATION_CONTEXT.application holds a reference to APPLICATION_CONTEXT where the schema allows a string"}},
    {"StringTypedNumber",
     "#1=APPLICATION_CONTEXT(LENGTH_MEASURE(1.));",
     {"APPLICATION_CONTEXT.application holds a typed value of LENGTH_MEASURE where the schema allows a string"}},
    {"StringClean",
     "#1=APPLICATION_CONTEXT('design');#2=APPLICATION_CONTEXT(LABEL('design'));",
     {},
     "APPLICATION_CONTEXT.application"},
    {"BooleanString",
     "#1=FACE_BOUND('',$,'yes');",
     {"FACE_BOUND.orientation holds a string where the schema allows a BOOLEAN"}},
    {"BooleanNumber",
     "#1=FACE_BOUND('',$,1);",
     {"FACE_BOUND.orientation holds a number where the schema allows a BOOLEAN"}},
    {"BooleanUnknown",
     "#1=FACE_BOUND('',$,.U.);",
     {"FACE_BOUND.orientation holds an unknown logical where the schema allows a BOOLEAN"}},
    {"BooleanClean", "#1=FACE_BOUND('',$,.F.);", {}, "FACE_BOUND.orientation"},
    {"LogicalString",
     "#1=COMPOSITE_CURVE('',(),'no');",
     {"COMPOSITE_CURVE.self_intersect holds a string where the schema allows a LOGICAL"}},
    {"LogicalUnknown", "#1=COMPOSITE_CURVE('',(),.U.);", {}, "COMPOSITE_CURVE.self_intersect"},
    {"EnumerationString",
     "#1=SURFACE_STYLE_USAGE('BOTH',#2);#2=SURFACE_SIDE_STYLE('',());",
     {"SURFACE_STYLE_USAGE.side holds a string where the schema allows an enumeration of SURFACE_SIDE"}},
    {"EnumerationLogical",
     "#1=SURFACE_STYLE_USAGE(.T.,#2);#2=SURFACE_SIDE_STYLE('',());",
     {"SURFACE_STYLE_USAGE.side holds a logical where the schema allows an enumeration of SURFACE_SIDE"}},
    // Each element of a list of numbers.
    {"ListOfRealsString",
     "#1=CARTESIAN_POINT('',(20.,'ten',5.));",
     {"CARTESIAN_POINT.coordinates holds a string where the schema allows a number: 1 instance (#1)"}},
    {"ListOfRealsLogical",
     "#1=DIRECTION('',(1.,0.,.T.));",
     {"DIRECTION.direction_ratios holds a logical where the schema allows a number"}},
    {"ListOfRealsReference",
     "#1=DIRECTION('',(1.,#1,0.));",
     {"DIRECTION.direction_ratios holds a reference to DIRECTION where the schema allows a number"}},
    {"ListOfIntegersString",
     "#1=B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.UNSPECIFIED.,.F.,.F.,(2,'two'),(0.,1.),.UNSPECIFIED.);"
     "#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"B_SPLINE_CURVE_WITH_KNOTS.knot_multiplicities holds a string where the schema allows a number"},
     "B_SPLINE_CURVE_WITH_KNOTS.knots"},
    {"ListOfParameterValuesEnumeration",
     "#1=B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,.ONE.),.UNSPECIFIED.);"
     "#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"B_SPLINE_CURVE_WITH_KNOTS.knots holds an enumeration where the schema allows a number"},
     "B_SPLINE_CURVE_WITH_KNOTS.knot_multiplicities"},
    {"ListOfStringsNumbers",
     "#1=COMPOSITE_TEXT('',(1.,2.));",
     {"COMPOSITE_TEXT.collected_text holds a number where the schema allows a TEXT_OR_CHARACTER"}},
    // A subtype's narrower type, where every edition the file may be of narrows it so.
    {"RedeclaredSelectWrongReference",
     "#1=ANNOTATION_PLANE('',(),#2,$);#2=TESSELLATED_GEOMETRIC_SET('',());",
     {"ANNOTATION_PLANE.item holds a reference to TESSELLATED_GEOMETRIC_SET where the schema allows a "
      "PLANE_OR_PLANAR_BOX: 1 instance (#1)"},
     nullptr,
     kAp242e2},
    {"RedeclaredSelectClean",
     "#1=ANNOTATION_PLANE('',(),#2,$);#2=PLANE('',#3);#3=AXIS2_PLACEMENT_3D('',#4,$,$);"
     "#4=CARTESIAN_POINT('',(0.,0.,0.));",
     {},
     "ANNOTATION_PLANE.item",
     kAp242e2},
    {"RedeclaredInAllEditions",
     "#1=GEOMETRIC_ITEM_SPECIFIC_USAGE('','',$,$,#2);#2=ORIENTED_EDGE('',*,*,$,.T.);",
     {"GEOMETRIC_ITEM_SPECIFIC_USAGE.identified_item holds a reference to ORIENTED_EDGE where the schema allows a "
      "GEOMETRIC_MODEL_ITEM"},
     nullptr,
     kAp242},
    {"RedeclaredOtherwiseInAp214",
     "#1=GEOMETRIC_ITEM_SPECIFIC_USAGE('','',$,$,#2);#2=ORIENTED_EDGE('',*,*,$,.T.);",
     {"GEOMETRIC_ITEM_SPECIFIC_USAGE.identified_item holds a reference to ORIENTED_EDGE where the schema allows a "
      "reference to GEOMETRIC_REPRESENTATION_ITEM"}},
    {"RedeclaredInSomeEditionsOnly",
     "#1=DRAUGHTING_MODEL_ITEM_ASSOCIATION_WITH_PLACEHOLDER('','',$,$,#2,$);"
     "#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {},
     "identified_item",
     kAp242},
    {"RedeclaredOfUnknownProtocol",
     "#1=ANNOTATION_PLANE('',(),#2,$);#2=TESSELLATED_GEOMETRIC_SET('',());",
     {},
     "ANNOTATION_PLANE.item",
     "SOME_OTHER_SCHEMA"},
    // A bound by the file's own protocol.
    {"BoundOfAp214",
     "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.styles has fewer elements than the schema's bound of 1: 1 instance (#1)"}},
    {"BoundOfAp203",
     "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.styles has fewer elements than the schema's bound of 1"},
     nullptr,
     "CONFIG_CONTROL_DESIGN"},
    {"BoundOfAp242e1",
     "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {"STYLED_ITEM.styles has fewer elements than the schema's bound of 1"},
     nullptr,
     kAp242e1},
    {"BoundOfAp242e2",
     "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {},
     "STYLED_ITEM.styles",
     kAp242e2},
    {"BoundOfAp242AnyEdition",
     "#1=STYLED_ITEM('',(),#2);#2=CARTESIAN_POINT('',(0.,0.,0.));",
     {},
     "STYLED_ITEM.styles",
     kAp242},
    // An attribute required or OPTIONAL by the file's own protocol.
    {"RequiredByAp214",
     "#1=CURVE_STYLE('',#2,POSITIVE_LENGTH_MEASURE(0.1),$);#2=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');",
     {"CURVE_STYLE.curve_colour is unset, which the schema requires: 1 instance (#1)"}},
    {"OptionalInAp242e2",
     "#1=CURVE_STYLE('',#2,POSITIVE_LENGTH_MEASURE(0.1),$);#2=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');",
     {},
     "CURVE_STYLE.curve_colour",
     kAp242e2},
    {"RequiredByAp242e1",
     "#1=POINT_STYLE('',#2,POSITIVE_LENGTH_MEASURE(1.),$);#2=PRE_DEFINED_MARKER('dot');",
     {"POINT_STYLE.marker_colour is unset, which the schema requires"},
     nullptr,
     kAp242e1},
    {"OptionalInSomeAp242Edition",
     "#1=POINT_STYLE('',#2,POSITIVE_LENGTH_MEASURE(1.),$);#2=PRE_DEFINED_MARKER('dot');",
     {},
     "POINT_STYLE.marker_colour",
     kAp242},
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

// Checks that each named line appears exactly once and that the absent text, when given, does not
// appear. A case with an empty named list and a null absent text asserts nothing beyond running
// the read.
TEST_P(ValueRules, NamesWhatTheSlotDoesNotTake) {
  // A reference into kRuleCases, which lives for the whole program, so holding it across the read
  // is fine.
  const RuleCase& c = GetParam();
  // One read per case; every check below searches this same string, so messages from every
  // instance of the case are in it together.
  const std::string messages = messagesOf(c.data, c.schema);
  // An empty list, as in the clean cases, skips the loop, leaving only the absent check.
  for (const char* line : c.named) {
    const size_t at = messages.find(line);
    // The failure output gives the missing line and then the full message text, so a near miss in
    // wording can be seen next to what the reader wrote.
    EXPECT_NE(at, std::string::npos) << line << "\n" << messages;
    // Skips the duplicate check for a line not found. There, at + 1 would wrap npos around to 0
    // and search the whole text again, to no purpose.
    if (at != std::string::npos) {
      // Searching from at + 1 finds any second copy that starts after the first one's start. This
      // is how "once per type" is held: if STYLED_ITME were reported on two lines, the second find
      // would return an offset and the case would fail.
      EXPECT_EQ(messages.find(line, at + 1), std::string::npos) << line;
    }
  }
  // Only cases that set absent reach this check; TypeOfAProtocol uses "does not hold" to check
  // that no entity type at all is reported as unknown.
  if (c.absent) {
    // A single find anywhere in the text is enough to fail, so an absent text that is too short,
    // such as a bare type name, would also reject messages about other slots.
    EXPECT_EQ(messages.find(c.absent), std::string::npos) << messages;
  }
}

// Each case becomes its own test, named Slots/ValueRules.NamesWhatTheSlotDoesNotTake/ followed by
// the case name, for example .../EntityNumber, so a gtest filter can run one case alone. ValuesIn
// copies each RuleCase out of the array.
INSTANTIATE_TEST_SUITE_P(Slots, ValueRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
