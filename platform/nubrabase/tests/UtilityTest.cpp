// Utilities against brute force, and the project readers and revision dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Fixtures.h"
#include "TestFolder.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NbvClipPlanes.h"
#include "nubrabase/ProjectFile.h"

using namespace nbbase;

namespace {

// Copies each char into a wchar_t one to one, so only plain ASCII paths pass through unchanged;
// the readers below take wide paths.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A cloud of random points in [0, 100]^3, placed 10 mm along z.
std::vector<std::array<double, 3>> RandomCloud(const TestFolder& folder, NbmFiles& files) {
  // The fixed seed keeps the cloud, and so every brute-force count, the same on each run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(0, 100);
  std::vector<std::array<double, 3>> mm;
  const std::string path = folder.Path("random.poc");
  PocWriter writer;
  EXPECT_TRUE(writer.Open(path, 0, 1, 0, 256, nullptr));
  for (int i = 0; i < 5000; ++i) {
    const float p[3] = {u(random), u(random), u(random)};
    writer.Add(p, nullptr, nullptr, 0, 0);
    // The expected positions add 10 to z so they agree with the translation that the matrix below
    // puts on the opened cloud.
    mm.push_back({p[0], p[1], p[2] + 10.0});
  }
  EXPECT_TRUE(writer.Finish(nullptr));
  auto* cloud = new NbmPointCloud();
  EXPECT_TRUE(cloud->Open(W(path).c_str()));
  // The translation sits in entries 12 to 14, so every point moves by (0, 0, 10): a point written
  // at z 50 is seen at z 60.
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
  cloud->SetMatrix(m);
  files.CreatePointCloud(cloud);
  return mm;
}

double BruteDistance(const double p[3], const double a[3], const double b[3], const double c[3]) {
  // Distance to a densely sampled triangle: exact to within 0.05 mm here.
  double best = 1e300;
  // i and j step s and t by 1/200 with s + t <= 1, so each sample q = a + s(b − a) + t(c − a) lies
  // on the triangle. Squared distances are compared, and one square root is taken at the end.
  for (int i = 0; i <= 200; ++i)
    for (int j = 0; i + j <= 200; ++j) {
      const double s = i / 200.0, t = j / 200.0;
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        const double q = a[k] + s * (b[k] - a[k]) + t * (c[k] - a[k]);
        d += (p[k] - q) * (p[k] - q);
      }
      best = std::min(best, d);
    }
  return std::sqrt(best);
}

}  // namespace

TEST(Utilities, InclusionMatchesBruteForce) {
  TestFolder folder;
  NbmFiles files;
  const auto mm = RandomCloud(folder, files);
  NbmTriangleSet set;
  ASSERT_TRUE(set.SetSize(2, 4));
  // A 100 by 100 square whose corner 3 rises to z 80 while the rest stay at 60, split along the
  // diagonal from point 0 to point 2 into two triangles.
  set.SetPoint(0, 0, 0, 60), set.SetPoint(1, 100, 0, 60), set.SetPoint(2, 100, 100, 60), set.SetPoint(3, 0, 100, 80);
  set.SetTriangle(0, 0, 1, 2), set.SetTriangle(1, 0, 2, 3);
  ASSERT_TRUE(set.Create());
  NbuDetectInclusion detect;
  ASSERT_TRUE(detect.Setup(files, set, 0.0, 10.0, 12));
  std::uint64_t count = 0;
  std::vector<double> xyz;
  ASSERT_TRUE(detect.DoDetect(0.8, 1e6, count, xyz));
  // Status 1 follows a run that finished. Status 2 follows one stopped at its limit, and status 3
  // follows a failed setup.
  EXPECT_EQ(detect.GetLastStatus(), 1);
  const double* v = set.Points().data();
  std::uint64_t expected = 0, unsure = 0;
  for (const auto& p : mm) {
    const double d = std::min(BruteDistance(p.data(), v, v + 3, v + 6), BruteDistance(p.data(), v, v + 6, v + 9));
    // A point within 0.05 mm of the 10 mm boundary may fall on either side, so count may land
    // anywhere from expected to expected + unsure.
    if (std::fabs(d - 10) < 0.05)
      ++unsure;  // sampling error of the brute force
    else if (d <= 10)
      ++expected;
  }
  EXPECT_GE(count, expected);
  EXPECT_LE(count, expected + unsure);
  // Guards against a pass in which almost nothing was near the surface.
  EXPECT_GT(expected, 500u);
  // xyz holds three coordinates for each detected point.
  EXPECT_EQ(xyz.size(), count * 3);
  // Stopping at a limit.
  ASSERT_TRUE(detect.DoDetect(0.8, 5, count, xyz));
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(detect.GetLastStatus(), 2);
  NbmTriangleSet empty;
  EXPECT_FALSE(detect.Setup(files, empty, 0, 10, 12));
  EXPECT_FALSE(detect.DoDetect(0.8, 1e6, count, xyz));
  EXPECT_EQ(detect.GetLastStatus(), 3);
}

