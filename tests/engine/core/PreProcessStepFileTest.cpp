#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "ScopedLocale.h"
#include "TestFolder.h"
#include "ZipArchive.h"
#include "core/LineStream.h"
#include "core/StepFilePasses.h"
#include "core/ZipEntryInput.h"
#include "step_toolkit/step_toolkit.h"

using pellam_test::ZipArchive;

namespace {

// Nine lines: a header and two instances, but no closing of the data section.
const std::string kHead =
    "ISO-10303-21;\n"
    "HEADER;\n"
    "FILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('part','2026-01-01T00:00:00',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\n"
    "ENDSEC;\n"
    "DATA;\n"
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#2=DIRECTION('',(0.,0.,1.));\n";
// kTail ends the data section and the file; kClosing adds the ";" that closes an instance cut off
// mid-line.
const std::string kTail = "ENDSEC;\nEND-ISO-10303-21;\n";
const std::string kClosing = ";\nENDSEC;\nEND-ISO-10303-21;\n";

// compress2 reads the buffer size from size and writes the real length back into it, so the string
// is trimmed to exactly one zlib stream.
std::string Deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string bytes(size, '\0');
  compress2(reinterpret_cast<Bytef*>(bytes.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  bytes.resize(size);
  return bytes;
}

// cut_short is whether the pass had to close the text itself.
struct PrePassCase {
  const char* name;
  std::string input;
  int code;
  std::string output;  // expected copy when the code is 0
  bool cut_short = false;
};

// Traced: text cut between instances gets only kTail (kClosing minus its ";\n"); text cut inside
// an instance gets a line break, ";" and kTail.
TEST(PreProcessStepFile, CopiesAndClosesTheText) {
  const std::vector<PrePassCase> cases = {
      {"complete file stays as it is", kHead + kTail, 0, kHead + kTail},
      {"blanks and text before the keyword are dropped", "  x ISO-10303-21;\n" + kHead.substr(14) + kTail, 0,
       kHead + kTail},
      {"cut short between two instances: no lone ';'", kHead, 0, kHead + kClosing.substr(2), true},
      {"cut short inside an instance without a line break", kHead + "#3=DIRECTION('',(1.,0.,0.))", 0,
       kHead + "#3=DIRECTION('',(1.,0.,0.))\n" + kClosing, true},
      {"ends with ENDSEC; and no line break", kHead + "ENDSEC;", 0, kHead + "ENDSEC;\nEND-ISO-10303-21;\n", true},
      {"ends with ENDSEC; and blanks", kHead + " ENDSEC; \n\n", 0, kHead + " ENDSEC; \n\nEND-ISO-10303-21;\n", true},
      {"complete file without the last line break", kHead + kTail.substr(0, kTail.size() - 1), 0, kHead + kTail},
      {"blank lines after the last instance", kHead + "\n  \n", 0, kHead + "\n  \n" + kClosing.substr(2), true},
      {"the end keyword closing a longer line", kHead + "ENDSEC; END-ISO-10303-21;\n", 0,
       kHead + "ENDSEC; END-ISO-10303-21;\n" + kTail},
      {"text after the end line", kHead + kTail + "signature\n", 0, kHead + kTail + "signature\n" + kClosing},
      {"empty file", "", 70, ""},
      {"first line without the keyword", "HEADER;\n" + kTail, 60, ""},
      {"empty first line", "\n" + kHead, 60, ""},
      {"keyword of the XML form only", "<?xml version=\"1.0\"?>\n<iso_10303_28>\n", 60, ""},
  };
  // One folder for all cases; in.stp and out.stp are overwritten by each case.
  TestFolder folder;
  for (const PrePassCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = folder.Write("in.stp", c.input);
    const std::string out = folder.Path("out.stp");
    ASSERT_EQ(PreProcessStepFile(in.c_str(), out.c_str()), c.code);
    if (c.code == 0) {
      EXPECT_EQ(folder.Read(out), c.output);
      // Whether the text was whole: a copy closed by the pass lost its end.
      std::FILE* stream = std::fopen(out.c_str(), "w");
      ASSERT_NE(stream, nullptr);
      // The flag starts as the opposite of the expected value, so the check proves the pass
      // actually wrote it.
      bool cut_short = !c.cut_short;
      EXPECT_EQ(PreProcessStepFile(in.c_str(), stream, out.c_str(), &cut_short), 0);
      std::fclose(stream);
      EXPECT_EQ(cut_short, c.cut_short);
    }
  }
}

// A null path gives 1, an input that cannot be opened 10, an output that cannot be created 20.
TEST(PreProcessStepFile, RefusesMissingFilesAndPaths) {
  TestFolder folder;
  const std::string in = folder.Write("in.stp", kHead + kTail);
  EXPECT_EQ(PreProcessStepFile(nullptr, in.c_str()), 1);
  EXPECT_EQ(PreProcessStepFile(in.c_str(), nullptr), 1);
  EXPECT_EQ(PreProcessStepFile(folder.Path("missing.stp").c_str(), folder.Path("out.stp").c_str()), 10);
  EXPECT_EQ(PreProcessStepFile(in.c_str(), folder.Path("no/such/folder/out.stp").c_str()), 20);
}

// Every closed copy, including one cut mid-instance, is read by the toolkit without errors, and #2
// is found in it.
TEST(PreProcessStepFile, ToolkitReadsTheClosedCopies) {
  TestFolder folder;
  for (const std::string& input :
       {kHead + kTail, kHead + "#3=DIRECTION('',(1.,0.,0.))", kHead, kHead + "ENDSEC;\n", kHead + "ENDSEC;"}) {
    const std::string in = folder.Write("in.stp", input);
    const std::string out = folder.Path("out.stp");
    ASSERT_EQ(PreProcessStepFile(in.c_str(), out.c_str()), 0);
    RoseReadResult read = RoseP21Reader::readFile(out);
    ASSERT_NE(read.design, nullptr) << input;
    EXPECT_EQ(read.errors, 0u) << read.firstError;
    EXPECT_NE(read.design->findById(2), nullptr);
  }
}

TEST(PreProcessStepFile, LocalMultibyteTextBecomesEncodedGroups) {
  // The test is skipped where the locale cannot be set.
  ScopedCharacterType japanese("ja_JP.sjis");
  if (!japanese.active()) GTEST_SKIP() << "locale ja_JP.sjis is not installed";
  TestFolder folder;
  // "\x93\xfa\x96\x7b" is two Shift-JIS characters; the second one's trail byte looks like "{".
  const std::string in = folder.Write("in.stp", kHead + "#3=PRODUCT('\x93\xfa\x96\x7b','a','',());\n" + kTail);
  const std::string out = folder.Path("out.stp");
  ASSERT_EQ(PreProcessStepFile(in.c_str(), out.c_str()), 0);
  EXPECT_EQ(folder.Read(out), kHead + "#3=PRODUCT('\\X2\\65E5672C\\X0\\','a','',());\n" + kTail);
}

TEST(PreProcessStepFile, InvalidMultibyteLineStopsWithItsNumber) {
  ScopedCharacterType utf8("C.UTF-8");
  ASSERT_TRUE(utf8.active());
  TestFolder folder;
  std::string text = kHead.substr(0, kHead.find("#1="));  // 7 lines
  for (int line = 8; line < 57; ++line) text += "#" + std::to_string(line) + "=DIRECTION('',(0.,0.,1.));\n";
  text += "#57=PRODUCT('\xff\xfe','','',());\n" + kTail;
  const std::string in = folder.Write("in.stp", text);
  MessageCapture messages;
  // Code 100 is returned and the message names the line number in quotes.
  EXPECT_EQ(PreProcessStepFile(in.c_str(), folder.Path("out.stp").c_str()), 100);
  EXPECT_NE(messages.Text().find("line \"57\""), std::string::npos) << messages.Text();
}

TEST(PreProcessStepFile, CharacterCutByThePieceBoundaryStaysWhole) {
  ScopedCharacterType utf8("C.UTF-8");
  ASSERT_TRUE(utf8.active());
  TestFolder folder;
  // One line longer than a piece, with a three-byte character across the boundary.
  const std::string long_name = std::string(LineStream::kPieceBytes - 13, 'a') + "\xe6\x97\xa5" + "b";
  const std::string in = folder.Write("in.stp", kHead + "#3=PRODUCT('" + long_name + "','','',());\n" + kTail);
  const std::string out = folder.Path("out.stp");
  ASSERT_EQ(PreProcessStepFile(in.c_str(), out.c_str()), 0);
  const std::string copy = folder.Read(out);
  EXPECT_NE(copy.find("aaa\\X2\\65E5\\X0\\b','','',());\n"), std::string::npos);
  // No raw byte of the character is left in the copy.
  EXPECT_EQ(copy.find('\xe6'), std::string::npos);
}

TEST(PreProcessStepFile, UnpacksZipArchives) {
  TestFolder folder;
  const std::string text = kHead + kTail;
  const std::string out = folder.Path("out.stp");

  // The folder entry is skipped and the first file is unpacked; other.txt is ignored.
  const std::string zipped =
      folder.Write("in.stpZ", ZipArchive({{"folder/", ""}, {"folder/part.stp", text}, {"other.txt", "x"}}));
  ASSERT_EQ(PreProcessStepFile(zipped.c_str(), out.c_str()), 0);
  EXPECT_EQ(folder.Read(out), text);
  // The text goes straight into the output, with no unpacked file left beside it.
  EXPECT_FALSE(std::filesystem::exists(out + ".unzipped"));

  // Only Part 21 text in an archive goes to the pre-pass; XML goes to the toolkit.
  EXPECT_TRUE(STEPUtil::ZipHoldsPart21(zipped));
  // A byte order mark and blanks in front of the keyword still count as Part 21; XML and a file
  // that is no archive do not.
  EXPECT_TRUE(STEPUtil::ZipHoldsPart21(folder.Write("bom.stpZ", ZipArchive({{"a.stp", "\xEF\xBB\xBF \n" + text}}))));
  EXPECT_FALSE(STEPUtil::ZipHoldsPart21(folder.Write("xml.stpZ", ZipArchive({{"a.stpx", "<?xml version=\"1.0\"?>"}}))));
  EXPECT_FALSE(STEPUtil::ZipHoldsPart21(folder.Write("plain.stp", text)));

  const std::string empty_entry = folder.Write("empty.stpZ", ZipArchive({{"part.stp", ""}}));
  // An empty entry gives 50, an archive with no file gives 30.
  EXPECT_EQ(PreProcessStepFile(empty_entry.c_str(), out.c_str()), 50);
  const std::string no_entry = folder.Write("none.stpZ", ZipArchive({{"folder/", ""}}));
  EXPECT_EQ(PreProcessStepFile(no_entry.c_str(), out.c_str()), 30);

  // Damaged archives: cut in half, and the entry's data overwritten.
  std::string archive = ZipArchive({{"part.stp", std::string(5000, 'x') + text}});
  const std::string cut = folder.Write("cut.stpZ", archive.substr(0, archive.size() / 2));
  EXPECT_EQ(PreProcessStepFile(cut.c_str(), out.c_str()), 30);
  archive[60] ^= 0x55;
  archive[61] ^= 0x55;
  const std::string flipped = folder.Write("flipped.stpZ", archive);
  EXPECT_EQ(PreProcessStepFile(flipped.c_str(), out.c_str()), 30);
  // Even a failed unpack leaves no unpacked file behind.
  EXPECT_FALSE(std::filesystem::exists(out + ".unzipped"));
}

// The file an archive gives, and those it holds beside it: Part 21 text from
// the first file, XML from the first file named as XML, folders no files.
TEST(ZipEntriesOf, NamesTheFileReadAndTheOthers) {
  TestFolder folder;
  const std::string text = kHead + kTail;
  const std::string xml = "<?xml version=\"1.0\"?>";
  const struct {
    const char* name;
    std::string archive;
    std::string read;
    std::vector<std::string> not_read;
  } cases[] = {
      {"OneFile", ZipArchive({{"a.stp", text}}), "a.stp", {}},
      {"AFolderAndOneFile", ZipArchive({{"f/", ""}, {"f/a.stp", text}}), "f/a.stp", {}},
      {"TwoFiles", ZipArchive({{"a.stp", text}, {"b.stp", text}}), "a.stp", {"b.stp"}},
      {"Part21BeforeXml", ZipArchive({{"a.stp", text}, {"b.stpx", xml}}), "a.stp", {"b.stpx"}},
      {"XmlAfterAnotherFile",
       ZipArchive({{"read.txt", "x"}, {"f/", ""}, {"b.P28", xml}, {"c.xml", xml}}),
       "b.P28",
       {"read.txt", "c.xml"}},
      {"NoFile", ZipArchive({{"f/", ""}}), "", {}},
      {"NoArchive", text, "", {}},
  };
  // An input that is no archive, or holds no file, reads nothing and lists nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const STEPUtil::ZipEntries entries = STEPUtil::ZipEntriesOf(folder.Write(std::string(c.name) + ".zip", c.archive));
    EXPECT_EQ(entries.read, c.read);
    EXPECT_EQ(entries.not_read, c.not_read);
  }
}

// What the file an archive gives holds, told before it is read: STEP text
// (Part 21, XML in any encoding the toolkit takes) goes on to be read; no file,
// a file of another kind, or an archive inside are named, with the STEP files
// beside the one read.
TEST(CheckZipContent, NamesWhatAnArchiveHoldsWhenItGivesNoStepText) {
  TestFolder folder;
  const std::string text = kHead + kTail;
  const std::string xml = "<?xml version=\"1.0\"?>";
  using STEPUtil::ZipContent;
  const struct {
    const char* name;
    std::string archive;
    ZipContent content;
    std::string entry;
    std::vector<std::string> step_named;
  } cases[] = {
      {"NoArchive", text, ZipContent::kNoArchive, "", {}},
      {"NotAnArchiveThatOpens", "PK\x03\x04 and nothing a ZIP archive holds", ZipContent::kNoArchive, "", {}},
      {"Part21", ZipArchive({{"a.stp", text}}), ZipContent::kText, "a.stp", {}},
      {"Part21AfterBlanks", ZipArchive({{"a.stp", "\xEF\xBB\xBF \n" + text}}), ZipContent::kText, "a.stp", {}},
      {"Xml", ZipArchive({{"a.txt", "notes"}, {"b.stpx", xml}}), ZipContent::kText, "b.stpx", {}},
      {"Utf16Xml", ZipArchive({{"a.stpx", std::string("\xFF\xFE<\0?\0", 6)}}), ZipContent::kText, "a.stpx", {}},
      {"Empty", std::string("PK\x05\x06", 4) + std::string(18, '\0'), ZipContent::kNoFile, "", {}},
      {"FoldersOnly", ZipArchive({{"f/", ""}}), ZipContent::kNoFile, "", {}},
      {"TextFirst",
       ZipArchive({{"readme.txt", "Unzip me"}, {"f/", ""}, {"f/a.STEP", text}, {"b.igs", "x"}, {"c.stp", text}}),
       ZipContent::kNotStep,
       "readme.txt",
       {"f/a.STEP", "c.stp"}},
      {"EmptyFileFirst", ZipArchive({{"a.stp", ""}}), ZipContent::kNotStep, "a.stp", {}},
      {"ZipInside",
       ZipArchive({{"inner.zip", ZipArchive({{"a.stp", text}})}}),
       ZipContent::kArchiveInside,
       "inner.zip",
       {}},
      {"GzipInside",
       ZipArchive({{"a.stp.gz", std::string("\x1f\x8b\x08\0", 4)}}),
       ZipContent::kArchiveInside,
       "a.stp.gz",
       {}},
  };
  // The entry is compared only for the two kinds that name one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const STEPUtil::ZipContentCheck check =
        STEPUtil::CheckZipContent(folder.Write(std::string(c.name) + ".zip", c.archive));
    EXPECT_EQ(check.content, c.content);
    if (c.content == ZipContent::kNotStep || c.content == ZipContent::kArchiveInside) {
      EXPECT_EQ(check.entry, c.entry);
    }
    EXPECT_EQ(check.step_named, c.step_named);
  }
}

