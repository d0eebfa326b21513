// Open CASCADE reads what we write: for real files, our read -> write output
// gives Open CASCADE the same roots, solids and faces as the original.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include "TestSupport.h"
#include "TestFolder.h"

namespace {

// What Open CASCADE reports for one file. Equality compares the read flag as well as the three
// counts, so a file that Open CASCADE reads in its original form but fails to read after the
// rewrite is a mismatch, not a match of zeros.
struct Counts {
  bool read = false;
  int roots = 0, solids = 0, faces = 0;
  bool operator==(const Counts& o) const {
    return read == o.read && roots == o.roots && solids == o.solids && faces == o.faces;
  }
};

// Returns early with read false and every count zero if Open CASCADE cannot read the file. Roots
// are counted before the transfer. Solids and faces are counted by walking the single shape that
// OneShape builds from all transferred roots.
Counts occtCounts(const std::string& path) {
  Counts c;
  STEPControl_Reader reader;
  c.read = reader.ReadFile(path.c_str()) == IFSelect_RetDone;
  if (!c.read) return c;
  c.roots = reader.NbRootsForTransfer();
  reader.TransferRoots();
  TopoDS_Shape shape = reader.OneShape();
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) ++c.solids;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) ++c.faces;
  return c;
}

TEST(OcctReadBack, ReadsOurOutputLikeTheOriginal) {
  // Takes only files from the shared fixtures whose paths contain one of the two folder names.
  std::vector<std::filesystem::path> files;
  for (const auto& f : step_test::stepFiles())
    if (f.string().find("fixtures-occt") != std::string::npos || f.string().find("cax-if/trj") != std::string::npos)
      files.push_back(f);
  if (files.empty()) SHARED_DATA_ABSENT() << "no fixtures under " << step_test::sharedDir();
  step_test::QuietReporter quiet;
  TestFolder folder;
  // One output path is reused: each pass overwrites the previous file's rewrite before Open
  // CASCADE reads it back.
  std::filesystem::path out = folder / "readback.stp";
  int compared = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    Counts original = occtCounts(file.string());
    // Files Open CASCADE cannot read in their original form are skipped and do not add to
    // `compared`.
    if (!original.read) continue;
    RoseReadResult r = RoseP21Reader::readFile(file.string());
    // ASSERT ends the whole test at the first file our reader or writer cannot handle, rather than
    // comparing the rest.
    ASSERT_TRUE(r.design) << r.firstError;
    ASSERT_TRUE(RoseP21Writer::writeFile(*r.design, out.string()));
    Counts ours = occtCounts(out.string());
    EXPECT_TRUE(ours == original) << "roots " << ours.roots << "/" << original.roots << " solids " << ours.solids << "/"
                                  << original.solids << " faces " << ours.faces << "/" << original.faces;
    ++compared;
  }
  std::printf("%d files compared\n", compared);
  // Requiring more than ten compared files keeps a filter that finds few readable fixtures from
  // passing with nothing checked.
  EXPECT_GT(compared, 10);
}

}  // namespace
