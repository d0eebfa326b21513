// What a user reads: each message names the user's own files and values, says
// what is used instead of a value not understood, and reaches the XML log; a
// failed run ends its status log with the failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "ProgramRunner.h"
#include "ZipArchive.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

const std::string kBlock = std::string(EXAMPLES_DIR) + "/block.stp";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The inputs of the cases: the example block and files made from it.
void WriteInputs(const ScratchFolder& folder) {
  const std::string block = folder.Read(kBlock);
  folder.Write("block.stp", block);
  folder.Write("cut.stp", block.substr(0, 3000));
  // Section keywords as some writers spell them.
  std::string mixed = Replaced(Replaced(block, "HEADER;", "Header;"), "ENDSEC;", "EndSec;");
  folder.Write("mixed.stp", Replaced(mixed, "DATA;", "Data;"));
  // A B-spline surface flagged closed in u that is not.
  std::string flagged = Replaced(block, "('block',(#129,#127),#13)", "('block',(#129,#127,#900),#13)");
  flagged.insert(flagged.rfind("ENDSEC;"),
                 "#900=GEOMETRIC_SET('',(#901));\n"
                 "#901=B_SPLINE_SURFACE_WITH_KNOTS('PATCH',1,1,((#904,#905),(#906,#907)),.PLANE_SURF.,.T.,.F.,.F.,"
                 "(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);\n"
                 "#904=CARTESIAN_POINT('',(0.,0.,50.));\n#905=CARTESIAN_POINT('',(0.,5.,50.));\n"
                 "#906=CARTESIAN_POINT('',(5.,0.,50.));\n#907=CARTESIAN_POINT('',(5.,5.,50.));\n");
  folder.Write("flag.stp", flagged);
  // The bottom face on a plane without its placement.
  folder.Write("noplane.stp", Replaced(block, "#52=PLANE('',#51);", "#52=PLANE('',$);"));
  folder.Write("protocol.ini", "[GAV2STEP]\nProtocol=999\n");
  // Values out of range, and a '#' the file's reader takes for a comment.
  folder.Write("heal.ini", "[STEP2GAV]\nHealLevel=7\n");
  folder.Write("entity.ini", "[STEP2GAV]\nEntityID=#59\n");
  folder.Write("version.ini", "[GAV2STEP]\nFileVersion=xx\nAttachKey=2\n");
  folder.Write("comment.ini", "[GAV2STEP]\nProtocol=#242\n");
  // A misspelt key, a text with a comment sign in it, a text with none.
  folder.Write("keys.ini", "[GAV2STEP]\nProtocl=242\nUser=Team #3\nOrganization=\n");
  // Lines the file's reader cannot take, a key given twice or in two
  // spellings, a quote not closed: each named, the other lines read.
  folder.Write("syn.ini", "[GAV2STEP]\nProtocol=242\nfoo\n");
  folder.Write("long.ini", "[STEP2GAV]\nConvertStepProductName=" + std::string(1100, 'x') + "\nHealLevel=7\n");
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[GAV2STEP]\r\nProtocol=203\r\n")) utf16 += std::string{c, '\0'};
  folder.Write("utf16.ini", utf16);
  folder.Write("twice.ini", "[GAV2STEP]\nProtocol=242\nUser=Ann\nProtocol=203\n");
  folder.Write("spellings.ini", "[GAV2STEP]\nProtocol=242\nProtocole=203\nLineSwitch=0\nAnalyticLine=1\n");
  folder.Write("quote.ini", "[GAV2STEP]\nUser=\"Team #3\n");
  // Archives that give no STEP text, and one that unpacks to more than a
  // file-size limit lets a run write.
  folder.Write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  folder.Write("text_first.zip", pellam_test::ZipArchive({{"readme.txt", "Unzip me"}, {"block.stp", block}}));
  folder.Write("nested.zip", pellam_test::ZipArchive({{"inner.zip", pellam_test::ZipArchive({{"block.stp", block}})}}));
  folder.Write(
      "padded.zip",
      pellam_test::ZipArchive(
          {{"block.stp", std::string(block).insert(block.find("DATA;"), pellam_test::IncompressibleComment(30000))}}));
  folder.Write("block.stpZ", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xf3\xf4\x77\xd5\x35\x34", 16));
  folder.Write("empty.stp", "");
  folder.Write("blanks.stp", "  \n\n");
  // A name that holds a backslash, which is no folder separator here.
  folder.Write("back\\slash.stp", block);
  fs::create_directory(folder / "fold");
  // Configuration files as users write them.
  folder.Write("above.ini", "Protocol=242\n[GAV2STEP]\nUser=Ann\n");
  folder.Write("verylong.ini", "[STEP2GAV]\nConvertStepProductName=" + std::string(70000, 'x') + "\nHealLevel=7\n");
  std::string utf16_without_mark;
  for (const char c : std::string("[GAV2STEP]\r\nProtocol=203\r\n")) utf16_without_mark += std::string{c, '\0'};
  folder.Write("utf16nomark.ini", utf16_without_mark);
  folder.Write("blankvalue.ini", "[GAV2STEP]\nProtocol=   \n");
  folder.Write("noentity.ini", "[STEP2GAV]\nEntityID=\n");
  // A configuration file of the name gav2STEP -E1 would give the block's file.
  fs::create_directory(folder / "settings");
  folder.Write("settings/block.stp", "[GAV2STEP]\nUser=Ann\n");
  ASSERT_EQ(RunProgram(STEP2GAV_PATH, {"-iblock.stp", "-oblock.gav"}, folder.path()).exit_status, 0);
  // An assembly whose part lies in a file of its own, ref/block.stp, as gav2STEP -E1 writes it.
  fs::create_directory(folder / "ref");
  ASSERT_EQ(RunProgram(GAV2STEP_PATH, {"-i../block.gav", "-oasm.stp", "-E1"}, folder / "ref").exit_status, 0);
  ASSERT_TRUE(fs::is_regular_file(folder / "ref" / "block.stp"));
  fs::remove(folder / "ref" / "GAV2STEP.log");
  // The same assembly beside a part file that holds no STEP text.
  fs::create_directory(folder / "bad");
  fs::copy_file(folder / "ref" / "asm.stp", folder / "bad" / "asm.stp");
  folder.Write("bad/block.stp", "This is a drawing, not a model.\n");
  // The same assembly beside a folder of the part file's name.
  fs::create_directories(folder / "dir" / "block.stp");
  fs::copy_file(folder / "ref" / "asm.stp", folder / "dir" / "asm.stp");
  // The same assembly naming its part by an archive's name, which the reader does not follow.
  fs::create_directory(folder / "zip");
  folder.Write("zip/asm.stp", Replaced(folder.Read("ref/asm.stp"), "'block.stp'", "'block.zip'"));
  folder.Write("zip/block.zip", pellam_test::ZipArchive({{"block.stp", folder.Read("ref/block.stp")}}));
  fs::remove(folder / "STEP2GAV.log");
}

struct MessageCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;  // the run also keeps an XML log, run.xml
  std::map<std::string, std::string> environment;
  int exit_code;
  std::vector<std::string> lines;      // console lines the run must print
  std::string absent;                  // text neither the console nor the XML log may hold
  std::string written;                 // a file the run writes ("": none)
  std::string written_holds;           // text that file holds
  std::string status_log_end;          // the last line of the status log, after its time stamp ("": no failure line)
  std::string shell = "";              // commands of the shell that runs the program (a file-size limit, say)
  std::vector<std::string> kept = {};  // user files byte-equal after the run
  std::string xml_log = "run.xml";     // where the XML log lands ("": none); "run.xml" is asked for unless -x is given
  std::string text_log = "";           // where the text log lands: its messages count as shown
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class ProgramMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ProgramMessages, NameTheUsersFilesAndValues) {
  const MessageCase& c = GetParam();
  ScratchFolder folder;
  WriteInputs(folder);
  std::vector<std::string> arguments = c.arguments;
  bool xml_log_named = false;
  for (const std::string& argument : arguments) xml_log_named = xml_log_named || argument.rfind("-x", 0) == 0;
  if (!xml_log_named) arguments.push_back("-xrun.xml");
  std::map<std::string, std::string> before;
  for (const std::string& file : c.kept) before[file] = folder.Read(file);
  if (!c.shell.empty()) {
    // The shell lets a write past a file-size limit fail instead of the signal.
    arguments.insert(arguments.begin(), {"-c", "trap '' XFSZ; " + c.shell + "; exec \"$0\" \"$@\"", c.program});
  }
  const ProgramRun run = RunProgram(c.shell.empty() ? c.program : "/bin/bash", arguments, folder.path(), c.environment);
  EXPECT_EQ(run.exit_status, c.exit_code) << run.console;
  for (const std::string& line : c.lines)
    EXPECT_TRUE(run.HasLine(line)) << "missing \"" << line << "\" in:\n" << run.console;
  // A run stopped by a file name it cannot use (110 to 220) opens no log.
  const bool stopped_early = c.exit_code >= 110 && c.exit_code <= 220;
  const std::string status_log_name = std::string(c.program) == STEP2GAV_PATH ? "STEP2GAV.log" : "GAV2STEP.log";
  if (stopped_early) {
    EXPECT_FALSE(fs::exists(folder / "run.xml"));
    EXPECT_FALSE(fs::exists(folder / status_log_name));
    EXPECT_FALSE(fs::exists(folder / "out.gav"));
    EXPECT_FALSE(fs::exists(folder / "out.stp"));
    return;
  }
  for (const auto& [file, contents] : before) EXPECT_EQ(folder.Read(file), contents) << file << " changed";
  // No file is named by blanks.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
    EXPECT_NE(entry.path().filename().string().find_first_not_of(' '), std::string::npos) << "a file named by blanks";
  std::string xml;
  if (!c.xml_log.empty()) {
    xml = folder.Read(c.xml_log);
    ProgramRun shown = run;
    // What the text log took is shown there: the console's lines first (those of the command line), then its own.
    if (!c.text_log.empty()) shown.console += folder.Read(c.text_log);
    testing_support::ExpectXmlLogHoldsShownMessages(shown, xml);
  }
  if (!c.absent.empty()) {
    EXPECT_EQ(run.console.find(c.absent), std::string::npos) << run.console;
    EXPECT_EQ(xml.find(c.absent), std::string::npos) << xml;
  }
  if (!c.written.empty()) {
    ASSERT_TRUE(fs::is_regular_file(folder / c.written)) << run.console;
    EXPECT_NE(folder.Read(c.written).find(c.written_holds), std::string::npos) << c.written;
  } else if (c.exit_code != 0) {
    EXPECT_FALSE(fs::exists(folder / "out.gav"));
    EXPECT_FALSE(fs::exists(folder / "out.stp"));
  }
  const std::string status_log = folder.Read(status_log_name);
  const std::size_t last = status_log.rfind('\n', status_log.size() - 2);
  const std::string last_line = status_log.substr(last == std::string::npos ? 0 : last + 1);
  if (c.status_log_end.empty())
    EXPECT_EQ(status_log.find("Run failed"), std::string::npos) << status_log;
  else
    EXPECT_EQ(last_line.substr(20), c.status_log_end + "\n") << status_log;
}

