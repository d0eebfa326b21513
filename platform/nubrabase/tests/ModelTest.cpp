// Model: clouds, projects, layers, visiting and boxes against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "Fixtures.h"
#include "TestFolder.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NbvClipPlanes.h"
#include "nubrabase/ProjectFile.h"

using namespace nbbase;

namespace {

// Widens each byte into one wchar_t without decoding, which round-trips only the ASCII paths that
// these tests build.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Visitor that records, for each point it is handed, its position after the cloud's total matrix
// and its layer value. CheckBlock answers 0 for every block. CheckPoint answers 1 or -1 from the
// point's own x, and the count that the first test expects treats 1 as kept and -1 as skipped.
struct Collect : NbuVisitPoints {
  std::vector<std::array<double, 3>> points;
  std::vector<int> layers;
  int CheckBlock(NbmPointCloud*, float[2][3]) override { return 0; }
  // p is still in the cloud's own coordinates, so the cut falls at grid x below 5 even though
  // cloud A is moved 100 mm.
  int CheckPoint(NbmPointCloud*, float p[3]) override { return p[0] < 5 ? 1 : -1; }
  void VisitPoint(NbmPointCloud* cloud, float p[3], float*, std::uint8_t*, std::uint8_t* value,
                  std::uint16_t*) override {
    double q[3];
    // The total matrix carries the project's placement, so with A's 100 mm shift a grid point at x
    // = 3 is recorded at x = 103.
    cloud->GetTotalMatrix().TransformPoint(p, q);
    points.push_back({q[0], q[1], q[2]});
    // A point without a layer value is recorded as -1, so it can never be counted as layer 3.
    layers.push_back(value ? *value : -1);
  }
};

}  // namespace

TEST(Model, ProjectRevisionOpensItsCloudsModelsAndLayers) {
  TestFolder folder;
  std::filesystem::create_directories(folder / "PointCloud");
  // A is a 10 x 10 grid at 1 mm spacing and height 0, placed in a subfolder so that the backslash
  // path below has to be resolved. B is a 4 x 4 grid at height 5 in the project folder itself.
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("PointCloud/a.poc"), 10, 1.0f, 0.0f));
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("b.poc"), 4, 1.0f, 5.0f));
  ProjectData p;
  p.revisions = {{1, "one"}, {2, "two"}};
  ProjectData::Cloud a;
  a.revision = 1;
  a.path = "PointCloud\\a.poc";
  a.name = "A";
  // Element 12 is the x translation of the column-major matrix, so A's box runs from x = 100 to
  // 109, as checked below.
  a.matrix[12] = 100;  // 100 mm along x
  // B starts as a copy of A, matrix included, and only its revision, path, name and visibility
  // change.
  ProjectData::Cloud b = a;
  b.revision = 2;
  b.path = "b.poc";
  b.name = "B";
  b.show = false;
  p.clouds = {a, b};
  ProjectData::RefModel m;
  m.revision = 1;
  m.gavPath = "CadModel\\S.gav";
  p.refModels = {m};
  // Layer 3 is named, hidden, and has a red first colour, which is read back below as its H
  // colour.
  p.layers.push_back({3, "three", false, {255, 0, 0, 255}, {0, 0, 0, 0}});
  ASSERT_TRUE(WriteProjectFile(folder.Path("p.nbprojx"), p, nullptr));

  NbmFiles files;
  // Revision 1 opens only what is tagged with revision 1: cloud A and the reference model, but not
  // B.
  ASSERT_TRUE(files.ReadProject(W(folder.Path("p.nbprojx")).c_str(), 1));
  ASSERT_EQ(files.GetPointCloudArray().size(), 1u);
  NbmPointCloud* cloud = files.GetPointCloudArray()[0];
  EXPECT_STREQ(cloud->GetName(), L"A");
  EXPECT_EQ(cloud->GetPointNum(), 100u);
  EXPECT_EQ(cloud->GetFileVersion(), 3);
  EXPECT_EQ(cloud->GetPointCloudType(), 0);
  ASSERT_EQ(files.GetRefModelArray().size(), 1u);
  // Written with a backslash, joined with the folder's separator.
  EXPECT_EQ(std::wstring(files.GetRefModelArray()[0]->GetFlgFilePath()), W(folder.Path("CadModel/S.gav")));
  EXPECT_STREQ(files.GetPointCloudLayerName(3), L"three");
  ASSERT_NE(files.GetPointCloudLayerVisibleArray(), nullptr);
  EXPECT_EQ(files.GetPointCloudLayerVisibleArray()[3], 0);
  // Each layer has four colour bytes, so layer 3's red byte sits at index 3 * 4 = 12.
  EXPECT_EQ(files.GetPointCloudLayerColorHRGBAArray()[3 * 4], 255);

  double box[6];
  ASSERT_TRUE(files.GetMMBox(box, false));
  EXPECT_DOUBLE_EQ(box[0], 100);
  EXPECT_DOUBLE_EQ(box[3], 109);

  // Visiting skips hidden layer 3 and the points CheckPoint refuses.
  Collect visitor;
  ASSERT_TRUE(files.Accept(visitor));
  // The grid point (i, j) carries layer (i + j) % 4. It is kept when i < 5 and its layer is not
  // the hidden 3. Each i keeps 8 or 7 of its 10 points, 38 in all.
  std::size_t expected = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      if (i < 5 && (i + j) % 4 != 3) ++expected;
  EXPECT_EQ(visitor.points.size(), expected);
  EXPECT_EQ(std::count(visitor.layers.begin(), visitor.layers.end(), 3), 0);

  // Revision 2, then reread; a missing revision or project changes nothing.
  ASSERT_TRUE(files.ReadProject(W(folder.Path("p.nbprojx")).c_str(), -1));
  ASSERT_EQ(files.GetPointCloudArray().size(), 1u);
  EXPECT_STREQ(files.GetPointCloudArray()[0]->GetName(), L"B");
  EXPECT_FALSE(files.GetPointCloudArray()[0]->IsShow());
  EXPECT_STREQ(files.GetPointCloudLayerName(3), L"three");  // layers belong to the project
  // Reopens the current project and revision from disk. Every cloud opens, so none is listed as
  // unopened.
  EXPECT_TRUE(files.RereadProject());
  EXPECT_TRUE(files.GetUnopenedClouds().empty());
  // Revision 5 is not in the project. The failing call, like the missing project after it, leaves
  // B open, as the last check shows.
  EXPECT_FALSE(files.ReadProject(W(folder.Path("p.nbprojx")).c_str(), 5));
  EXPECT_FALSE(files.ReadProject(W(folder.Path("none.nbprojx")).c_str(), 1));
  EXPECT_STREQ(files.GetPointCloudArray()[0]->GetName(), L"B");
}

