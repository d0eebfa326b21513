// The STEP utilities on real files from other systems, from the shared folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "StepSnippet.h"
#include "ScopedLocale.h"
#include "SharedDir.h"
#include "TestFolder.h"
#include "core/ConversionFlags.h"
#include "core/DisplayAttributes.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/StepFilePasses.h"

namespace {

// Collects every .stp and .step file under the corpus and fixtures-occt folders, searching
// recursively. A missing folder is skipped, and the extension match is case-sensitive. Sorting
// fixes the order, which directory iteration does not.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* folder : {"corpus", "fixtures-occt"}) {
    const std::filesystem::path root = pellam_test::SharedDir() / folder;
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".stp" || extension == ".step"))
        files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Returns the first corpus file with the given file name, or an empty string, which the tests
// treat as missing shared data. The folders are scanned again on every call.
std::string CorpusFile(const std::string& name) {
  for (const std::string& file : CorpusFiles())
    if (std::filesystem::path(file).filename() == name) return file;
  return {};
}

TEST(Corpus, PrePassedCopiesReadLikeTheOriginals) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) SHARED_DATA_ABSENT() << "no STEP file under " << pellam_test::SharedDir();
  // Character classification is set to C.UTF-8 while the pre-pass runs over the files.
  ScopedCharacterType utf8("C.UTF-8");
  TestFolder folder;
  // One copy path is reused and overwritten for every file.
  const std::string copy = folder.Path("stp2gav1.stp");
  int copied = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const int code = PreProcessStepFile(file.c_str(), copy.c_str());
    // Raw Latin-1 text is no UTF-8 (100); a comment before the keyword is no first line of Part 21 (60).
    ASSERT_TRUE(code == 0 || code == 100 || code == 60) << code;
    // Files the pre-pass rejects are not compared, but they count against the share checked at the
    // end.
    if (code != 0) continue;
    ++copied;
    RoseReadResult original = RoseP21Reader::readFile(file);
    RoseReadResult pre_passed = RoseP21Reader::readFile(copy);
    ASSERT_NE(original.design, nullptr);
    ASSERT_NE(pre_passed.design, nullptr);
    EXPECT_EQ(pre_passed.design->instanceCount(), original.design->instanceCount());
    EXPECT_EQ(pre_passed.errors, original.errors);
  }
  // More than half of the files must be copied: with 10 files, 10 / 2 = 5, so at least 6.
  EXPECT_GT(copied, static_cast<int>(files.size()) / 2);
}

TEST(Corpus, PostPassedFilesReadBack) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) SHARED_DATA_ABSENT() << "no STEP file under " << pellam_test::SharedDir();
  TestFolder folder;
  const std::string written = folder.Path("written.stp");
  // Every fifth file keeps the run short.
  for (std::size_t i = 0; i < files.size(); i += 5) {
    SCOPED_TRACE(files[i]);
    RoseReadResult original = RoseP21Reader::readFile(files[i]);
    ASSERT_NE(original.design, nullptr);
    ASSERT_TRUE(RoseP21Writer::writeFile(*original.design, written));
    // The written file is read back after the post-pass, and its header must then name
    // preprocessor version 7.2.1.0.
    ASSERT_EQ(PostProcessStepFile(written.c_str(), folder.Path("gav2stp1.stp").c_str(), true, false, true), 0);
    RoseReadResult back = RoseP21Reader::readFile(written);
    ASSERT_NE(back.design, nullptr);
    EXPECT_EQ(back.errors, 0u) << back.firstError;
    EXPECT_EQ(back.design->instanceCount(), original.design->instanceCount());
    EXPECT_EQ(back.design->header().preprocessorVersion, "7.2.1.0");
  }
}

// Reads a corpus file into the current design with its back pointers.
class CorpusDesign {
 public:
  // If the file cannot be read, design_ stays null and the current design is left unchanged;
  // callers assert on design().
  explicit CorpusDesign(const std::string& path) {
    RoseReadResult read = RoseP21Reader::readFile(path);
    if (read.design == nullptr) return;
    design_ = rose_context().adoptDesign(std::move(read.design));
    rose_context().currentDesign(design_);
    design_->buildBackPointers();
  }
  // Deletes only a design this object adopted.
  ~CorpusDesign() {
    if (design_ != nullptr) rose_context().deleteDesign(design_);
  }
  RoseDesign* design() const { return design_; }

 private:
  RoseDesign* design_ = nullptr;
};

TEST(Corpus, InchUnitsOfARealFile) {
  const std::string path = CorpusFile("nist_ftc_07_asme1_ap242-e2.stp");
  if (path.empty()) SHARED_DATA_ABSENT() << "nist_ftc_07_asme1_ap242-e2.stp is not under " << pellam_test::SharedDir();
  CorpusDesign file(path);
  ASSERT_NE(file.design(), nullptr);
  int inch_contexts = 0;
  for (RoseObject* object : file.design()->instancesOf("global_unit_assigned_context")) {
    double length = 0, angle = 0;
    STEPUtil::GetContextUnitFactors(rose_cast<stp_global_unit_assigned_context>(object)->units(), &length, &angle);
    // A length factor of 25.4 marks an inch context. An angle factor of 1 is radians;
    // 0.017453292519943295 is π/180, degrees.
    if (length == 25.4) ++inch_contexts;
    EXPECT_TRUE(angle == 1.0 || angle == 0.017453292519943295) << angle;
  }
  EXPECT_GT(inch_contexts, 0);
}

TEST(Corpus, LayersAndInvisibilityOfARealFile) {
  const std::string path = CorpusFile("nist_ctc_04_asme1_ap242-e1.stp");
  if (path.empty()) SHARED_DATA_ABSENT() << "nist_ctc_04_asme1_ap242-e1.stp is not under " << pellam_test::SharedDir();
  // Layers and visibility converted, default layer 0, as a facade would set them.
  const ConversionFlags saved = CurrentConversionFlags;
  CurrentConversionFlags = {0, true, true, true, true, false};
  CorpusDesign file(path);
  ASSERT_NE(file.design(), nullptr);
  int on_layers = 0, invisible = 0;
  for (RoseObject* assignment : file.design()->instancesOf("presentation_layer_assignment")) {
    const auto* layer = rose_cast<stp_presentation_layer_assignment>(assignment);
    const SetOfstp_layered_item* items = layer->assigned_items();
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
      RoseObject* item = items->get(i).object();
      // An item is counted only under the first presentation layer assignment that uses it, so an
      // item on several layers is counted once.
      if (item == nullptr || STEPUtil::FindUserOfType(item, "presentation_layer_assignment") != assignment) continue;
      DisplayAttributes all[6];
      STEPUtil::LoadDisplayAttributes(item, kDisplayAll, all, -1, nullptr, false, 1.0);
      ++on_layers;
      // Every layer of this file is named "-1" and hidden.
      if (all[kDisplayCurve].Visible == 0) ++invisible;
      // With the flags above, the default layer is 0, and every item must report it.
      EXPECT_EQ(all[kDisplayCurve].Layer, 0);
    }
  }
  EXPECT_GT(on_layers, 0);
  // Every counted item must be hidden.
  EXPECT_EQ(invisible, on_layers);
  CurrentConversionFlags = saved;
}

}  // namespace
