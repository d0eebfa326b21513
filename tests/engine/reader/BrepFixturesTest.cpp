// Solids, shells and faces written by Open CASCADE, read into the kernel:
// topology counts, box, volume and area against the fixtures' manifest.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BrepTestSupport.h"
#include "DataDrivenSuite.h"

namespace {

using namespace brep_test;

// The few fields of a manifest line the tests need.
struct Expected {
  std::string file;
  std::string fixture;
  std::map<std::string, double> numbers;  // solids ... vertices, volume, area, exact_volume, exact_area
  std::vector<double> box;
};

double NumberAfter(const std::string& line, const std::string& key, bool* found) {
  const std::size_t at = line.find("\"" + key + "\":");
  *found = at != std::string::npos;
  return *found ? std::strtod(line.c_str() + at + key.size() + 3, nullptr) : 0.0;
}

std::string TextAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 4;
  return line.substr(start, line.find('"', start) - start);
}

std::vector<Expected> ReadManifest() {
  std::vector<Expected> out;
  std::ifstream in(SharedDir() + "/fixtures-occt/manifest.jsonl");
  for (std::string line; std::getline(in, line);) {
    Expected e;
    e.file = TextAfter(line, "file");
    e.fixture = TextAfter(line, "fixture");
    for (const char* key :
         {"solids", "shells", "faces", "edges", "vertices", "volume", "area", "exact_volume", "exact_area"}) {
      bool found = false;
      const double value = NumberAfter(line, key, &found);
      if (found) e.numbers[key] = value;
    }
    const std::size_t box = line.find("\"bbox\":[");
    if (box != std::string::npos) {
      const char* p = line.c_str() + box + 8;
      for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        e.box.push_back(std::strtod(p, &end));
        p = end + 1;
      }
    }
    out.push_back(e);
  }
  return out;
}

// Fixtures of solids, shells and faces (wire, points and assemblies are other readers' work).
const std::set<std::string> kSolidFixtures = {"box",   "cylinder", "cone",    "cone_apex", "sphere", "torus", "loft",
                                              "nurbs", "fillet",   "holebox", "void",      "shell",  "face",  "inch"};

// Open CASCADE makes degenerate edges (and their vertices) at poles and apexes
// where the file has none: a sphere bounded by a vertex loop, a cone's apex.
// A filleted box's eight corner patches each have a pole edge there.
const std::map<std::string, std::pair<int, int>> kDegenerateEdgesAndVertices = {
    {"sphere", {3, 2}}, {"cone_apex", {1, 0}}, {"void", {3, 2}}, {"fillet", {8, 0}}};

// Open CASCADE's box of the free b-spline face comes from its mesh: the
// patch's bump reaches z = 4 exactly at its centre (a degree-4 Bezier whose
// central control values weigh to 1024/256).
const std::map<std::string, std::pair<int, double>> kExactBoxValues = {{"face", {5, 4.0}}};

std::vector<Expected> SolidFixtures() {
  std::vector<Expected> out;
  for (const Expected& e : ReadManifest())
    if (kSolidFixtures.count(e.fixture) != 0) out.push_back(e);
  return out;
}

void PrintTo(const Expected& e, std::ostream* out) { *out << e.file; }

class BrepFixture : public ::testing::TestWithParam<Expected> {};

TEST_P(BrepFixture, ReadsWithCountsBoxVolumeAndArea) {
  const Expected& e = GetParam();
  LoadedDesign design(SharedDir() + "/fixtures-occt/" + e.file);
  ASSERT_NE(design.design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const std::vector<dv_Handle> bodies{LoadAllShapeRepresentations(&reader)};
  const TopologyCounts counts = CountTopology(bodies);
  const auto degenerate = kDegenerateEdgesAndVertices.count(e.fixture) ? kDegenerateEdgesAndVertices.at(e.fixture)
                                                                       : std::pair<int, int>{0, 0};
  EXPECT_EQ(counts.solids, e.numbers.at("solids"));
  // A free face is a one-face open shell here.
  EXPECT_EQ(counts.shells, e.fixture == "face" ? 1 : e.numbers.at("shells"));
  EXPECT_EQ(counts.faces, e.numbers.at("faces"));
  EXPECT_EQ(counts.edges, e.numbers.at("edges") - degenerate.first);
  EXPECT_EQ(counts.vertices, e.numbers.at("vertices") - degenerate.second);

  const Measures m = Measure(bodies);
  double size = 0.0;
  for (int d = 0; d < 3; ++d) size = std::max(size, e.box[d + 3] - e.box[d]);
  // The manifest's boxes carry Open CASCADE's 1e-7 enlargement.
  for (int i = 0; i < 6; ++i) {
    const auto exact = kExactBoxValues.find(e.fixture);
    const double expected =
        exact != kExactBoxValues.end() && exact->second.first == i ? exact->second.second : e.box[i];
    EXPECT_NEAR(m.box[i], expected, 1e-6 * size + 1.1e-7) << "box " << i;
  }

  const bool exact = e.numbers.count("exact_area") != 0;
  const double area = exact ? e.numbers.at("exact_area") : e.numbers.at("area");
  // Open CASCADE's own figures on b-spline faces are about 3e-4 off.
  EXPECT_NEAR(m.area, area, (exact ? 1e-4 : 1e-3) * area) << "area";
  if (e.numbers.at("solids") > 0) {
    const bool exact_volume = e.numbers.count("exact_volume") != 0;
    const double volume = exact_volume ? e.numbers.at("exact_volume") : e.numbers.at("volume");
    EXPECT_NEAR(m.volume, volume, (exact_volume ? 1e-4 : 1e-3) * volume) << "volume";
  }
}

std::string FixtureName(const ::testing::TestParamInfo<Expected>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.'));
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

TEST(BrepFixtureFiles, AreFound) {
  pellam_test::ExpectCases(SolidFixtures().size(), SharedDir() + "/fixtures-occt/manifest.jsonl");
}

INSTANTIATE_TEST_SUITE_P(OpenCascade, BrepFixture, ::testing::ValuesIn(SolidFixtures()), FixtureName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BrepFixture);

}  // namespace
