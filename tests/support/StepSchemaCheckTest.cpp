// The schema check that guards every STEP file the tests write: one small
// file per rule it enforces, against the real long forms.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "ExpressSchema.h"
#include "SharedDir.h"
#include "StepSchemaCheck.h"
#include "TestFolder.h"

namespace {

using pellam_test::SchemaFaultKind;

// Builds a whole Part 21 file: a header with a comment, the three header entities, the given name
// inside FILE_SCHEMA, and the data section closed by ENDSEC, so a case supplies only instance
// lines, each ending in ";\n".
std::string Part21(const std::string& file_schema, const std::string& data) {
  return "ISO-10303-21;\nHEADER;\n/* a comment */\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('a','2026-01-01T00:00:00',(''),(''),'','','');\nFILE_SCHEMA(('" +
         file_schema + "'));\nENDSEC;\nDATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

constexpr const char* kAp214 = "AUTOMOTIVE_DESIGN";
// Instances #1 to #3 come before every case's data, so cases can refer to a point, a direction and
// dimensional exponents; a case that defines one of these numbers again, as the #2 case does,
// yields DuplicateInstance.
constexpr const char* kPoints =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n"
    "#3=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n";

// The expected kinds are compared as a set, so the number of faults of each kind does not matter,
// and an empty set demands a file with no fault at all.
struct Case {
  const char* name;
  std::string file_schema;
  std::string data;  // after kPoints
  std::set<SchemaFaultKind> faults;
};

// Without the express folder the test goes to SHARED_DATA_ABSENT with the folder's name instead of
// running the cases.
TEST(StepSchemaCheck, FindsEachFaultItChecks) {
  if (!std::filesystem::is_directory(pellam_test::ExpressDir()))
    SHARED_DATA_ABSENT() << "no long forms in " << pellam_test::ExpressDir();
  using K = SchemaFaultKind;
  // Only the first case and the earlier-AP214 conversion-based unit expect no fault; the two AP214
  // unit cases differ only in the edition inside the FILE_SCHEMA braces, so the edition alone
  // decides whether NAMED_UNIT(#3) is a value where a subtype derives the attribute.
  const Case cases[] = {
      {"valid, with a comment, a typed value and an inherited attribute",
       kAp214,
       "#4=AXIS2_PLACEMENT_3D('',#1,#2,$);\n#5=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
       "#6=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.),#5);\n/* #7 */#7=VECTOR('',#2,2.5);\n",
       {}},
      {"unknown entity", kAp214, "#4=NO_SUCH_ENTITY('');\n", {K::UnknownEntity}},
      {"too few values", kAp214, "#4=VECTOR('',#2);\n", {K::AttributeCount}},
      {"'$' in a mandatory attribute", kAp214, "#4=VECTOR($,#2,1.);\n", {K::UnsetMandatory}},
      {"'$' in an aggregate", kAp214, "#4=POLYLINE('',(#1,$));\n", {K::UnsetMandatory}},
      {"'*' where nothing derives", kAp214, "#4=VECTOR('',#2,*);\n", {K::DerivedValue}},
      {"a value where a subtype derives",
       kAp214,
       "#4=(LENGTH_UNIT()NAMED_UNIT(#3)SI_UNIT(.MILLI.,.METRE.));\n",
       {K::DerivedValue}},
      {"an empty [1:?] aggregate", kAp214, "#4=GEOMETRIC_CURVE_SET('',());\n", {K::AggregateSize}},
      {"more elements than the bounds", kAp214, "#4=DIRECTION('',(0.,0.,1.,0.));\n", {K::AggregateSize}},
      {"an enumeration item the schema lacks",
       kAp214,
       "#4=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.FOOT.));\n",
       {K::UnknownValue}},
      {"a typed value of no type", kAp214, "#4=LENGTH_MEASURE_WITH_UNIT(NO_SUCH_MEASURE(1.),#3);\n", {K::UnknownValue}},
      {"a reference to nothing", kAp214, "#4=AXIS2_PLACEMENT_3D('',#1,#99,$);\n", {K::DanglingReference}},
      {"an instance number twice", kAp214, "#2=DIRECTION('',(1.,0.,0.));\n", {K::DuplicateInstance}},
      {"partial records out of order",
       kAp214,
       "#4=(LENGTH_UNIT()SI_UNIT(.MILLI.,.METRE.)NAMED_UNIT(*));\n",
       {K::ComplexOrder}},
      {"lower-case order is not the order",
       kAp214,
       "#4=(B_SPLINE_CURVE(1,(#1,#1),.UNSPECIFIED.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,1.),.UNSPECIFIED.)"
       "BOUNDED_CURVE()CURVE()GEOMETRIC_REPRESENTATION_ITEM()REPRESENTATION_ITEM(''));\n",
       {K::ComplexOrder}},
      {"a partial record's supertype missing",
       kAp214,
       "#4=(LENGTH_UNIT()SI_UNIT(.MILLI.,.METRE.));\n",
       {K::ComplexIncomplete}},
      {"broken syntax", kAp214, "#4=VECTOR('',#2,1.;\n", {K::Unreadable}},
      // Edition 3 of AP214 derives a conversion-based unit's dimensions; the
      // editions before it do not.
      {"conversion-based unit of an earlier AP214",
       "AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }",
       "#4=(CONVERSION_BASED_UNIT('DEGREE',#5)NAMED_UNIT(#3)PLANE_ANGLE_UNIT());\n"
       "#5=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.01745),#6);\n"
       "#6=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n",
       {}},
      {"conversion-based unit of AP214 edition 3",
       "AUTOMOTIVE_DESIGN { 1 0 10303 214 3 1 1 1 }",
       "#4=(CONVERSION_BASED_UNIT('DEGREE',#5)NAMED_UNIT(#3)PLANE_ANGLE_UNIT());\n"
       "#5=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.01745),#6);\n"
       "#6=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n",
       {K::DerivedValue}},
      {"an entity AP203's second edition lacks",
       "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM_LF",
       "#4=PRODUCT_CATEGORY('part','');\n#5=PRODUCT_CATEGORY('detail','');\n"
       "#6=PRODUCT_CATEGORY_RELATIONSHIP('','',#4,#5);\n",
       {K::UnknownEntity}},
      {"a derived name given (AP242)",
       "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF",
       "#4=(CHARACTERIZED_OBJECT('view',$)CHARACTERIZED_REPRESENTATION()DRAUGHTING_MODEL()"
       "REPRESENTATION('view',(#1),#5));\n#5=REPRESENTATION_CONTEXT('','');\n",
       {K::DerivedValue}},
  };
  // One folder serves every case; each case overwrites case.stp before it is checked, so the check
  // always reads the current case.
  TestFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.Write("case.stp", Part21(c.file_schema, kPoints + c.data));
    const pellam_test::SchemaCheck check = pellam_test::CheckStepFile(file);
    // A skipped check has no faults, so without this assertion a skip would pass every case that
    // expects none.
    ASSERT_TRUE(check.checked) << check.skip_reason;
    // Reducing the faults to their kinds means an unexpected extra kind or a missing one fails the
    // case, with Summary listing what was found.
    std::set<SchemaFaultKind> kinds;
    for (const pellam_test::SchemaFault& fault : check.faults) kinds.insert(fault.kind);
    EXPECT_EQ(kinds, c.faults) << check.Summary();
  }
}

TEST(StepSchemaCheck, ChoosesTheLongFormByNameAndEdition) {
  if (!std::filesystem::is_directory(pellam_test::ExpressDir()))
    SHARED_DATA_ABSENT() << "no long forms in " << pellam_test::ExpressDir();
  // An empty long_form means the name has no long form in the folder: the check is skipped and
  // schema_file stays empty; the AP242 rows show the braces read with or without spaces inside
  // them.
  const struct {
    const char* file_schema;
    const char* long_form;  // empty: not checked
  } cases[] = {
      {"CONFIG_CONTROL_DESIGN", "ap203e1_config_control_design.exp"},
      {"AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }", "ap214e3_automotive_design.exp"},
      {"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF", "ap242e1_mim_lf_n8324.exp"},
      {"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 3 1 4 }", "ap242e2_mim_lf_n10517.exp"},
      {"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF {1 0 10303 442 4 1 4}", "ap242e3_mim_lf_n10962.exp"},
      {"STRUCTURAL_ANALYSIS_DESIGN", ""},
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_schema);
    const std::string file = folder.Write("case.stp", Part21(c.file_schema, kPoints));
    const pellam_test::SchemaCheck check = pellam_test::CheckStepFile(file);
    // *c.long_form is non-zero only for a non-empty name, so the STRUCTURAL_ANALYSIS_DESIGN row
    // expects an unchecked file.
    EXPECT_EQ(check.checked, *c.long_form != '\0') << check.skip_reason;
    EXPECT_EQ(check.schema_file, c.long_form);
    EXPECT_TRUE(check.faults.empty()) << check.Summary();
  }
  // A Part 28 XML file is not Part 21, so it is skipped rather than reported as Unreadable.
  const std::string xml = folder.Write("case.xml", "<?xml version=\"1.0\"?>\n<iso_10303_28/>\n");
  EXPECT_FALSE(pellam_test::CheckStepFile(xml).checked);
}