// A cloud that is missing or damaged spoils only itself: the project opens
// with the others, and names it with the reason.
TEST(Model, ProjectCloudsThatCannotOpenAreNamedAndTheOthersOpen) {
  TestFolder folder;
  for (const char* name : {"good.poc", "damaged.poc"})
    ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path(name), 4, 1.0f, 0.0f));
  {
    // A box byte of the first block's header: its checksum no longer holds.
    std::fstream file(folder.Path("damaged.poc"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(84);
    file.put('\x7f');
  }
  ProjectData p;
  p.revisions = {{1, "one"}};
  // The order is damaged, missing, good, and the unopened list keeps the project's order, which
  // the index checks below depend on.
  for (const char* name : {"damaged.poc", "missing.poc", "good.poc"}) {
    ProjectData::Cloud c;
    c.revision = 1;
    c.path = name;
    c.name = name;
    p.clouds.push_back(c);
  }
  ASSERT_TRUE(WriteProjectFile(folder.Path("p.nbprojx"), p, nullptr));

  NbmFiles files;
  // On failure the reader's last error is printed with the assertion.
  ASSERT_TRUE(files.ReadProject(W(folder.Path("p.nbprojx")).c_str(), -1)) << files.LastError();
  ASSERT_EQ(files.GetPointCloudArray().size(), 1u);
  EXPECT_STREQ(files.GetPointCloudArray()[0]->GetName(), L"good.poc");
  const auto& unopened = files.GetUnopenedClouds();
  ASSERT_EQ(unopened.size(), 2u);
  // Reported paths are the project-relative names joined to the project's folder.
  EXPECT_EQ(unopened[0].path, W(folder.Path("damaged.poc")));
  EXPECT_NE(unopened[0].reason.find("block header checksum mismatch"), std::string::npos) << unopened[0].reason;
  EXPECT_EQ(unopened[1].path, W(folder.Path("missing.poc")));
  EXPECT_FALSE(unopened[1].reason.empty());

  // Read again once mended; cleared with the rest.
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("damaged.poc"), 4, 1.0f, 0.0f));
  // Rereading picks up the rewritten file, so two clouds open and only missing.poc stays unopened.
  ASSERT_TRUE(files.RereadProject());
  EXPECT_EQ(files.GetPointCloudArray().size(), 2u);
  ASSERT_EQ(files.GetUnopenedClouds().size(), 1u);
  files.ClearAll();
  EXPECT_TRUE(files.GetUnopenedClouds().empty());
}