const std::string kNotAnInstance =
    " is not an instance number (a whole number above 0, '#' before it allowed); "
    "nothing is converted";

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramMessages,
    ::testing::Values(
        // -e takes instance numbers only, also as the messages print them.
        MessageCase{"S_EntityNotAnInstanceNumber",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-eabc"},
                    {},
                    30,
                    {"ERROR  : -eabc: abc" + kNotAnInstance},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: a command-line value is in error."},
        MessageCase{"S_EntityZero",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-e0"},
                    {},
                    30,
                    {"ERROR  : -e0: 0" + kNotAnInstance},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: a command-line value is in error."},
        MessageCase{
            "S_EntityAsMessagesPrintIt",
            STEP2GAV_PATH,
            {"-iblock.stp", "-oout.gav", "-e#30"},
            {},
            30,
            {"ERROR  : No shape selected by -e #30 (DIRECTION): -e takes faces, shells, solids, surface models, "
             "edges, curves and the elements of geometric sets"},
            "",
            "",
            "",
            "Run failed with exit code 30: reading the input failed."},
        // A selection of which nothing can be read reads nothing: the run fails.
        MessageCase{"S_EntityOfNoReadableFace",
                    STEP2GAV_PATH,
                    {"-inoplane.stp", "-oout.gav", "-e53"},
                    {},
                    30,
                    {"WARNING: advanced_face #53 could not be read: it is not read",
                     "ERROR  : Nothing could be read from the input STEP file: what -e selects holds nothing that "
                     "could be read"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        // One protocol mapping from every source: a number that names none
        // changes nothing, and says so.
        MessageCase{"G_ProtocolSwitch",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-f999"},
                    {},
                    0,
                    {"WARNING: -f999: 999 is not a protocol (203, 214 or 242); AP214 is used"},
                    "",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        MessageCase{"G_ProtocolEnvironment",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp"},
                    {{"KOR_2STEP_PROTOCOL", "999"}},
                    0,
                    {"WARNING: KOR_2STEP_PROTOCOL=999: 999 is not a protocol (203, 214 or 242); AP214 is used"},
                    "",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        MessageCase{"G_ProtocolConfigurationFile",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cprotocol.ini"},
                    {},
                    0,
                    {"WARNING: Protocol=999 in the configuration file protocol.ini: 999 is not a protocol (203, 214 or "
                     "242); AP214 is used"},
                    "",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        MessageCase{"G_ProtocolKeepsTheEarlierSource",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-f203"},
                    {{"KOR_2STEP_PROTOCOL", "24"}},
                    0,
                    {"WARNING: KOR_2STEP_PROTOCOL=24: 24 is not a protocol (203, 214 or 242); AP203 is used"},
                    "",
                    "out.stp",
                    "CONFIG_CONTROL_DESIGN",
                    ""},
        // Other values not understood: what is used instead.
        MessageCase{"S_ToleranceNotANumber",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-Tabc"},
                    {},
                    0,
                    {"WARNING: -Tabc: not a number; 0.01 is used"},
                    "",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"S_NumberWithText",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-T0.5mm", "-kyes"},
                    {},
                    0,
                    {"WARNING: -T0.5mm: only the number 0.5 is read; mm is not understood",
                     "WARNING: -kyes: not a number; 0 is used"},
                    "",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"G_ModeOutOfRange",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-L7"},
                    {{"KOR_2STEP_EXTERNAL_REFERENCE", "5"}},
                    0,
                    {"WARNING: -L7: 7 is not a value it takes; 2 is used",
                     "WARNING: KOR_2STEP_EXTERNAL_REFERENCE=5: 5 is not a value it takes; 0 is used"},
                    "",
                    "out.stp",
                    "",
                    ""},
        // A value a program does not take as given is named with the value
        // used, whatever its source.
        MessageCase{
            "S_HealLevelOutOfRange",
            STEP2GAV_PATH,
            {"-iblock.stp", "-oout.gav", "-cheal.ini", "-d1"},
            {{"KOR_STEP2_HEAL_LEVEL", "-1"}},
            0,
            {"WARNING: HealLevel=7 in the configuration file heal.ini: 7 is not a value it takes; 1 is used",
             "WARNING: KOR_STEP2_HEAL_LEVEL=-1: -1 is not a value it takes; 1 is used", "INFO   : Heal level\t: 1"},
            "",
            "out.gav",
            "",
            ""},
        MessageCase{
            "S_FlagAndBitSwitchesOutOfRange",
            STEP2GAV_PATH,
            {"-iblock.stp", "-oout.gav", "-k2", "-J5", "-N999"},
            {{"KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER", ""}},
            0,
            {"WARNING: -k2: 2 is not a value it takes; 1 is used", "WARNING: -J5: 5 is not a value it takes; 1 is used",
             "WARNING: -N999: 999 is not a value it takes; 103 is used"},
            "",
            "out.gav",
            "",
            ""},
        // The switch turns any number but 0 into 1; the key and variable take 2 too (the pre-pass only).
        MessageCase{"S_TwoByteSwitchAndVariable",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-J2"},
                    {{"KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER", "5"}},
                    0,
                    {"WARNING: -J2: 2 is not a value it takes; 1 is used",
                     "WARNING: KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER=5: 5 is not a value it takes; 1 is used"},
                    "",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"G_FlagAndBitValuesOutOfRange",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.p28", "-X2", "-C999", "-cversion.ini"},
                    {{"KOR_2STEP_CONV_VALIDATION_PROPERTY", "99"}, {"KOR_2STEP_FILEVERSION", "xx"}},
                    0,
                    {"WARNING: -X2: 2 is not a value it takes; 1 is used",
                     "WARNING: -C999: 999 is not a value it takes; 7 is used",
                     "WARNING: AttachKey=2 in the configuration file version.ini: 2 is not a value it takes; 1 is used",
                     "WARNING: FileVersion=xx in the configuration file version.ini: xx is not an edition (ed2 or tc); "
                     "none is set",
                     "WARNING: KOR_2STEP_FILEVERSION=xx: xx is not an edition (ed2 or tc); none is set",
                     "WARNING: KOR_2STEP_CONV_VALIDATION_PROPERTY=99: 99 is not a value it takes; 3 is used"},
                    "",
                    "out.p28",
                    "<",
                    ""},
        MessageCase{"S_EntityIdAfterACommentSign",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-centity.ini"},
                    {},
                    30,
                    {"ERROR  : EntityID in the configuration file entity.ini has no value (a '#' or ';' there starts "
                     "a comment: write EntityID=59); nothing is converted"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: a command-line value is in error."},
        MessageCase{"G_ProtocolAfterACommentSign",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-ccomment.ini"},
                    {},
                    0,
                    {"WARNING: Protocol in the configuration file comment.ini has no value (a '#' or ';' there starts "
                     "a comment: write the number alone); AP214 is used"},
                    "",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        // A value that is no number changes nothing, from every source, and
        // the message names the value kept.
        MessageCase{"G_ProtocolNotANumber",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-f203", "-fabc", "-f"},
                    {{"KOR_2STEP_PROTOCOL", "abc"}},
                    0,
                    {"WARNING: -fabc: not a number; AP203 is used", "WARNING: -f: not a number; AP203 is used",
                     "WARNING: KOR_2STEP_PROTOCOL=abc: not a number; AP203 is used"},
                    "0 is used",
                    "out.stp",
                    "CONFIG_CONTROL_DESIGN",
                    ""},
        MessageCase{"G_SwitchesNotANumber",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-Labc", "-Cabc", "-eabc"},
                    {},
                    0,
                    {"WARNING: -Labc: not a number; 1 is used", "WARNING: -Cabc: not a number; 7 is used",
                     "WARNING: -eabc: not a number; 1 is used"},
                    "",
                    "out.stp",
                    "",
                    ""},
        MessageCase{"S_EntityIdVariableNotANumber",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav"},
                    {{"KOR_STEP2_ENTITY_ID", "abc"}},
                    30,
                    {"ERROR  : KOR_STEP2_ENTITY_ID=abc: abc" + kNotAnInstance},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: a command-line value is in error."},
        // The files the messages name are the user's.
        MessageCase{"S_CutShort",
                    STEP2GAV_PATH,
                    {"-icut.stp", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : The input STEP file is cut short: its text ends before END-ISO-10303-21;"},
                    "stp2gav",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        MessageCase{"S_CutShortTwoByteText",
                    STEP2GAV_PATH,
                    {"-icut.stp", "-oout.gav", "-J1"},
                    {},
                    30,
                    {"ERROR  : The input STEP file is cut short: its text ends before END-ISO-10303-21;"},
                    "stp2gav",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        MessageCase{"S_MixedCaseKeywords",
                    STEP2GAV_PATH,
                    {"-imixed.stp", "-oout.gav"},
                    {},
                    0,
                    {"WARNING: mixed.stp:2: keyword Header is not in upper case, read as HEADER"},
                    "stp2gav",
                    "out.gav",
                    "",
                    ""},
        MessageCase{
            "S_ConfigurationFileNamed",
            STEP2GAV_PATH,
            {"-iblock.stp", "-oout.gav", "-cnone.ini"},
            {},
            0,
            {"WARNING: Config file is not found: none.ini: No such file or directory. The argument is ignored."},
            "",
            "out.gav",
            "",
            ""},
        MessageCase{"S_OutputNamesAFolder",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-ofold"},
                    {},
                    0,
                    {"WARNING: Output file name fold is a folder: the output is written to fold.gav"},
                    "",
                    "fold.gav",
                    "",
                    ""},
        MessageCase{"G_OutputNamesAFolder",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-ofold"},
                    {},
                    0,
                    {"WARNING: Output file name fold is a folder: the output is written to fold.stp"},
                    "",
                    "fold.stp",
                    "",
                    ""},
        MessageCase{"G_Part28OutputNameKeepsItsExtension",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-X1"},
                    {},
                    0,
                    {"STATUS : CheckFileStatus: Output file extension is automatically set as \".xml\""},
                    "",
                    "out.stp.xml",
                    "<",
                    ""},
        MessageCase{"S_CatalogueSpelling",
                    STEP2GAV_PATH,
                    {"-iflag.stp", "-oout.gav"},
                    {},
                    0,
                    {"WARNING: SetBSplineFlags: Inconsistent U-Close flag of bspline surface #901"},
                    "Incosistent",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"S_DebugNamesNoFolderItDoesNotRead",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-d1"},
                    {},
                    0,
                    {"INFO   : Schema path\t: built-in schemas (no folder is read)"},
                    "schemas\n",
                    "out.gav",
                    "",
                    ""},
        // Each failure that reaches the status log ends it with its code.
        MessageCase{"S_StatusLogOfAFailedCheck",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-onowhere/out.gav"},
                    {},
                    99,
                    {"ERROR  : Cannot open output file: nowhere/out.gav: No such file or directory"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 99: the input or the output file cannot be used."},
        MessageCase{"G_StatusLogOfACommandLineStop",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-s" + std::string(261, 's')},
                    {},
                    320 & 0xFF,
                    {"ERROR  : Schema file path name is too long"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 320: the schema path is too long."},
        MessageCase{"G_StatusLogOfAFailedRead",
                    GAV2STEP_PATH,
                    {"-iprotocol.ini", "-oout.stp"},
                    {},
                    30,
                    {"ERROR  : Error in reading input file"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        // An archive is named for what it holds when it gives no STEP text.
        MessageCase{"S_ArchiveOfNoFile",
                    STEP2GAV_PATH,
                    {"-iempty.zip", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : The input STEP file is a ZIP archive that holds no file: empty.zip"},
                    "not an ISO 10303-28 document",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        MessageCase{"S_ArchiveWhoseFirstFileIsNoStepFile",
                    STEP2GAV_PATH,
                    {"-itext_first.zip", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : The input STEP file is a ZIP archive whose first file, readme.txt, is not a STEP file "
                     "(only the first file of an archive is read, not block.stp): text_first.zip"},
                    "not an ISO 10303",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        MessageCase{"S_ArchiveInAnArchive",
                    STEP2GAV_PATH,
                    {"-inested.zip", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : The input STEP file is a ZIP archive whose first file, inner.zip, is an archive itself "
                     "(archives inside an archive are not unpacked): nested.zip"},
                    "2byte characters",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        // The copy an archive is unpacked into meets the limit: the reason is named.
        MessageCase{"S_ZippedInputPastAFileSizeLimit",
                    STEP2GAV_PATH,
                    {"-ipadded.zip", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : Error in reading input file: the temporary copy it is read from could not be written: "
                     "File too large"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed.",
                    "ulimit -f 8"},
        MessageCase{"S_GzipInputUnderAFileSizeLimit",
                    STEP2GAV_PATH,
                    {"-iblock.stpZ", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : The input STEP file is gzip-compressed and is not read (of compressed files only ZIP "
                     "archives are read): block.stpZ"},
                    "",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed.",
                    "ulimit -f 8"},
        // A failed write says what is so: no earlier file is there to keep.
        MessageCase{"S_FailedWriteKeepsNoFileThatIsNotThere",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav"},
                    {},
                    40,
                    {"ERROR  : cannot write out.gav: File too large"},
                    "earlier file",
                    "",
                    "",
                    "Run failed with exit code 40: writing the output failed.",
                    "ulimit -f 8"},
        // Nothing a user wrote is dropped in silence: a key the program does
        // not know, a text cut at a comment sign, a text with no value.
        MessageCase{"G_UnknownKeyAndTextsCutOrEmpty",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-ckeys.ini", "-OAcme"},
                    {},
                    0,
                    {"WARNING: Protocl in the configuration file keys.ini is no key of the section [GAV2STEP]; it is "
                     "ignored",
                     "WARNING: User=Team #3 in the configuration file keys.ini: only Team is read (a '#' or ';' there "
                     "starts a comment: write User=\"Team #3\" to keep the whole text)",
                     "WARNING: Organization in the configuration file keys.ini has no value; Acme is used"},
                    "",
                    "out.stp",
                    "/* organization */ ('Acme')",
                    ""},
        MessageCase{"S_FileWithOnlyTheOtherProgramsSection",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-cprotocol.ini"},
                    {},
                    0,
                    {"WARNING: The configuration file protocol.ini has nothing in the section [STEP2GAV], the one this "
                     "program reads: nothing of it is used"},
                    "",
                    "out.gav",
                    "",
                    ""},
        // One rule for an empty text from every source: it changes nothing.
        MessageCase{"G_EmptyVariableKeepsTheSwitchsText",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-ABob"},
                    {},
                    0,
                    {"WARNING: KOR_2STEP_USER_NAME has no value; Bob is used"},
                    "",
                    "out.stp",
                    "/* author */ ('Bob')",
                    "",
                    "export KOR_2STEP_USER_NAME="},
        // Messages a user can act on.
        MessageCase{"S_InputIsNoStream",
                    STEP2GAV_PATH,
                    {"-i-", "-oout.gav"},
                    {},
                    130,
                    {"ERROR  : Input file is not found: - (- stands for the standard input, which the programs do not "
                     "read: name a file)"},
                    "",
                    "",
                    "",
                    ""},
        MessageCase{"G_OutputIsNoStream",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-o-"},
                    {},
                    210,
                    {"ERROR  : Output file name is not specified: - stands for the standard output, which the programs "
                     "do not write to"},
                    "",
                    "",
                    "",
                    ""},
        MessageCase{"S_InputNameOverTheLimit",
                    STEP2GAV_PATH,
                    {"-i" + std::string(300, 'a'), "-oout.gav"},
                    {},
                    120,
                    {"ERROR  : Input file name is too long: 300 bytes, at most 260 are taken"},
                    "",
                    "",
                    "",
                    ""},
        MessageCase{"S_ProductNameThatNoPartHas",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav"},
                    {{"KOR_STEP2_CONVERT_STEP_PRODUCT_NAME", "nosuch"}},
                    30,
                    {"ERROR  : Nothing could be read from the input STEP file: no part of it is named nosuch, the "
                     "product name the read is limited to"},
                    "kinds the reader does not read",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        // What the docs say: a backslash in a name that exists is part of it;
        // a switch given twice, the last one wins.
        MessageCase{"S_BackslashInAnExistingName",
                    STEP2GAV_PATH,
                    {"-iback\\slash.stp", "-oout.gav"},
                    {},
                    0,
                    {},
                    "",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"G_SwitchGivenTwice",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-f242", "-f203"},
                    {},
                    0,
                    {},
                    "",
                    "out.stp",
                    "CONFIG_CONTROL_DESIGN",
                    ""},
        // -i and -o too: only the name used is checked.
        MessageCase{"S_InputGivenTwice",
                    STEP2GAV_PATH,
                    {"-inosuch.stp", "-iblock.stp", "-oout.gav"},
                    {},
                    0,
                    {},
                    "nosuch",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"G_InputGivenTwiceTheFirstEmpty",
                    GAV2STEP_PATH,
                    {"-i", "-iblock.gav", "-o" + std::string(300, 'a'), "-oout.stp"},
                    {},
                    0,
                    {},
                    "not specified",
                    "out.stp",
                    "",
                    ""},
        MessageCase{"S_LastInputMissing",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-inosuch.stp", "-oout.gav"},
                    {},
                    130,
                    {"ERROR  : Input file is not found: nosuch.stp"},
                    "",
                    "",
                    "",
                    ""},
        // What the configuration file's reader cannot take is named, in the
        // XML log too, and the file's other lines are read.
        MessageCase{"G_ConfigLineNotUnderstood",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-csyn.ini"},
                    {},
                    0,
                    {"WARNING: configuration file syn.ini, line 3 (foo) is neither a [section] nor a key=value line; "
                     "it is ignored, the other lines are read"},
                    "iniparser",
                    "out.stp",
                    "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF",
                    ""},
        MessageCase{"S_ConfigLineTooLong",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-clong.ini"},
                    {},
                    0,
                    {"WARNING: configuration file long.ini, line 2 is longer than 1022 bytes; the line is ignored, the "
                     "other lines are read",
                     "WARNING: HealLevel=7 in the configuration file long.ini: 7 is not a value it takes; 1 is used"},
                    "",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"G_ConfigFileInUtf16",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cutf16.ini"},
                    {},
                    0,
                    {"WARNING: configuration file utf16.ini is UTF-16 text, which is not read (save it as UTF-8 or "
                     "ASCII)"},
                    "NUL",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        // A key given twice is read from its last line; of two spellings of
        // one setting, one decides. The value dropped is named.
        MessageCase{"G_KeyGivenTwice",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-ctwice.ini"},
                    {},
                    0,
                    {"WARNING: Protocol=242 in the configuration file twice.ini is given again further on "
                     "(Protocol=203): the later value is read, this one is dropped"},
                    "",
                    "out.stp",
                    "CONFIG_CONTROL_DESIGN",
                    ""},
        MessageCase{"G_TwoSpellingsOfOneKey",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cspellings.ini"},
                    {},
                    0,
                    {"WARNING: Protocol=242 in the configuration file spellings.ini is not read: Protocole, which "
                     "names the same setting, is given beside it and decides",
                     "WARNING: LineSwitch=0 in the configuration file spellings.ini is not read: AnalyticLine, which "
                     "names the same setting, is given beside it and decides"},
                    "",
                    "out.stp",
                    "CONFIG_CONTROL_DESIGN",
                    ""},
        MessageCase{"G_QuoteNotClosed",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cquote.ini"},
                    {},
                    0,
                    {"WARNING: User=\"Team #3 in the configuration file quote.ini: its quote is not closed; Team #3 is "
                     "read, as far as the line's end"},
                    "",
                    "out.stp",
                    "Team #3",
                    ""},
        // Blanks only are no value, from every source.
        MessageCase{"G_BlanksOnly",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-ABob", "-A  "},
                    {{"KOR_2STEP_ORGANIZATION_NAME", " "}},
                    0,
                    {"WARNING: -A has only blanks, which count as no value; Bob is used",
                     "WARNING: KOR_2STEP_ORGANIZATION_NAME has only blanks, which count as no value; nothing is set"},
                    "",
                    "out.stp",
                    "('Bob')",
                    ""},
        // The XML log keeps its name beside a Part 28 output of another.
        MessageCase{"G_XmlLogBesidePart28Output",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-X1"},
                    {},
                    0,
                    {},
                    "_log",
                    "out.stp.xml",
                    "<",
                    ""},
        // Settings are INFO lines, on the standard output (standard error is dropped here).
        MessageCase{"S_SettingsOnTheStandardOutput",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-d1"},
                    {},
                    0,
                    {"INFO   : Input File\t: block.stp", "INFO   : Heal level\t: 1"},
                    "",
                    "out.gav",
                    "",
                    "",
                    "exec 2>/dev/null"},
        MessageCase{"S_EmptyInput",
                    STEP2GAV_PATH,
                    {"-iempty.stp", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : empty.stp:1: the file is empty"},
                    "ISO-10303-21;",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        MessageCase{"S_InputOfBlanksOnly",
                    STEP2GAV_PATH,
                    {"-iblanks.stp", "-oout.gav"},
                    {},
                    30,
                    {"ERROR  : blanks.stp:3: the file is empty (it holds nothing but blanks, line ends or comments)"},
                    "ISO-10303-21;",
                    "",
                    "",
                    "Run failed with exit code 30: reading the input failed."},
        // A log never takes the place of a file the run reads: the configuration file,
        MessageCase{"S_LogsNamedAsTheConfigurationFile",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-cheal.ini", "-lheal.ini", "-xheal.ini"},
                    {},
                    0,
                    {"WARNING: The text log heal.ini would take the place of the configuration file heal.ini: the "
                     "text log is not written",
                     "WARNING: The XML log heal.ini would take the place of the configuration file heal.ini: the XML "
                     "log is not written"},
                    "",
                    "out.gav",
                    "",
                    "",
                    "",
                    {"heal.ini"},
                    ""},
        // a part file the input refers to (it is neither emptied before it is read nor replaced),
        MessageCase{"S_TextLogNamedAsAReferencedPart",
                    STEP2GAV_PATH,
                    {"-iref/asm.stp", "-oout.gav", "-lref/block.stp"},
                    {},
                    0,
                    {},
                    "",
                    "ref/block.stp_log",
                    "WARNING: The text log ref/block.stp is a part file the input refers to, which it would empty: "
                    "it is written to ref/block.stp_log",
                    "",
                    "",
                    {"ref/block.stp"},
                    "run.xml",
                    "ref/block.stp_log"},
        MessageCase{
            "S_XmlLogNamedAsAReferencedPart",
            STEP2GAV_PATH,
            {"-iref/asm.stp", "-oout.gav", "-xref/block.stp"},
            {},
            0,
            {"WARNING: The XML log ref/block.stp is a part file the input refers to, which it would replace: it "
             "is written to ref/block.stp_log"},
            "",
            "out.gav",
            "",
            "",
            "",
            {"ref/block.stp"},
            "ref/block.stp_log"},
        // the GAV input; nor the status log, nor another log.
        MessageCase{"G_LogsNamedAsTheInputAndTheStatusLog",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-lblock.gav", "-xGAV2STEP.log"},
                    {},
                    0,
                    {"WARNING: Log file name is the name of the input or output file: block.gav. The log is not "
                     "written.",
                     "WARNING: The XML log GAV2STEP.log would take the place of the status log GAV2STEP.log: it is "
                     "written to GAV2STEP.log_log"},
                    "",
                    "out.stp",
                    "",
                    "",
                    "",
                    {"block.gav"},
                    "GAV2STEP.log_log"},
        MessageCase{"S_TwoLogsOfOneName",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-lsame.txt", "-xsame.txt"},
                    {},
                    0,
                    {"WARNING: The XML log same.txt would take the place of the text log same.txt: it is written to "
                     "same.txt_log"},
                    "",
                    "same.txt",
                    "STATUS : Writing out.gav",
                    "",
                    "",
                    {},
                    "same.txt_log",
                    "same.txt"},
        // A status log that takes no more lines is a warning.
        MessageCase{"S_StatusLogPastTheFileSizeLimit",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav"},
                    {},
                    0,
                    {"WARNING: The status log STEP2GAV.log cannot be written: File too large"},
                    "",
                    "out.gav",
                    "",
                    "",
                    "head -c 20000 /dev/zero > STEP2GAV.log; ulimit -f 16"},
        // Configuration files as users write them: each line not read is named, the others are read.
        MessageCase{"G_ConfigKeyAboveTheFirstSection",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cabove.ini"},
                    {},
                    0,
                    {"WARNING: configuration file above.ini, line 1 (Protocol=242) lies above the first [section] and "
                     "so belongs to none; it is ignored, the other lines are read"},
                    "",
                    "out.stp",
                    "('Ann')",
                    "",
                    "",
                    {"above.ini"}},
        MessageCase{
            "S_ConfigLineOver64KiB",
            STEP2GAV_PATH,
            {"-iblock.stp", "-oout.gav", "-cverylong.ini"},
            {},
            0,
            {"WARNING: configuration file verylong.ini, line 2 is longer than 1022 bytes; the line is ignored, "
             "the other lines are read",
             "WARNING: HealLevel=7 in the configuration file verylong.ini: 7 is not a value it takes; 1 is used"},
            "65536",
            "out.gav",
            "",
            ""},
        MessageCase{"G_ConfigFileInUtf16WithoutAMark",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cutf16nomark.ini"},
                    {},
                    0,
                    {"WARNING: configuration file utf16nomark.ini is UTF-16 text, which is not read (save it as UTF-8 "
                     "or ASCII)"},
                    "NUL",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        MessageCase{"G_ValueOfBlanksHoldsNoComment",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-cblankvalue.ini"},
                    {},
                    0,
                    {"WARNING: Protocol in the configuration file blankvalue.ini has no value; AP214 is used"},
                    "comment",
                    "out.stp",
                    "AUTOMOTIVE_DESIGN",
                    ""},
        // Values as the README states them: an empty one changes nothing, from any source,
        MessageCase{"S_EmptyEntityIdFromEverySource",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-e", "-cnoentity.ini"},
                    {},
                    0,
                    {"WARNING: -e has no value; it selects no instance and changes nothing",
                     "WARNING: EntityID in the configuration file noentity.ini has no value; it selects no instance "
                     "and changes nothing",
                     "WARNING: KOR_STEP2_ENTITY_ID has no value; it selects no instance and changes nothing"},
                    "",
                    "out.gav",
                    "",
                    "",
                    "export KOR_STEP2_ENTITY_ID="},
        // a name of blanks is none,
        MessageCase{"S_OutputNameOfBlanks",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-o "},
                    {},
                    210,
                    {"ERROR  : Output file name is not specified: -o has only blanks, which count as no value"},
                    "",
                    "",
                    "",
                    ""},
        // The output never takes the place of the status log's history.
        MessageCase{"S_OutputNamedAsTheStatusLog",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-o./STEP2GAV.log"},
                    {},
                    210,
                    {"ERROR  : Output file name is the name of the status log STEP2GAV.log, whose history it would "
                     "replace: ./STEP2GAV.log"},
                    "",
                    "",
                    "",
                    ""},
        MessageCase{"G_LogNamesOfBlanks",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-l  ", "-x ", "-xrun.xml"},
                    {},
                    0,
                    {"WARNING: -l has only blanks, which count as no value. The argument is ignored.",
                     "WARNING: -x has only blanks, which count as no value. The argument is ignored."},
                    "",
                    "out.stp",
                    "",
                    ""},
        // the XML log clashes only with the file the run writes, which it names,
        MessageCase{"G_XmlLogOfTheNameGivenForAPart28Output",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-X1", "-xout.stp"},
                    {},
                    0,
                    {},
                    "_log",
                    "out.stp",
                    "<NativeFile>out.stp.xml</NativeFile>",
                    "",
                    "",
                    {},
                    "out.stp"},
        MessageCase{"G_NativeFileIsTheFileWritten",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout"},
                    {},
                    0,
                    {},
                    "",
                    "run.xml",
                    "<NativeFile>out.stp</NativeFile>",
                    ""},
        // and text after a switch that takes none is named.
        MessageCase{"S_TextAfterASwitchThatTakesNone",
                    STEP2GAV_PATH,
                    {"-iblock.stp", "-oout.gav", "-help"},
                    {},
                    0,
                    {"WARNING: -help: -h takes no value; elp is not read, and -h switches full healing on all the "
                     "same (--help prints the usage)"},
                    "",
                    "out.gav",
                    "",
                    ""},
        // A referenced part that cannot be read is one warning, as a missing one is; the run succeeds.
        MessageCase{"S_ReferencedPartThatIsNoStepFile",
                    STEP2GAV_PATH,
                    {"-ibad/asm.stp", "-oout.gav"},
                    {},
                    0,
                    {"WARNING: Externally referenced STEP file \"block.stp\" cannot be read as STEP (block.stp:1: not "
                     "an ISO 10303-21 file (no ISO-10303-21; at the start)); its part is left empty"},
                    "ERROR",
                    "out.gav",
                    "",
                    "",
                    "",
                    {"bad/block.stp"}},
        MessageCase{"S_ReferencedPartThatIsAFolder",
                    STEP2GAV_PATH,
                    {"-idir/asm.stp", "-oout.gav"},
                    {},
                    0,
                    {"WARNING: Externally referenced STEP file \"block.stp\" cannot be opened (Is a directory); its "
                     "part is left empty"},
                    "ERROR",
                    "out.gav",
                    "",
                    ""},
        MessageCase{"S_ReferencedPartOfANameNotFollowed",
                    STEP2GAV_PATH,
                    {"-izip/asm.stp", "-oout.gav"},
                    {},
                    0,
                    {"WARNING: Externally referenced file \"block.zip\" is not read (only files named .stp, .step, "
                     ".ste, .xml or .p28 are); its part is left empty"},
                    "ERROR",
                    "out.gav",
                    "",
                    "",
                    "",
                    {"zip/block.zip"}},
        // A body's file of -E never takes the place of the configuration file the run reads.
        MessageCase{"G_BodyFileNamedAsTheConfigurationFile",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-osettings/asm.stp", "-E1", "-csettings/block.stp"},
                    {},
                    0,
                    {},
                    "replaced",
                    "settings/block1.stp",
                    "('Ann')",
                    "",
                    "",
                    {"settings/block.stp"}},
        // The XML library's own words never reach the console: a Part 28 save past
        // a file-size limit is told once, in the program's form and in the XML log.
        MessageCase{"G_Part28SavePastTheFileSizeLimit",
                    GAV2STEP_PATH,
                    {"-iblock.gav", "-oout.stp", "-X1"},
                    {},
                    40,
                    {"ERROR  : Cannot write STEP file out.stp.xml: File too large"},
                    "I/O error",
                    "",
                    "",
                    "Run failed with exit code 40: writing the output failed.",
                    "ulimit -f 8"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Root may enter every folder: the runs then drop to an unprivileged user. A
// file in a folder the user cannot enter is there, but cannot be read: the
// file check fails with the system's reason, and a log there says it too.
TEST(ProgramMessages, AFolderTheUserCannotEnterGivesItsReason) {
  ScratchFolder folder;
  fs::create_directory(folder / "locked");
  fs::copy_file(kBlock, folder / "locked" / "in.stp");
  fs::copy_file(kBlock, folder / "in.stp");
  fs::permissions(folder / "locked", fs::perms::owner_all);
  fs::permissions(folder.path(), fs::perms::all);
  const testing_support::OtherUserProgram program(STEP2GAV_PATH);
  if (!program.switches_user()) fs::permissions(folder / "locked", fs::perms::none);
  auto run_with = [&](const std::vector<std::string>& arguments) { return program.Run(arguments, folder.path()); };
  ProgramRun run = run_with({"-ilocked/in.stp", "-oout.gav", "-xrun.xml"});
  EXPECT_EQ(run.exit_status, 99) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Cannot open input file: locked/in.stp: Permission denied")) << run.console;
  EXPECT_NE(folder.Read("run.xml").find("<Text>Cannot open input file: locked/in.stp: Permission denied</Text>"),
            std::string::npos);

  run = run_with({"-iin.stp", "-oout.gav", "-xlocked/run.xml"});
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: The XML log locked/run.xml is not written: Permission denied")) << run.console;
  fs::permissions(folder / "locked", fs::perms::owner_all);
}

// A save that fails names the output, as the user spelt it: never a temporary
// file, never a folder the user did not give.
TEST(ProgramMessages, AFailedSaveNamesTheOutput) {
  ScratchFolder folder;
  WriteInputs(folder);
  // Files may grow to 4 KB only; the shell lets the write fail instead of the signal.
  const ProgramRun run =
      RunProgram("/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" -iblock.gav -oout.stp", GAV2STEP_PATH},
                 folder.path());
  EXPECT_EQ(run.exit_status, 40) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Cannot write STEP file out.stp: File too large")) << run.console;
  // Told once: no word of the toolkit's beside it.
  int errors = 0;
  for (const std::string& line : run.Lines()) errors += line.rfind("ERROR", 0) == 0 ? 1 : 0;
  EXPECT_EQ(errors, 1) << run.console;
  EXPECT_EQ(run.console.find(".\\"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("gav2stp"), std::string::npos) << run.console;
}

// The XML log takes "_log" after its name only where it would take the place
// of an XML data file (the input of STEP2gav, the Part 28 output of
// gav2STEP), and says so; any other name is kept.
TEST(ProgramMessages, TheXmlLogIsRenamedOnlyWhereItWouldTakeADataFilesPlace) {
  ScratchFolder folder;
  WriteInputs(folder);
  ASSERT_EQ(RunProgram(GAV2STEP_PATH, {"-iblock.gav", "-oin.p28", "-X1"}, folder.path()).exit_status, 0);
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    std::string log;   // where the XML log is written
    std::string line;  // the warning that says so ("": none)
  } cases[] = {
      {"G_clash",
       GAV2STEP_PATH,
       {"-iblock.gav", "-orun", "-X1", "-xrun.xml"},
       "run.xml_log",
       "WARNING: The XML log run.xml would take the place of the output file run.xml: it is written to run.xml_log"},
      {"G_clash_other_spelling",
       GAV2STEP_PATH,
       {"-iblock.gav", "-oout.p28", "-X1", "-x./out.p28"},
       "out.p28_log",
       "WARNING: The XML log ./out.p28 would take the place of the output file out.p28: it is written to "
       "./out.p28_log"},
      {"G_no_clash", GAV2STEP_PATH, {"-iblock.gav", "-o5.stp", "-X1", "-xrun.xml"}, "run.xml", ""},
      {"S_clash",
       STEP2GAV_PATH,
       {"-iin.p28", "-oout.gav", "-xin.p28"},
       "in.p28_log",
       "WARNING: The XML log in.p28 would take the place of the input file in.p28: it is written to in.p28_log"},
      {"S_no_clash", STEP2GAV_PATH, {"-iin.p28", "-oout.gav", "-xrun.xml"}, "run.xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunProgram(c.program, c.arguments, folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    if (!c.line.empty()) {
      EXPECT_TRUE(run.HasLine(c.line)) << run.console;
    } else {
      EXPECT_EQ(run.console.find("_log"), std::string::npos) << run.console;
    }
    if (c.log.empty()) continue;
    ASSERT_TRUE(fs::is_regular_file(folder / c.log)) << run.console;
    testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read(c.log));
    fs::remove(folder / c.log);
  }
}

// A status log that cannot be written is a warning of the XML log too.
TEST(ProgramMessages, AStatusLogThatCannotBeWrittenIsInTheXmlLog) {
  ScratchFolder folder;
  WriteInputs(folder);
  for (const char* program : {STEP2GAV_PATH, GAV2STEP_PATH}) {
    const bool gav_to_step = std::string(program) == GAV2STEP_PATH;
    const std::string status_log = gav_to_step ? "GAV2STEP.log" : "STEP2GAV.log";
    SCOPED_TRACE(status_log);
    fs::create_directory(folder / status_log);
    const ProgramRun run =
        RunProgram(program, {gav_to_step ? "-iblock.gav" : "-iblock.stp", "-oout.x", "-xrun.xml"}, folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_NE(run.console.find("WARNING: The status log " + status_log + " is not written: "), std::string::npos)
        << run.console;
    testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read("run.xml"));
  }
}

// The status log's history is never replaced: a log named as it is written
// beside it, and the second log of that name finds "_log" taken too.
TEST(ProgramMessages, TheStatusLogKeepsItsHistory) {
  ScratchFolder folder;
  WriteInputs(folder);
  for (const char* program : {STEP2GAV_PATH, GAV2STEP_PATH}) {
    const bool gav_to_step = std::string(program) == GAV2STEP_PATH;
    const std::string status_log = gav_to_step ? "GAV2STEP.log" : "STEP2GAV.log";
    SCOPED_TRACE(status_log);
    folder.Write(status_log, "earlier runs\n");
    const ProgramRun run = RunProgram(
        program, {gav_to_step ? "-iblock.gav" : "-iblock.stp", "-oout.x", "-l" + status_log, "-x" + status_log},
        folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(run.HasLine("WARNING: The text log " + status_log + " would take the place of the status log " +
                            status_log + ": it is written to " + status_log + "_log"))
        << run.console;
    EXPECT_TRUE(run.HasLine("WARNING: The XML log " + status_log + " would take the place of the status log " +
                            status_log + ": the XML log is not written (" + status_log + "_log is taken too)"))
        << run.console;
    EXPECT_EQ(folder.Read(status_log).rfind("earlier runs\n", 0), 0u);
    EXPECT_NE(folder.Read(status_log + "_log").find("STATUS : "), std::string::npos);
  }
}

// An XML log that cannot be written at the end (past a limit on the size of
// files, as on a full disk) is a warning: the run that converted succeeds.
TEST(ProgramMessages, AnXmlLogThatCannotBeWrittenIsAWarning) {
  ScratchFolder folder;
  WriteInputs(folder);
  // Keys the program does not know: a warning each, which the XML log holds with its markup:
  // a log larger than the console (which a file takes here, under the limit too) and the output.
  std::string keys = "[GAV2STEP]\n";
  for (int i = 0; i < 150; ++i) keys += "Unknown" + std::to_string(i) + "=1\n";
  folder.Write("many.ini", keys);
  const ProgramRun run = RunProgram(
      "/bin/bash",
      {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" -iblock.gav -oout.stp -cmany.ini -xrun.xml", GAV2STEP_PATH},
      folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console.substr(run.console.size() - 2000);
  EXPECT_TRUE(run.HasLine("WARNING: cannot write the XML log run.xml: File too large"))
      << run.console.substr(run.console.size() - 600);
  EXPECT_EQ(run.console.find("ERROR"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "run.xml"));
  EXPECT_EQ(folder.Read("out.stp").rfind("ISO-10303-21;", 0), 0u);
}

// A copy of the project's example script with stand-ins: installing does
// nothing, building notes its targets, the translators are the scripts given
// ("": the real one).
fs::path ExampleScript(const ScratchFolder& folder, const std::string& step_to_gav, const std::string& gav_to_step) {
  const fs::path root = folder / "repo";
  fs::create_directories(root / "scripts");
  fs::create_directories(root / "build" / "programs");
  fs::create_directories(root / "examples");
  fs::copy_file(std::string(EXAMPLES_DIR) + "/../scripts/run-example", root / "scripts" / "run-example");
  fs::copy_file(kBlock, root / "examples" / "block.stp");
  folder.Write("repo/scripts/install-deps", "#!/bin/sh\nexit 0\n");
  folder.Write("repo/scripts/build", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/../built\"\n");
  const std::pair<const char*, const std::string*> programs[] = {{"STEP2gav", &step_to_gav},
                                                                 {"gav2STEP", &gav_to_step}};
  for (const auto& [name, script] : programs) {
    const fs::path program = root / "build" / "programs" / name;
    if (script->empty()) {
      fs::create_symlink(std::string(name) == "STEP2gav" ? STEP2GAV_PATH : GAV2STEP_PATH, program);
    } else {
      folder.Write(program.lexically_relative(folder.path()).string(), *script);
      fs::permissions(program, fs::perms::owner_all);
    }
  }
  for (const char* script : {"scripts/run-example", "scripts/install-deps", "scripts/build"})
    fs::permissions(root / script, fs::perms::owner_all);
  return root / "scripts" / "run-example";
}

// The example script builds only what it runs and fails when a translation does.
TEST(ProgramMessages, TheExampleScriptEndsWithTheTranslatorsCode) {
  ScratchFolder folder;
  const fs::path script = ExampleScript(folder, "", "#!/bin/sh\nexit 40\n");
  const ProgramRun run = RunProgram(script.string(), {}, folder.path());
  EXPECT_EQ(run.exit_status, 40) << run.console;
  EXPECT_TRUE(run.HasLine("STEP2gav examples/block.stp -> build/examples/block.gav: exit 0")) << run.console;
  EXPECT_TRUE(run.HasLine("gav2STEP build/examples/block.gav -> build/examples/block.stp: exit 40")) << run.console;
  EXPECT_EQ(folder.Read("repo/built"), "STEP2gav gav2STEP\n");
}

// After a failed STEP2gav the GAV file of an earlier run is not converted:
// gav2STEP is not run, and the earlier outputs are gone.
TEST(ProgramMessages, TheExampleScriptConvertsOnlyWhatItsRunMade) {
  ScratchFolder folder;
  const fs::path script = ExampleScript(folder, "#!/bin/sh\nexit 30\n", "#!/bin/sh\ntouch gav2STEP-ran\n");
  fs::create_directories(folder / "repo" / "build" / "examples");
  folder.Write("repo/build/examples/block.gav", "earlier");
  folder.Write("repo/build/examples/block.stp", "earlier");
  const ProgramRun run = RunProgram(script.string(), {}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(run.HasLine("STEP2gav examples/block.stp -> build/examples/block.gav: exit 30")) << run.console;
  EXPECT_TRUE(
      run.HasLine("gav2STEP build/examples/block.gav -> build/examples/block.stp: not run, STEP2gav wrote "
                  "no block.gav"))
      << run.console;
  EXPECT_FALSE(fs::exists(folder / "repo" / "build" / "examples" / "gav2STEP-ran"));
  EXPECT_FALSE(fs::exists(folder / "repo" / "build" / "examples" / "block.gav"));
  EXPECT_FALSE(fs::exists(folder / "repo" / "build" / "examples" / "block.stp"));
}

// The test script builds what the tests run: no benchmark, unless asked for.
TEST(ProgramMessages, TheTestScriptBuildsNoBenchmark) {
  ScratchFolder folder;
  const fs::path root = folder / "repo";
  fs::create_directories(root / "scripts");
  fs::create_directories(folder / "bin");
  fs::copy_file(std::string(EXAMPLES_DIR) + "/../scripts/test", root / "scripts" / "test");
  // Stand-ins: installing and listing skips do nothing, building notes what
  // it was asked for, ctest passes.
  folder.Write("repo/scripts/install-deps", "#!/bin/sh\nexit 0\n");
  folder.Write("repo/scripts/list-skips", "#!/bin/sh\nexit 0\n");
  folder.Write("repo/scripts/build",
               "#!/bin/sh\necho \"bench=$PELLAM_BUILD_BENCH $*\" >> \"$(dirname \"$0\")/../built\"\n");
  folder.Write("bin/ctest", "#!/bin/sh\nexit 0\n");
  for (const char* script :
       {"repo/scripts/test", "repo/scripts/install-deps", "repo/scripts/list-skips", "repo/scripts/build", "bin/ctest"})
    fs::permissions(folder / script, fs::perms::owner_all);
  const std::string path = (folder / "bin").string() + ":" + std::getenv("PATH");
  ProgramRun run =
      RunProgram((root / "scripts" / "test").string(), {}, folder.path(), {{"PATH", path}, {"PELLAM_BUILD_BENCH", ""}});
  EXPECT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram((root / "scripts" / "test").string(), {}, folder.path(),
                   {{"PATH", path}, {"PELLAM_BUILD_BENCH", "ON"}});
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(folder.Read("repo/built"), "bench=OFF \nbench=ON \n");
}

}  // namespace
