// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/publishing_probe.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract::output {
namespace {

// Probing a fresh temporary folder must report it as local and able to give names without
// replacing, and must leave no probe files behind.
TEST(PublishingProbeTest, ALocalFolderNamesWithoutReplacingAndKeepsNoProbe) {
  test::TempDir folder;
  const PublishingSupport support = ProbePublishing(folder.path().string());
  EXPECT_FALSE(support.network);
  EXPECT_TRUE(support.noReplaceName);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the probe's files must be gone";
}

TEST(PublishingProbeTest, AFolderThatCannotBeWrittenIsAnErrorNamingIt) {
  test::TempDir folder;
  // This subfolder is never created, so the probe cannot write there and must throw a
  // common::Error whose text contains this path.
  const std::string missing = (folder.path() / "missing").string();
  try {
    ProbePublishing(missing);
    // Reached only if ProbePublishing returned instead of throwing.
    FAIL() << "no error for " << missing;
  } catch (const common::Error& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
}

} // namespace
} // namespace pw::extract::output
