/*
 * Checks that the translator reports the version string 7.2.1.0.
 */
#include <gtest/gtest.h>

#include "core/Version.h"

TEST(Version, OneConstantEverywhere) {
  EXPECT_STREQ(pellam::TranslatorVersion(), "7.2.1.0");
}