TEST(Model, LayersAndCloudArray) {
  NbmFiles files;
  // Each call appends one cloud and returns its index. With a null argument the cloud is created
  // but not opened, as the next check shows.
  EXPECT_EQ(files.CreatePointCloud(nullptr), 0);
  EXPECT_EQ(files.CreatePointCloud(nullptr), 1);
  EXPECT_FALSE(files.GetPointCloudArray()[0]->IsOpen());
  EXPECT_FALSE(files.GetPointCloudArray()[0]->Open(L"/nonexistent.poc"));
  EXPECT_TRUE(files.RemovePointCloud(0));
  // After index 0 is removed the array holds one cloud at index 0, so index 1 is out of range and
  // is refused.
  EXPECT_FALSE(files.RemovePointCloud(1));
  files.ModifyPointCloudArray().push_back(nullptr);  // holes are allowed
  double box[6];
  // No open cloud contributes a box, whether its slot is unopened or a null hole, so there is none
  // to return.
  EXPECT_FALSE(files.GetMMBox(box, false));
  const std::uint8_t red[4] = {255, 0, 0, 255};
  EXPECT_TRUE(files.ChangePointCloudLayerColorLRGBA(255, red));
  // Layers run from 0 to 255. Layer 256 is refused.
  EXPECT_FALSE(files.ChangePointCloudLayerColorLRGBA(256, red));
  EXPECT_TRUE(files.ClearPointCloudLayerColorL(255));
  // Clearing a colour leaves its alpha at 0. For layer 255 that is byte 255 * 4 + 3 = 1023, the
  // last byte of the array.
  EXPECT_EQ(files.GetPointCloudLayerColorLRGBAArray()[255 * 4 + 3], 0);
  EXPECT_TRUE(files.ChangePointCloudLayerVisible(0, false));
  EXPECT_NE(files.GetPointCloudLayerVisibleArray(), nullptr);
  EXPECT_TRUE(files.ChangePointCloudLayerVisible(0, true));
  // The visibility array exists only while some layer is hidden, and it goes back to null once all
  // layers are visible again.
  EXPECT_EQ(files.GetPointCloudLayerVisibleArray(), nullptr);
  files.ClearAll();
  EXPECT_TRUE(files.GetPointCloudArray().empty());
}

TEST(Model, BoxWithoutNoiseMatchesBruteForcePercentiles) {
  TestFolder folder;
  const std::string path = folder.Path("noisy.poc");
  std::vector<std::array<float, 3>> points;
  {
    PocWriter writer;
    // Positions only (attribute mask 0), 100 points to a block.
    ASSERT_TRUE(writer.Open(path, 0, 1, 0, 100, nullptr));
    for (int i = 0; i < 2000; ++i) {
      // A 50 x 40 grid at z = 1: i = 1234 gives (34, 24, 1).
      std::array<float, 3> p = {static_cast<float>(i % 50), static_cast<float>(i / 50), 1.0f};
      // The outliers are i = 7, 407, 807, 1207 and 1607.
      if (i % 400 == 7) p = {1e5f, -1e5f, 1e5f};  // five outliers
      points.push_back(p);
      ASSERT_TRUE(writer.Add(p.data(), nullptr, nullptr, 0, 0));
    }
    ASSERT_TRUE(writer.Finish(nullptr));
  }
  NbmPointCloud* cloud = new NbmPointCloud();
  ASSERT_TRUE(cloud->Open(W(path).c_str()));
  NbmFiles files;
  files.CreatePointCloud(cloud);
  double rough[6], clean[6];
  ASSERT_TRUE(files.GetMMBox(rough, false));
  ASSERT_TRUE(files.GetMMBox(clean, true));
  EXPECT_EQ(rough[3], 1e5);
  // The noise-free box is expected to be, per axis, the cut-th smallest and cut-th largest
  // coordinate, with cut = floor(2000 * kNoiseFraction).
  const std::size_t cut = static_cast<std::size_t>(std::floor(points.size() * NbuCalcMMBox::kNoiseFraction));
  for (int k = 0; k < 3; ++k) {
    std::vector<double> axis;
    for (const auto& p : points) axis.push_back(p[static_cast<std::size_t>(k)]);
    std::sort(axis.begin(), axis.end());
    EXPECT_EQ(clean[k], axis[cut]) << k;
    EXPECT_EQ(clean[k + 3], axis[axis.size() - 1 - cut]) << k;
  }
  // This holds only if the trimmed fraction reaches past the five outliers on the high x side.
  EXPECT_LT(clean[3], 100);
}