// Unpacked as it stands, an archive's text is the text the toolkit would read
// from a file: 8-bit bytes that are no text of the locale are kept, where the
// checking pass stops at their line, and nothing is added to a text cut short.
TEST(PrePass, UnpacksAnArchiveAsItStands) {
  ScopedCharacterType utf8("C.UTF-8");
  ASSERT_TRUE(utf8.active());
  TestFolder folder;
  const std::string latin1 = kHead +
                             "#3=PRODUCT('bl\xe9"
                             "ck','','',());\n" +
                             kTail;
  const std::string copy = folder.Path("out.stp");
  for (const std::string& text : {latin1, kHead}) {
    const std::string zipped = folder.Write("in.stpZ", ZipArchive({{"part.stp", text}}));
    std::FILE* stream = std::fopen(copy.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // The last argument asks for the archive text as it stands, which reports cut_short but does
    // not close the text.
    const pellam::Result<PrePassText> copied = PrePass(zipped.c_str(), stream, copy.c_str(), true);
    std::fclose(stream);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(copied.value().cut_short, text == kHead);
    EXPECT_EQ(folder.Read(copy), text);
  }
  MessageCapture messages;
  // The checking pass on the same archive stops at the line with the invalid byte and returns 100.
  EXPECT_EQ(PreProcessStepFile(folder.Write("in.stpZ", ZipArchive({{"part.stp", latin1}})).c_str(), copy.c_str()), 100);
}

// An archive that unpacks to far more than its size (a zip bomb) is refused
// with a message naming the limit before anything is unpacked (one whose
// entry understates its size stops at the limit); the text is streamed into
// the output, so no unpacked copy is ever written beside it.
TEST(PreProcessStepFile, ArchivesUnpackOnceAndNoFurtherThanTheLimit) {
  TestFolder folder;
  std::string blanks;
  // 20000 lines of 500 bytes make 10,000,000 bytes.
  for (int i = 0; i < 20000; ++i) blanks += std::string(499, ' ') + "\n";  // 10 MB, deflates about 1000-fold
  const std::string bomb = folder.Write("bomb.stpZ", ZipArchive({{"part.stp", kHead + blanks + kTail}}));
  // The assertion makes sure the entry unpacks to more than 200 times the archive size, which is
  // past the limit.
  ASSERT_LT(std::filesystem::file_size(bomb) * 200, blanks.size());
  const std::string out = folder.Path("out.stp");
  MessageCapture messages;
  // The output file exists but stays empty, because the declared size is checked before anything
  // is unpacked.
  EXPECT_EQ(PreProcessStepFile(bomb.c_str(), out.c_str()), 30);
  EXPECT_NE(messages.Text().find("200 times the size of the archive"), std::string::npos) << messages.Text();
  // The entry says how large it is: nothing is unpacked at all.
  EXPECT_EQ(std::filesystem::file_size(out), 0u);

  const std::string fine =
      folder.Write("fine.stpZ", ZipArchive({{"part.stp", kHead + blanks.substr(0, 50000) + kTail}}));
  ASSERT_EQ(PreProcessStepFile(fine.c_str(), out.c_str()), 0);
  EXPECT_EQ(folder.Read(out), kHead + blanks.substr(0, 50000) + kTail);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.Path(""))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Only the inputs and the output remain; no unpacked or temporary file was left in the folder.
  EXPECT_EQ(names, (std::vector<std::string>{"bomb.stpZ", "fine.stpZ", "out.stp"}));
}