TEST(Utilities, CollisionMatchesBruteForce) {
  TestFolder folder;
  NbmFiles files;
  const auto mm = RandomCloud(folder, files);
  std::vector<double> samples;
  // 300 samples 0.3 apart along x, from 0 to 89.7, at y 50 and z 0.
  for (int i = 0; i < 300; ++i) samples.insert(samples.end(), {i * 0.3, 50.0, 0.0});
  NbuDetectCollision detect;
  ASSERT_TRUE(detect.Setup(files, 300, samples.data()));
  // Entries 12 to 14 shift the samples by (5, 0, 60). For example, sample 10 at x 3.0 moves to (8,
  // 50, 60).
  const double move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 60, 1};  // the line at z 60
  std::uint64_t count = 0;
  std::vector<double> xyz;
  ASSERT_TRUE(detect.DoDetect(move, 1e6, count, xyz, false, 3.0));
  std::uint64_t expected = 0;
  for (const auto& p : mm) {
    bool hit = false;
    for (std::size_t i = 0; i < samples.size() && !hit; i += 3) {
      const double q[3] = {samples[i] + 5, samples[i + 1], samples[i + 2] + 60};
      // A point counts as hit when it lies within 3 mm of any moved sample (squared distance 9),
      // matching the 3.0 passed to DoDetect.
      hit = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]) <= 9;
    }
    expected += hit;
  }
  EXPECT_EQ(count, expected);
  EXPECT_GT(expected, 0u);
  // With the flag true, detection ends at the first hit, so the count is 1 and the status reports
  // a stop.
  ASSERT_TRUE(detect.DoDetect(move, 1e6, count, xyz, true, 3.0));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(detect.GetLastStatus(), 2);
}

TEST(Utilities, ProjectReadersRevisionDialogAndDepthMap) {
  TestFolder folder;
  ProjectData p;
  p.revisions = {{4, "four"}};
  p.hasCondition = true;
  p.condition = {3.0f, 2, 1.5, 1, false};
  p.clipPlanes = {{0, false, {1, 0, 0}, 0}, {2, true, {0, 0, 2}, -4}};
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("g.poc"), 4, 1.0f, 3.0f));
  ProjectData::Cloud c;
  c.revision = 4;
  c.path = "g.poc";
  p.clouds = {c};
  const std::string path = folder.Path("p.nbprojx");
  ASSERT_TRUE(WriteProjectFile(path, p, nullptr));

  NbvViewCondition condition;
  ASSERT_TRUE(NbuProjectFile::ReadViewCondition(W(path).c_str(), condition));
  EXPECT_EQ(condition.colorMode, 2);
  EXPECT_FALSE(condition.showRefModel);
  NbvClipPlanes planes;
  ASSERT_TRUE(NbuProjectFile::ReadActiveClipPlanes(W(path).c_str(), planes));
  EXPECT_FALSE(planes.IsEnabledPlane(0));
  ASSERT_TRUE(planes.IsEnabledPlane(2));
  double n[3], d;
  // The stored normal (0, 0, 2) with offset −4 comes back scaled to unit length, (0, 0, 1) with
  // −2.
  planes.GetPlane(2, n, d);
  EXPECT_EQ(n[2], 1.0);
  EXPECT_EQ(d, -2.0);
  EXPECT_FALSE(NbuProjectFile::ReadViewCondition(W(folder.Path("none.nbprojx")).c_str(), condition));

  NbmFiles files;
  wchar_t chosen[260] = L"";
  int revision = -1;
  // With no responder registered, the dialog returns false and leaves chosen and revision alone.
  EXPECT_FALSE(NbuFunc::ShowOpenProjectRevisionDialog(chosen, revision, files, 1));  // no responder
  // The responder supplies the project path and revision 4. It is cleared right after, so later
  // calls see none again.
  SetProjectRevisionResponderForHost([&](std::wstring& path2, int& rev) {
    path2 = W(path);
    rev = 4;
    return true;
  });
  ASSERT_TRUE(NbuFunc::ShowOpenProjectRevisionDialog(chosen, revision, files, 1));
  SetProjectRevisionResponderForHost(nullptr);
  EXPECT_EQ(revision, 4);
  ASSERT_TRUE(files.ReadProject(chosen, revision));
  EXPECT_EQ(files.GetLastReadRevision(), 4);

  ASSERT_TRUE(files.GenerateDepthMap());
  int width = 0, height = 0;
  double box[6];
  const auto& depth = files.DepthMap(width, height, box);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(depth.front(), 3.0f);
  EXPECT_EQ(depth.back(), 3.0f);
  NbmFiles none;
  // A file set with nothing loaded has no depth map to build.
  EXPECT_FALSE(none.GenerateDepthMap());
}