TEST(Model, TriangleSetSamplesLieOnItsSurface) {
  NbmTriangleSet set;
  ASSERT_TRUE(set.SetSize(2, 4));
  set.SetPoint(0, 0, 0, 0), set.SetPoint(1, 10, 0, 0), set.SetPoint(2, 10, 10, 0), set.SetPoint(3, 0, 10, 0);
  set.SetTriangle(0, 0, 1, 2);
  // Vertex index 4 is out of range for four vertices, so Create refuses the set until the triangle
  // is corrected.
  set.SetTriangle(1, 0, 2, 4);
  EXPECT_FALSE(set.Create());  // vertex 4 is missing
  set.SetTriangle(1, 0, 2, 3);
  ASSERT_TRUE(set.Create());
  std::vector<double> xyz;
  ASSERT_TRUE(set.GenerateSamplePointsOnSurface(10000, xyz));
  // Three doubles per sample.
  ASSERT_EQ(xyz.size(), 30000u);
  int left = 0;
  for (std::size_t i = 0; i < xyz.size(); i += 3) {
    ASSERT_TRUE(xyz[i] >= 0 && xyz[i] <= 10 && xyz[i + 1] >= 0 && xyz[i + 1] <= 10);
    ASSERT_EQ(xyz[i + 2], 0);
    if (xyz[i] < 5) ++left;
  }
  // The two triangles each cover 50 mm², and the half with x < 5 is half the square. With a
  // binomial spread of sqrt(10000 * 0.25) = 50, the tolerance of 300 is six standard deviations.
  EXPECT_NEAR(left, 5000, 300);  // spread evenly by area
}

TEST(Model, ClipPlanesKeepOnlyTheKeptSideAgainstBruteForce) {
  NbvClipPlanes planes;
  NbbMatrix4 placement;
  // Rotating x onto y makes the Translate that follows act in the rotated frame, so the box centre
  // lands at world (0, 5, 0). In world terms the box spans x ±2, y 4..6 and z ±3.
  placement.Rotate({1, 0, 0}, {0, 1, 0});
  placement.Translate({5, 0, 0});
  const double box[6] = {-1, -2, -3, 1, 2, 3};
  ASSERT_TRUE(planes.SetAllPlanesByBox(box, placement));
  // Each world point is taken back into the box frame to decide by brute force whether it is
  // inside.
  const NbbMatrix4 inverse = placement.Inverse();
  // Points given in world coordinates (identity cloud matrix) against the box in its own frame.
  for (double x = -4; x <= 4; x += 0.5)
    for (double y = -4; y <= 4; y += 0.5)
      for (double z = -4; z <= 4; z += 0.5) {
        const double world[3] = {x, y, z};
        double local[3];
        inverse.TransformPoint(world, local);
        // The 1e-9 margins absorb rounding in the inverse transform.
        const bool inside = local[0] >= box[0] - 1e-9 && local[0] <= box[3] + 1e-9 && local[1] >= box[1] - 1e-9 &&
                            local[1] <= box[4] + 1e-9 && local[2] >= box[2] - 1e-9 && local[2] <= box[5] + 1e-9;
        // The 0.5 mm lattice hits the faces at ±1, ±2 and ±3 exactly. Those points are left out
        // because either answer on a face is accepted.
        const bool onFace = std::fabs(std::fabs(local[0]) - 1) < 1e-9 || std::fabs(std::fabs(local[1]) - 2) < 1e-9 ||
                            std::fabs(std::fabs(local[2]) - 3) < 1e-9;
        if (!onFace) {
          ASSERT_EQ(planes.IsInterference(NbbMatrix4(), world), inside) << x << " " << y << " " << z;
        }
      }
  int results[6];
  const float inside[2][3] = {{-0.5f, 4.5f, -1}, {0.5f, 5.5f, 1}};  // the box is centred on (0, 5, 0)
  // A block wholly inside gets 1 from all six planes.
  EXPECT_TRUE(planes.MayInterference(results, NbbMatrix4(), inside));
  EXPECT_TRUE(std::all_of(results, results + 6, [](int r) { return r == 1; }));
  const float across[2][3] = {{-0.5f, 4.5f, -1}, {0.5f, 5.5f, 10}};
  EXPECT_TRUE(planes.MayInterference(results, NbbMatrix4(), across));
  // z from -1 to 10 crosses only the z = 3 face, so exactly one plane reports 0, meaning
  // straddled.
  EXPECT_EQ(std::count(results, results + 6, 0), 1);
  const float outside[2][3] = {{50, 50, 50}, {51, 51, 51}};
  EXPECT_FALSE(planes.MayInterference(results, NbbMatrix4(), outside));
  planes.SetEnabledPlaneAll(false);
  // With every plane disabled nothing is clipped, so even a far block may interfere.
  EXPECT_TRUE(planes.MayInterference(results, NbbMatrix4(), outside));
}