// The pass as a value names what failed: the input, or the copy it could not
// write; an archive past the limit is told apart from a damaged one.
TEST(PrePass, AFailureNamesItsKindAndFile) {
  TestFolder folder;
  std::string blanks;
  for (int i = 0; i < 20000; ++i) blanks += std::string(499, ' ') + "\n";
  // The copy exists beforehand so that it can be opened read-only for the unwritable case.
  const std::string copy = folder.Write("copy.stp", "");
  const struct {
    const char* name;
    std::string input;  // a missing file when empty
    bool copy_writable;
    pellam::ErrorKind kind;
    long code;
    bool names_copy;
  } cases[] = {
      {"Missing", "", true, pellam::ErrorKind::kInputNotReadable, 10, false},
      {"NoStepText", "this is not a STEP file\n", true, pellam::ErrorKind::kInvalidContent, 60, false},
      {"DamagedArchive", ZipArchive({{"part.stp", kHead + kTail}}).substr(0, 60), true,
       pellam::ErrorKind::kInvalidContent, 30, false},
      {"ArchivePastTheLimit", ZipArchive({{"part.stp", kHead + blanks + kTail}}), true,
       pellam::ErrorKind::kLimitExceeded, 30, false},
      {"CopyNotWritable", kHead + kTail, false, pellam::ErrorKind::kOutputNotWritable, 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.input.empty() ? folder.Path("missing.stp") : folder.Write("in.stp", c.input);
    // A stream opened with "r" makes every write to the copy fail.
    std::FILE* stream = std::fopen(copy.c_str(), c.copy_writable ? "w" : "r");
    ASSERT_NE(stream, nullptr);
    MessageCapture messages;
    const pellam::Result<PrePassText> copied = PrePass(input.c_str(), stream, copy.c_str());
    std::fclose(stream);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.kind(), c.kind) << pellam::ToText(copied.kind());
    EXPECT_EQ(copied.code(), c.code);
    EXPECT_EQ(copied.error().file, c.names_copy ? copy : input);
  }
}

