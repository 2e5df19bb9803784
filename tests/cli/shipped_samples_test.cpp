// SPDX-License-Identifier: GPL-3.0-or-later
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/extract_command.h"
#include "extract/mime/message_object.h"
#include "support/temp_dir.h"

namespace pw::cli {
namespace {

/// The example messages beside the program show what Parcelwick does; each
/// must keep giving the files it was written for.
class ShippedSamplesTest : public test::TempDirTest {};

// Runs the whole extract command over the folder of samples in one call and checks every file it
// leaves in the output folder, so a change to any sample or to naming shows up here.
TEST_F(ShippedSamplesTest, EverySampleGivesItsAttachments) {
  const std::string out = (m_temp.path() / "out").string();
  std::filesystem::create_directories(out);
  const std::string folder = PW_SAMPLES_DIR;
  const char* argv[] = {"parcelwick-extract", "-o", out.c_str(), folder.c_str()};
  std::ostringstream stdOut, stdErr;
  // The exit code must be kExitAllRead; what the command wrote to its error stream is printed when
  // it is not.
  EXPECT_EQ(RunExtractCommand(4, argv, stdOut, stdErr), kExitAllRead) << stdErr.str();
  // ElementsAre also checks order. The names join the sample's base name, a 1-based index when the
  // sample yields more than one file, and the attachment's own name. The first non-ASCII name is
  // split into two literals because the hex escape would otherwise take the following "f" as one
  // more hex digit.
  EXPECT_THAT(test::ListFolder(out),
              testing::ElementsAre("forwarded-message_Supplier call minutes.eml",
                                   "international-names_1_Pr\xC3\xBC"
                                   "fbericht M\xC3\xA4rz.txt",
                                   "international-names_2_\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8.txt",
                                   "newsletter-inline-logo_logo.png", "quarterly-figures_1_budget-q3.csv",
                                   "quarterly-figures_2_notes.txt", "quarterly-figures_3_review.ics",
                                   "scanner-pages_1_page_1.png", "scanner-pages_2_chart.png"));
  // Bytes 1 to 3 of a PNG file are "PNG", so this shows the chart was written as real image data
  // and not only under the right name.
  EXPECT_EQ(test::ReadFileBytes(std::filesystem::path(out) / "scanner-pages_2_chart.png").substr(1, 3), "PNG");
}

// The command above took two files from this sample, yet the message object finds none, so those
// files must come from a path other than the message object's attachments.
TEST_F(ShippedSamplesTest, TheScannerPagesAreLeftToTheRawTextScan) {
  extract::mime::MessageObject message;
  message.LoadFromFile(std::string(PW_SAMPLES_DIR) + "/scanner-pages.eml");
  EXPECT_EQ(message.AttachmentCount(), 0u) << "the message object must find nothing in this sample";
}

} // namespace
} // namespace pw::cli
