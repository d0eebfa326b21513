// Selected instances (-e): a table of selections on one file and what each
// gives in the one body that is made of them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BrepTestSupport.h"
#include "dravon/dravon.h"

namespace {

using namespace brep_test;

template <typename Get>
int CountListed(Get get, dv_Handle owner) {
  int count = 0;
  dv_Handle* list = nullptr;
  get(owner, &count, &list);
  dv_free(&list);
  return count;
}

struct Selection {
  const char* name;
  std::set<long> ids;
  int volumes;
  int solids;  // volumes of a closed shell
  int faces;
  int free_edges;
  int free_vertices;
};

void PrintTo(const Selection& s, std::ostream* out) { *out << s.name; }

class SelectedProduct : public ::testing::TestWithParam<Selection> {};

// nist stc_07: solid #210 with closed shell #219 (304 faces, #261 one of
// them), open shell #117 of one face, edge curve #133, and in the geometric
// set #46 the point #40 and the composite curve #56 of one segment.
TEST_P(SelectedProduct, OneBodyOfTheSelectedInstances) {
  const Selection& s = GetParam();
  const std::string path = SharedDir() + "/corpus/nist/nist_stc_07_asme1_ap242-e3.stp";
  if (!std::ifstream(path).good()) SHARED_DATA_ABSENT() << path;
  LoadedDesign design(path);
  ASSERT_NE(design.design(), nullptr);
  dv_clrall();
  dv_SetDefaultTolerance();
  ko_QnStepToGavOpt options;
  options.EntityID = s.ids;
  STEP2VOD reader(&options);
  reader.LoadSelectedProduct(options.EntityID, "stc_07");

  std::vector<dv_Handle> bodies;
  int count = 0;
  dv_Handle* all = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &all);
  bodies.assign(all, all + count);
  dv_free(&all);
  ASSERT_EQ(bodies.size(), 1u);
  std::string name;
  dv_GetBodyName(bodies[0], &name);
  EXPECT_EQ(name, "stc_07");
  const TopologyCounts topology = CountTopology(bodies);
  EXPECT_EQ(topology.volumes, s.volumes);
  EXPECT_EQ(topology.shells, s.volumes);
  EXPECT_EQ(topology.solids, s.solids);
  EXPECT_EQ(topology.faces, s.faces);
  EXPECT_EQ(CountListed(dv_GetAllIsoEdge, bodies[0]), s.free_edges);
  EXPECT_EQ(CountListed(dv_GetAllIsoVertex, bodies[0]), s.free_vertices);
}

INSTANTIATE_TEST_SUITE_P(
    NistStc07, SelectedProduct,
    ::testing::Values(Selection{"Nothing", {}, 0, 0, 0, 0, 0}, Selection{"UnknownNumber", {999999}, 0, 0, 0, 0, 0},
                      Selection{"Face", {261}, 1, 0, 1, 0, 0}, Selection{"ClosedShell", {219}, 1, 1, 304, 0, 0},
                      Selection{"Solid", {210}, 1, 1, 304, 0, 0}, Selection{"OpenShell", {117}, 1, 0, 1, 0, 0},
                      Selection{"EdgeCurve", {133}, 0, 0, 0, 1, 0},
                      Selection{"PointInGeometricSet", {40}, 0, 0, 0, 0, 1},
                      Selection{"CurveInGeometricSet", {56}, 0, 0, 0, 1, 0},
                      // Numbers above a curve's are still examined.
                      Selection{"PointCurveAndFace", {40, 133, 261}, 1, 0, 1, 1, 1},
                      Selection{"TwoSolidsWorth", {117, 210}, 2, 1, 305, 0, 0}),
    [](const ::testing::TestParamInfo<Selection>& info) { return std::string(info.param.name); });

}  // namespace