// The unpacked file is made anew: an existing file or a link at its name is
// left alone, and a failed unpack removes only what it made.
TEST(UnzipFirstEntry, MakesItsOutputAnewAndFollowsNoLink) {
  TestFolder folder;
  const std::string text = kHead + kTail;
  const std::string archive = folder.Write("in.stpZ", ZipArchive({{"part.stp", text}}));
  const std::string existing = folder.Write("existing.stp", "keep");
  EXPECT_EQ(STEPUtil::UnzipFirstEntry(archive.c_str(), existing.c_str()), 40);
  EXPECT_EQ(folder.Read(existing), "keep");
  const std::string victim = folder.Write("victim", "keep");
  const std::string link = folder.Path("link.stp");
  std::filesystem::create_symlink(victim, link);
  EXPECT_EQ(STEPUtil::UnzipFirstEntry(archive.c_str(), link.c_str()), 40);
  EXPECT_EQ(folder.Read(victim), "keep");
  const std::string fresh = folder.Path("fresh.stp");
  // A fresh name unpacks to the entry's exact text.
  ASSERT_EQ(STEPUtil::UnzipFirstEntry(archive.c_str(), fresh.c_str()), 0);
  EXPECT_EQ(folder.Read(fresh), text);

  std::string damaged = ZipArchive({{"part.stp", std::string(5000, 'x') + text}});
  damaged[60] ^= 0x55;
  damaged[61] ^= 0x55;
  const std::string bad = folder.Write("bad.stpZ", damaged);
  EXPECT_EQ(STEPUtil::UnzipFirstEntry(bad.c_str(), folder.Path("bad.stp").c_str()), 30);
  // The failed unpack removes its own output file.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("bad.stp")));
}

