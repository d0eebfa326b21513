// Both text passes on inputs no writer would make: binary noise, NUL bytes,
// lines longer than a read piece, markers cut by a piece boundary.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ScopedLocale.h"
#include "TestFolder.h"
#include "core/LineStream.h"
#include "core/StepFilePasses.h"

namespace {

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(DamagedText, NoiseEndsWithACodeNeverACrash) {
  ScopedCharacterType utf8("C.UTF-8");
  TestFolder folder;
  const std::string out = folder.Path("out.stp");
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::string text = Noise(20000 + seed * 997, seed);
    if (seed % 2 == 0) text = "ISO-10303-21;\n" + text;  // past the first-line check
    if (seed % 5 == 0) text = "PK" + text;               // a broken archive
    const std::string in = folder.Write("noise.stp", text);
    const int pre = PreProcessStepFile(in.c_str(), out.c_str());
    EXPECT_TRUE(pre == 0 || pre == 30 || pre == 60 || pre == 100) << pre;
    const std::string copy = folder.Path("copy.stp");
    EXPECT_EQ(PostProcessStepFile(in.c_str(), copy.c_str(), seed % 3 != 0, seed % 4 == 0, true), 0);
  }
}

TEST(DamagedText, NulBytesPassThroughThePrePass) {
  TestFolder folder;
  const char raw[] = "ISO-10303-21;\nDATA;\n#1=PRODUCT('a\0b','','',());\n";
  const std::string text(raw, sizeof raw - 1);
  const std::string in = folder.Write("in.stp", text);
  const std::string out = folder.Path("out.stp");
  ASSERT_EQ(PreProcessStepFile(in.c_str(), out.c_str()), 0);
  EXPECT_EQ(folder.Read(out), text + "ENDSEC;\nEND-ISO-10303-21;\n");
}

TEST(DamagedText, MarkersCutByThePieceBoundaryAreFound) {
  TestFolder folder;
  const std::size_t piece = LineStream::kPieceBytes;
  for (std::size_t shift = 0; shift < 5; ++shift) {
    SCOPED_TRACE(shift);
    // A line whose closing "\X0\" straddles the end of the first piece; the
    // next line must not be joined to it.
    std::string line = "#1=PRODUCT('\\X2\\";
    line += std::string(piece - line.size() - shift, '0');
    line += "\\X0\\','','',());";
    const std::string text = "DATA;\n" + line + "\n'continued\\X0\\');\n";
    const std::string written = folder.Write("out.stp", text);
    ASSERT_EQ(PostProcessStepFile(written.c_str(), folder.Path("copy.stp").c_str(), false, false, true), 0);
    EXPECT_EQ(folder.Read(written), text);
  }
}

}  // namespace