// An environment variable set for a scope, restored after it.
class ScopedVariable {
 public:
  // The previous value is read before setenv overwrites it; when getenv returns null, old_ stays
  // empty and the destructor unsets the variable instead.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_.has_value())
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every use here passes a
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Without the long forms a written file goes unchecked: a skip on a developer's
// machine, a failure naming the folder where the shared folder is required.
TEST(StepSchemaCheck, WithoutLongFormsFailsWhereTheSharedFolderIsRequired) {
  TestFolder folder;
  // EXPECT_NONFATAL_FAILURE's statement cannot refer to local non-static variables, so the path is
  // held in a static.
  static std::string file;
  file = folder.Write("case.stp", Part21(kAp214, kPoints));
  // The test folder has no express subfolder, so pointing the shared folder at it makes every long
  // form missing.
  ScopedVariable shared("PELLAM_SHARED_DIR", folder.path().string());
  const pellam_test::SchemaCheck check = pellam_test::CheckStepFile(file);
  EXPECT_FALSE(check.checked);
  EXPECT_TRUE(check.long_form_missing);
  {
    // The inner scope limits PELLAM_REQUIRE_SHARED=1 to this expectation, whose failure message
    // must contain the given text.
    ScopedVariable required("PELLAM_REQUIRE_SHARED", "1");
    EXPECT_NONFATAL_FAILURE(pellam_test::ExpectSchemaValid(file), "/express, and PELLAM_REQUIRE_SHARED is set");
  }
  // With the variable at "0" a missing long form is only a skip, so this call must add no failure;
  // the variables are restored in reverse order of declaration, before the folder is removed.
  ScopedVariable not_required("PELLAM_REQUIRE_SHARED", "0");
  pellam_test::ExpectSchemaValid(file);
}

}  // namespace