// Whole streams inflate even with trailing bytes; text cut short, text that is no stream, and an
// empty file all give 30.
TEST(InflateFile, InflatesOneZlibStream) {
  TestFolder folder;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(1.,2.,3.));\n";
  const std::string deflated = Deflated(text);
  const std::string out = folder.Path("out.stp");

  const struct {
    const char* name;
    std::string input;
    int code;
  } cases[] = {
      {"whole stream", deflated, 0},
      {"stream with bytes after its end", deflated + "trailing", 0},
      {"stream cut short", deflated.substr(0, deflated.size() / 2), 30},
      {"no stream at all", "ISO-10303-21;\n", 30},
      {"empty file", "", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = folder.Write("in.z", c.input);
    ASSERT_EQ(STEPUtil::InflateFile(in.c_str(), out.c_str()), c.code);
    if (c.code == 0) {
      EXPECT_EQ(folder.Read(out), text);
    }
  }
  const std::string in = folder.Write("in.z", deflated);
  // A null path gives 1, a missing input 10, an output that cannot be created 40.
  EXPECT_EQ(STEPUtil::InflateFile(nullptr, out.c_str()), 1);
  EXPECT_EQ(STEPUtil::InflateFile(folder.Path("missing").c_str(), out.c_str()), 10);
  EXPECT_EQ(STEPUtil::InflateFile(in.c_str(), folder.Path("no/folder/out").c_str()), 40);
}

