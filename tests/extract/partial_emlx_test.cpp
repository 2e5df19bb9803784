// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mail_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

using Files = std::vector<std::string>;

/// Apple Mail leaves a large attachment out of a ".partial.emlx" (its part
/// keeps an empty body) and keeps it in Attachments/<message>/<part>/.
class PartialEmlxTest : public test::TempDirTest {
protected:
  // The output folder is held as text ending in a separator. The tests create the folder on disk
  // themselves before extracting.
  PartialEmlxTest() { m_host.outputFolder = m_temp.folderText() + "out/"; }

  // The file holds the message's byte count in decimal, a newline, the message, then a plist
  // trailer. The report.pdf part has an empty body and declares 12 bytes; the kept.txt part
  // carries its text inline.
  std::string WriteEmlx(const std::string& name) {
    const std::string message =
        "Subject: t\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
        "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"report.pdf\"\r\nX-Apple-Content-Length: 12\r\n\r\n\r\n"
        "--b\r\nContent-Type: text/plain; name=\"kept.txt\"\r\n\r\nin the message\r\n--b--\r\n";
    // WriteFile returns the full path, which ExtractMailFile then receives.
    return m_temp.WriteFile("Box.mbox/Messages/" + name,
                            std::to_string(message.size()) + "\n" + message + "<?xml version=\"1.0\"?><plist/>\n");
  }

  test::FakeHost m_host;
  common::SessionState m_state;
  test::ReportRecorder m_reports;
};

// For a ".partial.emlx", the empty report.pdf part is filled from Attachments/123/2/report.pdf,
// where 123 is the file's number. Parts are numbered from 1 in the output names, and nothing is
// reported.
TEST_F(PartialEmlxTest, AnAttachmentKeptApartIsTakenFromTheAttachmentsFolder) {
  std::filesystem::create_directories(m_temp.path() / "out");
  m_temp.WriteFile("Box.mbox/Attachments/123/2/report.pdf", "PDFDATA-1234");
  ExtractMailFile(WriteEmlx("123.partial.emlx"), m_host, m_state);
  EXPECT_EQ(test::ListFolder(m_temp.path() / "out"), (Files{"123_1_report.pdf", "123_2_kept.txt"}));
  EXPECT_EQ(test::ReadFileBytes(m_temp.path() / "out" / "123_1_report.pdf"), "PDFDATA-1234");
  EXPECT_EQ(test::ReadFileBytes(m_temp.path() / "out" / "123_2_kept.txt"), "in the message");
  EXPECT_TRUE(m_reports.texts().empty());
}

// A plain ".emlx" with the same layout writes report.pdf empty, as the message holds it, even
// though a matching file waits in the attachments folder.
TEST_F(PartialEmlxTest, AWholeEmlxNeverLooksBesideIt) {
  std::filesystem::create_directories(m_temp.path() / "out");
  m_temp.WriteFile("Box.mbox/Attachments/124/2/report.pdf", "NOT-THIS");
  ExtractMailFile(WriteEmlx("124.emlx"), m_host, m_state);
  EXPECT_EQ(test::ReadFileBytes(m_temp.path() / "out" / "124_1_report.pdf"), "");
}

} // namespace
} // namespace pw::extract
