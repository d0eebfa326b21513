/*
 * Checks the STEPUtil queries that find the entities referring to an object, and the null-aware
 * string comparisons. Each query test reads a small data section through StepSnippet, which builds
 * the back-pointer index the queries walk. The expectations show which user comes first, how an
 * attribute name narrows or falls back, and what null, in-memory or unindexed objects give.
 */
#include <gtest/gtest.h>

#include "StepSnippet.h"
#include "core/STEPUtilQueries.h"

namespace {

// A plane #5 with face #6, styled by #14 and overridden on the face by #15; point #1 is the
// location of #4, #16 and #17.
const char* const kStyledFace =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#2=DIRECTION('',(0.,0.,1.));\n"
    "#3=DIRECTION('',(1.,0.,0.));\n"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n"
    "#5=PLANE('',#4);\n"
    "#6=ADVANCED_FACE('',(),#5,.T.);\n"
    "#7=COLOUR_RGB('',1.,0.,0.);\n"
    "#8=FILL_AREA_STYLE_COLOUR('',#7);\n"
    "#9=FILL_AREA_STYLE('',(#8));\n"
    "#10=SURFACE_STYLE_FILL_AREA(#9);\n"
    "#11=SURFACE_SIDE_STYLE('',(#10));\n"
    "#12=SURFACE_STYLE_USAGE(.BOTH.,#11);\n"
    "#13=PRESENTATION_STYLE_ASSIGNMENT((#12));\n"
    "#14=STYLED_ITEM('',(#13),#5);\n"
    "#15=OVER_RIDING_STYLED_ITEM('',(#13),#6,#14);\n"
    "#16=AXIS1_PLACEMENT('',#1,#3);\n"
    "#17=AXIS2_PLACEMENT_3D('',#1,#3,$);\n";

TEST(STEPUtilQueries, UsersByTypeAndAttribute) {
  StepSnippet step(kStyledFace);
  // Subtypes count: the over-riding styled item is a styled item.
  EXPECT_EQ(STEPUtil::FindUserOfType(step[6], "styled_item"), step[15]);
  // No presentation_layer_assignment exists in the data, so the query returns null.
  EXPECT_EQ(STEPUtil::FindUserOfType(step[6], "presentation_layer_assignment"), nullptr);

  // Nothing refers to the point through "axis": the user through "location" is found instead.
  EXPECT_EQ(STEPUtil::FindUserOfTypeByAttribute(step[1], "axis2_placement_3d", "axis"), step[4]);
  // The direction is the ref_direction of #4 and the axis of #16 and #17.
  EXPECT_EQ(STEPUtil::FindUserOfType(step[3], "axis2_placement_3d"), step[4]);
  // Naming the attribute skips #4, which holds #3 as ref_direction, and finds #17, which holds it
  // as axis.
  EXPECT_EQ(STEPUtil::FindUserOfTypeByAttribute(step[3], "axis2_placement_3d", "axis"), step[17]);
  EXPECT_EQ(STEPUtil::FindUserOfTypeByAttribute(step[3], "axis1_placement", "axis"), step[16]);
  // An attribute that no placement has does not empty the result: the first placement user of #3,
  // #4, comes back.
  EXPECT_EQ(STEPUtil::FindUserOfTypeByAttribute(step[3], "placement", "no_such_attribute"), step[4]);

  RosePtrList list;
  // #2 is the axis of #4 only, so the list gets that one entry.
  EXPECT_TRUE(STEPUtil::GetUsedin(step[2], "axis2_placement_3d", "axis", &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.get(0), step[4]);
  // No entity holds #2 as ref_direction, yet the call reports true for this attribute of the type,
  // and the list holds one entry.
  EXPECT_TRUE(STEPUtil::GetUsedin(step[2], "axis2_placement_3d", "ref_direction", &list));
  EXPECT_EQ(list.size(), 1u);
  // An attribute the type lacks, or an unknown type, makes the call report false.
  EXPECT_FALSE(STEPUtil::GetUsedin(step[2], "axis2_placement_3d", "radius", &list));
  EXPECT_FALSE(STEPUtil::GetUsedin(step[2], "no_such_type", "axis", &list));
  // The failed calls left the list as it was.
  EXPECT_EQ(list.size(), 1u);

  std::vector<RoseObject*> users;
  // #4, #16 and #17 each place #1, so three users are appended; the result is the vector's size,
  // and the second call appends the same three again for six.
  EXPECT_EQ(STEPUtil::CollectUsersOfType(step[1], "placement", &users), 3u);
  EXPECT_EQ(STEPUtil::CollectUsersOfType(step[1], "placement", &users), 6u);
  EXPECT_EQ(users[0], step[4]);
  EXPECT_EQ(users[1], step[16]);
}

TEST(STEPUtilQueries, MissingObjectsFindNothing) {
  StepSnippet step(kStyledFace);
  // An entity made in memory after reading, not one read from the data.
  RoseObject* made_in_memory = stp_styled_item::create(step.design());
  stp_cartesian_point* fresh_point = stp_cartesian_point::create(step.design());
  made_in_memory->setValue("item", RoseValue::ref(fresh_point));
  // Even with the index rebuilt after this reference, each query below expects no styled item
  // using the fresh point, just as for null.
  step.design()->buildBackPointers();

  std::vector<RoseObject*> users;
  RosePtrList list;
  for (RoseObject* object : {static_cast<RoseObject*>(nullptr), static_cast<RoseObject*>(fresh_point)}) {
    EXPECT_EQ(STEPUtil::FindUserOfType(object, "styled_item"), nullptr);
    EXPECT_EQ(STEPUtil::FindUserOfTypeByAttribute(object, "styled_item", "item"), nullptr);
    EXPECT_EQ(STEPUtil::CollectUsersOfType(object, "styled_item", &users), 0u);
    EXPECT_FALSE(STEPUtil::GetUsedin(object, "styled_item", "item", &list));
  }
  // A null output vector gives zero, though #1 has three placement users.
  EXPECT_EQ(STEPUtil::CollectUsersOfType(step[1], "placement", nullptr), 0u);

  // Without the back-pointer index no user is seen.
  step.design()->releaseBackPointers();
  // Releasing the index hides #15, which the first test found as a user of #6.
  EXPECT_EQ(STEPUtil::FindUserOfType(step[6], "styled_item"), nullptr);
}

TEST(STEPUtilQueries, NullSafeComparisons) {
  // Expected results of the four comparisons; any null argument makes all four false, the
  // not-equal ones included.
  const struct {
    const char* a;
    const char* b;
    bool equal, not_equal, equal_no_case, not_equal_no_case;
  } cases[] = {
      {nullptr, nullptr, false, false, false, false},
      {nullptr, "x", false, false, false, false},
      {"x", nullptr, false, false, false, false},
      {"black", "black", true, false, true, false},
      {"black", "BLACK", false, true, true, false},
      {"black", "white", false, true, false, true},
      {"", "", true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
    EXPECT_EQ(STEPUtil::IsEqual(c.a, c.b), c.equal);
    EXPECT_EQ(STEPUtil::IsNotEqual(c.a, c.b), c.not_equal);
    EXPECT_EQ(STEPUtil::IsEqualNoCase(c.a, c.b), c.equal_no_case);
    EXPECT_EQ(STEPUtil::IsNotEqualNoCase(c.a, c.b), c.not_equal_no_case);
  }
  // The first 11 characters agree; the 12th is '1' against '8'.
  EXPECT_TRUE(STEPUtil::IsEqualN("ISO-10303-21", "ISO-10303-28", 11));
  EXPECT_FALSE(STEPUtil::IsEqualN("ISO-10303-21", "ISO-10303-28", 12));
  EXPECT_TRUE(STEPUtil::IsEqualNNoCase("iso-10303-21", "ISO-10303-28", 11));
  // A null string gives false even when zero characters are compared.
  EXPECT_FALSE(STEPUtil::IsEqualN(nullptr, "ISO", 0));
  EXPECT_FALSE(STEPUtil::IsEqualNNoCase("ISO", nullptr, 0));
}

}  // namespace