// Each name is built from the process id, and a reference copy also from its number.
TEST(TemporaryStepNames, FollowTheProcessId) {
  EXPECT_EQ(STEPUtil::PrePassCopyName(4711), "stp2gav4711.stp");
  EXPECT_EQ(STEPUtil::PrePassReferenceCopyName(4711, 3), "stp2gav4711_3.stp");
  EXPECT_EQ(STEPUtil::PreScanCopyName(4711), "stp2gav_info_4711.stp");
  EXPECT_EQ(STEPUtil::PreScanReferenceCopyName(4711, 3), "stp2gav_info_4711_3.stp");
  EXPECT_EQ(STEPUtil::PostPassCopyName(4711), "gav2stp4711.stp");
}

// Labels: "[" marks the start of a line, "]" its end at a break, "]eof" its end at the end of the
// file.
TEST(LineStream, LongLinesComeInPiecesOfBoundedSize) {
  TestFolder folder;
  const std::string path = folder.Write("lines.txt", std::string(150, 'a') + "\n\nbb\n" + std::string(64, 'c'));
  std::FILE* file = std::fopen(path.c_str(), "r");
  LineStream lines(file, 64);
  std::vector<std::string> seen;
  LineStream::Piece piece;
  while (lines.Next(piece)) {
    seen.push_back(std::string(piece.starts_line ? "[" : "") + std::to_string(piece.text.size()) +
                   (piece.ends_line ? (piece.has_break ? "]" : "]eof") : ""));
  }
  std::fclose(file);
  // With pieces of 64 bytes, 150 'a's come as 64, 64 and 22; a line of exactly 64 bytes at the end
  // of the file ends with an empty piece.
  EXPECT_EQ(seen, (std::vector<std::string>{"[64", "64", "22]", "[0]", "[2]", "[64", "0]eof"}));
}

}  // namespace
