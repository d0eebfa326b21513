// The fuzz corpus of the GAV reader is written from the sample models, so it covers every chunk
// and table. A format change shows here first: regenerate the corpus with
// PELLAM_UPDATE_GAV_CORPUS=1 ctest -R GavCorpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "g3_sample.hpp"
#include "gav_file_test.hpp"
#include "sample_model.hpp"

namespace {

class GavCorpus : public dravon_test::GavFileTest {
 protected:
};

TEST_F(GavCorpus, SeedsAreTheSampleModelsAsWrittenToday) {
  struct Seed {
    const char* name;
    std::function<bool()> build;
  };
  const Seed seeds[] = {
      {"first-layer.gav", [] { return dravon_test::BuildSampleModel(); }},
      {"second-layer.gav", [] { return dravon_test::BuildSecondLayerSample(); }},
      {"instance-colours.gav",
       [] { return dravon_test::BuildSecondLayerSample() && dravon_test::AddInstanceColours(); }},
  };
  const bool update = std::getenv("PELLAM_UPDATE_GAV_CORPUS") != nullptr;
  for (const Seed& seed : seeds) {
    ASSERT_TRUE(seed.build()) << seed.name;
    const std::string written = Path(seed.name);
    ASSERT_EQ(Write(written), 0) << seed.name;
    const std::string committed = std::string(DRAVON_GAV_CORPUS) + "/" + seed.name;
    if (update) Save(committed, Bytes(written));
    EXPECT_EQ(Bytes(committed), Bytes(written)) << seed.name << " is out of date: PELLAM_UPDATE_GAV_CORPUS=1";
  }
}

// Every seed is a valid file: the fuzzer starts from what the readers accept.
TEST_F(GavCorpus, EverySeedReads) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DRAVON_GAV_CORPUS)) {
    if (entry.path().extension() != ".gav") continue;
    EXPECT_EQ(Read(entry.path().string()), 0) << entry.path();
    ExpectDocumented(entry.path().string());
    ++seeds;
  }
  EXPECT_GE(seeds, 3);
}

}  // namespace
