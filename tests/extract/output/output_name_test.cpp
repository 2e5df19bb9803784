// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/output_name.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "extract/decode/charset.h"
#include "support/temp_dir.h"

namespace pw::extract::output {
namespace {

struct NameCase {
  std::string name;
  std::string expected;
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

/// UTF-16 code units of valid UTF-8 `text`: what NTFS, exFAT and FAT count.
std::size_t Utf16Units(const std::string& text) {
  const auto decoded = common::DecodeUtf8(text);
  if (!decoded) {
    ADD_FAILURE() << "not valid UTF-8: " << text;
    return 0;
  }
  std::size_t units = 0;
  for (char32_t c : *decoded) {
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Names that every file system takes must come out exactly as they are:
// changing them would rename files people already know.
const std::vector<std::string> kOrdinaryNames = {
    "report.pdf",
    "Q3 results (final) v2.xlsx",
    "r\xC3\xA9sum\xC3\xA9.pdf",                          // résumé
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.docx",         // 日本語
    "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 2024.doc", // Отчёт
    "photo \xF0\x9F\x98\x80.png",                        // an emoji (four bytes, two UTF-16 units)
    "Gr\xC3\xB6\xC3\x9F"
    "e \xC2\xBD.txt", // Größe ½
    ".profile",
    "archive.tar.gz",
    "a..b",
    " leading blank.txt",
    "100% & 'quotes' #1 [x] {y} ~$lock.docx",
    "README",
    // Near the device names, but not devices.
    "COM10.txt",
    "COM0.txt",
    "LPT0",
    "console.log",
    "CONFIG$",
    "auxiliary.doc",
    "nullable.h",
    "prn_list.txt",
    "con_x.txt",
    "COM1x.txt",
    "COM\xC2\xB9\xC2\xB9.txt", // COM¹¹
    "com.tar.gz",
};

TEST(SanitizeFileName, OrdinaryNamesStayExactlyAsTheyAre) {
  for (const auto& name : kOrdinaryNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SanitizeFileName(name), name);
  }
}

TEST(SanitizeFileName, NamesWindowsRefusesBecomeValidKeepingTheExtension) {
  const NameCase cases[] = {
      // Separators and characters NTFS, exFAT and FAT refuse.
      {"../../evil.sh", ".._.._evil.sh"},
      {"a/b\\c", "a_b_c"},
      {"a:b*c?.txt", "a_b_c_.txt"},
      {"\"q\" <x> |y|.pdf", "_q_ _x_ _y_.pdf"},
      {"tab\there\x01", "tab_here_"},
      {"del\x7F.txt", "del_.txt"},
      {std::string("nul\0byte.txt", 12), "nul_byte.txt"},
      // Names that cannot stand alone.
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      // Windows drops trailing dots and blanks.
      {"trailing. ", "trailing__"},
      {"...", "___"},
      {"notes.txt.", "notes.txt_"},
      {"PRN.", "PRN_"},
      // Device names, in any case, with or without extension or blanks.
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Aux", "_Aux"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {"CON .txt", "_CON .txt"},
      {"com1.log", "_com1.log"},
      {"LPT9", "_LPT9"},
      {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"}, // COM¹
      {"lpt\xC2\xB3", "_lpt\xC2\xB3"},         // lpt³
      {"CONIN$", "_CONIN$"},
      {"conout$.txt", "_conout$.txt"},
      // A number put before the extension would make these devices.
      {"com.txt", "_com.txt"},
      {"LPT", "_LPT"},
      // Bytes that are not UTF-8 are read as header bytes without a charset.
      {"M\xE4rz.eml", "M\xC3\xA4rz.eml"},
      {"caf\xC3", "caf\xEF\xBF\xBD"},
      {std::string("\xC3\xA9\0.txt", 7), "\xC3\xA9_.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string safe = SanitizeFileName(c.name);
    EXPECT_EQ(safe, c.expected);
    EXPECT_EQ(SanitizeFileName(safe), safe) << "a sanitised name is valid as it is";
  }
}

TEST(SanitizeFileName, LongNamesAreShortenedAtACharacterBoundaryKeepingTheExtension) {
  const std::string safe = SanitizeFileName(Repeat("\xC3\xA9", 3000) + ".pdf");
  EXPECT_EQ(safe, Repeat("\xC3\xA9", 118) + ".pdf");

  // Bytes that are not UTF-8 become characters first, then are cut.
  const std::string junk = SanitizeFileName(std::string(1000, '\xAB'));
  EXPECT_EQ(junk, Repeat("\xC2\xAB", kMaxComponentBytes / 2));

  // A long device name keeps its leading "_" within the limit.
  const std::string device = SanitizeFileName("aux." + std::string(500, 'x'));
  EXPECT_EQ(device.size(), kMaxComponentBytes);
  EXPECT_TRUE(device.starts_with("_aux.xxx")) << device;
}

TEST(BuildAttachmentFileName, OrdinaryNamesAreJoinedAsTheyAre) {
  for (const auto& name : kOrdinaryNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(BuildAttachmentFileName("Invoice 2024", std::nullopt, name), "Invoice 2024_" + name);
    EXPECT_EQ(BuildAttachmentFileName("r\xC3\xA9union.notes", 12, name), "r\xC3\xA9union.notes_12_" + name);
    // The message part may itself look like anything ordinary.
    EXPECT_EQ(BuildAttachmentFileName(name, 1, "a.pdf"), name + "_1_a.pdf");
  }
}

TEST(BuildAttachmentFileName, TheWholeNameFollowsTheWindowsRules) {
  struct Case {
    std::string stem;
    std::optional<long long> ordinal;
    std::string attachment;
    std::string expected;
  };
  const Case cases[] = {
      {"mail", 3, "a:b?.txt", "mail_3_a_b_.txt"},
      {"re: *urgent*", std::nullopt, "x.pdf", "re_ _urgent__x.pdf"},
      // The attachment's name ends the whole name: its trailing dots go.
      {"mail", 8, "NUL.", "mail_8_NUL_"},
      {"mail", 9, "CON ", "mail_9_CON_"},
      {"mail", std::nullopt, "", "mail_"},
      // Behind the message part an attachment name is no device name ...
      {"mail", 1, "CON", "mail_1_CON"},
      {"aux", 1, "x.txt", "aux_1_x.txt"},
      // ... but a message name with a dot can make the whole name one.
      {"CON.backup", std::nullopt, "a.pdf", "_CON.backup_a.pdf"},
      {"nul .2024", 2, "a.pdf", "_nul .2024_2_a.pdf"},
      {"com.x", std::nullopt, "a", "_com.x_a"},
      // Not UTF-8: the message file name, and a name the raw-text scan read.
      {"M\xE4rz", 1, "a.pdf", "M\xC3\xA4rz_1_a.pdf"},
      {"M\xE4rz", 2, "b.pdf", "M\xC3\xA4rz_2_b.pdf"},
      {"m", 1, "\xE9t\xE9.txt", "m_1_\xC3\xA9t\xC3\xA9.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem + " / " + c.attachment);
    const std::string name = BuildAttachmentFileName(c.stem, c.ordinal, c.attachment);
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(SanitizeFileName(name), name) << "the built name is valid as it is";
  }
}

TEST(BuildAttachmentFileName, BytesThatAreNotUtf8FollowTheRuleForHeaderNames) {
  // Attachment names from headers without a charset go through
  // Raw8BitToUtf8; message file names and raw-text names read the same way.
  for (const std::string raw : {"M\xE4rz", "\x80 euro", "\xC3\xA9t\xC3", "\x81\x8D\xFF", "plain"}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(BuildAttachmentFileName(raw, std::nullopt, "a.pdf"), decode::Raw8BitToUtf8(raw) + "_a.pdf");
    EXPECT_EQ(BuildAttachmentFileName("m", std::nullopt, raw), "m_" + decode::Raw8BitToUtf8(raw));
  }
}

TEST(BuildAttachmentFileName, ALongMessageNameGivesWayToTheAttachmentsOwnNames) {
  const std::string stem(240, 'L');
  const std::string own = std::string(100, 'A') + ".pdf";
  const std::string first = BuildAttachmentFileName(stem, 1, own);
  const std::string second = BuildAttachmentFileName(stem, 2, own);
  EXPECT_EQ(first, std::string(kMaxComponentBytes - 3 - own.size(), 'L') + "_1_" + own);
  EXPECT_EQ(second, std::string(kMaxComponentBytes - 3 - own.size(), 'L') + "_2_" + own);
  EXPECT_EQ(BuildAttachmentFileName(stem, std::nullopt, own),
            std::string(kMaxComponentBytes - 1 - own.size(), 'L') + "_" + own);
}

TEST(BuildAttachmentFileName, AnOverLongAttachmentNameIsCutKeepingItsExtensionAndTheMessagePart) {
  // A short message name stays whole.
  EXPECT_EQ(BuildAttachmentFileName("mail", 4, std::string(10000, 'a') + ".pdf"),
            "mail_4_" + std::string(kMaxComponentBytes - 11, 'a') + ".pdf");
  // A long one keeps its first kKeptMessageBytes.
  EXPECT_EQ(BuildAttachmentFileName(std::string(300, 'L'), 7, std::string(300, 'a') + ".pdf"),
            std::string(kKeptMessageBytes, 'L') + "_7_" + std::string(kMaxComponentBytes - kKeptMessageBytes - 7, 'a') +
                ".pdf");
  // Without an extension the cut may end in blanks: they become "_" too.
  EXPECT_EQ(BuildAttachmentFileName("m", 1, "x" + std::string(300, ' ') + "y"),
            "m_1_x" + std::string(kMaxComponentBytes - 5, '_'));
}

TEST(BuildAttachmentFileName, LongNamesFitBytesAndUtf16UnitsAtCharacterBoundaries) {
  struct Case {
    std::string stem;
    std::string attachment;
    std::string extension;
  };
  const Case cases[] = {
      {Repeat("\xC3\xA9", 200), Repeat("\xE6\x97\xA5", 100) + ".doc", ".doc"},             // é, 日
      {Repeat("\xF0\x9F\x98\x80", 100), Repeat("\xF0\x9F\x98\x80", 100) + ".png", ".png"}, // emoji
      {"CON." + Repeat("\xE6\x97\xA5", 100), Repeat("b", 300), ""},
      {Repeat("x", 50), Repeat("\xC3\xA9", 5000) + ".txt", ".txt"},
  };
  for (const auto& c : cases) {
    for (const std::optional<long long> ordinal : {std::optional<long long>(), std::optional<long long>(123456)}) {
      const std::string name = BuildAttachmentFileName(c.stem, ordinal, c.attachment);
      SCOPED_TRACE(name);
      EXPECT_LE(name.size(), kMaxComponentBytes);
      EXPECT_GE(name.size(), kMaxComponentBytes - 3) << "cut no shorter than a character needs";
      EXPECT_LE(Utf16Units(name), kMaxComponentBytes);
      EXPECT_TRUE(name.ends_with(c.extension));
      if (ordinal) {
        EXPECT_NE(name.find("_123456_"), std::string::npos);
      }
      EXPECT_EQ(SanitizeFileName(name), name);
    }
  }
}

TEST(BuildOutputPath, OnlyTheSeparatorDependsOnThePathStyle) {
  using common::PathStyle;
  EXPECT_EQ(BuildOutputPath("/out", "a:b.txt", PathStyle::Posix), "/out/a_b.txt");
  EXPECT_EQ(BuildOutputPath("D:\\out", "a:b.txt", PathStyle::Windows), "D:\\out\\a_b.txt");
  EXPECT_EQ(BuildOutputPath("/out/", "CON.txt", PathStyle::Posix), "/out/_CON.txt");
  EXPECT_EQ(BuildOutputPath("D:\\out\\", "CON.txt", PathStyle::Windows), "D:\\out\\_CON.txt");
}

using common::PathStyle;

TEST(GetExtension, TakesTheLastDotOfTheLastComponent) {
  EXPECT_EQ(GetExtension("D:\\out\\a.b.pdf", true, PathStyle::Windows), ".pdf");
  EXPECT_EQ(GetExtension("D:\\out\\a.b.pdf", false, PathStyle::Windows), "pdf");
  EXPECT_EQ(GetExtension("D:\\my.out\\x_README", true, PathStyle::Windows), "");
  EXPECT_EQ(GetExtension("README", false, PathStyle::Windows), "README");
  EXPECT_EQ(GetExtension("/out/.profile", true, PathStyle::Posix), "");
}

class NamingTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
  void Touch(const std::string& name) const { m_temp.WriteFile(name, "taken"); }
};

TEST_F(NamingTest, FreeNameComesBackUnchanged) { EXPECT_EQ(SetNewAttachnentName(Path("x_a.pdf")), Path("x_a.pdf")); }

TEST_F(NamingTest, TakenNamesGetTheFirstFreeNumberBeforeTheLastExtension) {
  struct Case {
    std::vector<std::string> present;
    std::string wanted;
    std::string expected;
  };
  const Case cases[] = {
      {{"x_a.pdf"}, "x_a.pdf", "x_a1.pdf"},
      {{"x_a.pdf", "x_a1.pdf"}, "x_a.pdf", "x_a2.pdf"},
      {{"x_1_report.final.pdf"}, "x_1_report.final.pdf", "x_1_report.final1.pdf"},
      {{"x.old_README"}, "x.old_README", "x1.old_README"},
      {{"x_", "x_1"}, "x_", "x_2"},
      {{"g.txt", "g1.txt", "g3.txt"}, "g.txt", "g2.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    test::TempDir dir;
    for (const auto& name : c.present) {
      dir.WriteFile(name, "taken");
    }
    EXPECT_EQ(SetNewAttachnentName((dir.path() / c.wanted).string()), (dir.path() / c.expected).string());
  }
}

TEST_F(NamingTest, DotInAFolderNameNeverMovesTheFileToAnotherFolder) {
  // The number goes at the end of the file name, inside the same folder.
  Touch("my.out/x_README");
  EXPECT_EQ(SetNewAttachnentName(Path("my.out/x_README")), Path("my.out/x_README1"));
}

} // namespace
} // namespace pw::extract::output
