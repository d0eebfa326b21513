// The product version has one source (the project's version); every place
// that carries it must agree with it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "core/Version.h"
#include "dravon/dravon.h"

using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

namespace {

std::string Numbers() {
  return std::to_string(pellam::kVersionMajor) + "." + std::to_string(pellam::kVersionMinor) + "." +
         std::to_string(pellam::kVersionRelease) + "." + std::to_string(pellam::kVersionBuild);
}

// The library file name carries all four parts, while the soname carries only the major part.
TEST(Version, TheHeaderAndTheSharedLibraryAgree) {
  EXPECT_EQ(Numbers(), pellam::kTranslatorVersion);
  EXPECT_STREQ(pellam::TranslatorVersion(), pellam::kTranslatorVersion);
  EXPECT_EQ(std::string(PELLAM_LIBRARY_FILE), "libPellam.so." + Numbers());
  EXPECT_EQ(std::string(PELLAM_LIBRARY_SONAME), "libPellam.so." + std::to_string(pellam::kVersionMajor));
}

TEST(Version, TheGavHeaderAndTheXmlLogOfARunCarryIt) {
  ScratchFolder folder;
  // "-i" and EXAMPLE_STEP_FILE join as adjacent string literals, so the macro must be a literal;
  // the console output is shown if the run fails.
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" EXAMPLE_STEP_FILE, "-oout.gav", "-xrun.xml"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  dv_clrall();
  ASSERT_EQ(dv_stflrd((folder / "out.gav").c_str()), 0);
  ASSERT_EQ(dv_rednut(), 0);
  // Zero-filled, so if the call fills nothing the comparison fails instead of reading garbage.
  int product[4] = {};
  dv_GetModelProductVer(dv_GetModel(), &product[0], &product[1], &product[2], &product[3]);
  dv_clrall();
  EXPECT_EQ(std::vector<int>(product, product + 4), (std::vector<int>{pellam::kVersionMajor, pellam::kVersionMinor,
                                                                      pellam::kVersionRelease, pellam::kVersionBuild}));

  // XML_PARSE_NONET keeps the parser off the network.
  xmlDocPtr log = xmlReadFile((folder / "run.xml").c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(log, nullptr);
  xmlChar* version = xmlGetProp(xmlDocGetRootElement(log), BAD_CAST "productVersion");
  EXPECT_STREQ(reinterpret_cast<const char*>(version), pellam::kTranslatorVersion);
  // xmlGetProp returns a string the caller must release with xmlFree, before the document is
  // freed.
  xmlFree(version);
  xmlFreeDoc(log);
}

}  // namespace
