// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/manifest.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

// Tests the manifest writer. CsvField must quote a field that holds a comma, a quote, a CR or an
// LF, doubling any inner quote, and must leave other fields, non-ASCII UTF-8 included, as they
// are. Manifest::FormatFor picks CSV or JSON Lines from the last extension, in any letter case.
// Constructing a Manifest for an unknown extension or a missing folder must throw an error naming
// the path. A name that is not UTF-8 must still give a JSON record.
TEST(ManifestTest, CsvFieldsAreQuotedExactlyWhenTheyMustBe) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"", ""},
      {"plain name.pdf", "plain name.pdf"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvField(c.field), c.written) << c.field;
  }
}

TEST(ManifestTest, TheExtensionChoosesTheFormat) {
  EXPECT_EQ(Manifest::FormatFor("run.csv"), Manifest::Format::Csv);
  EXPECT_EQ(Manifest::FormatFor("/a/RUN.CSV"), Manifest::Format::Csv);
  EXPECT_EQ(Manifest::FormatFor("run.jsonl"), Manifest::Format::JsonLines);
  EXPECT_EQ(Manifest::FormatFor("run.json"), std::nullopt);
  // A bare "csv" has no extension, so no format is chosen.
  EXPECT_EQ(Manifest::FormatFor("csv"), std::nullopt);
  // Only the last extension counts, so ".csv.txt" is not CSV.
  EXPECT_EQ(Manifest::FormatFor("run.csv.txt"), std::nullopt);
}

TEST(ManifestTest, AnUnknownExtensionOrAMissingFolderThrowsNamingThePath) {
  const test::TempDir temp;
  for (const std::string& path : {(temp.path() / "run.txt").string(), (temp.path() / "no/run.csv").string()}) {
    try {
      // Both paths must fail already at construction, before any record is added.
      Manifest manifest(path);
      ADD_FAILURE() << path;
    } catch (const common::Error& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

TEST(ManifestTest, NameThatIsNoUtf8StillGivesAJsonRecord) {
  const test::TempDir temp;
  const auto path = temp.path() / "run.jsonl";
  {
    // The inner scope ends the Manifest's life before the file is read back.
    Manifest manifest(path.string());
    ManifestRecord record;
    record.name = "bad\xff.pdf";
    manifest.Add(record);
    manifest.EndMessage();
  }
  const std::string text = test::ReadFileBytes(path);
  // The byte 0xFF, which is not UTF-8, must come out as the three-byte UTF-8 replacement
  // character, and the record must end with a line break.
  EXPECT_NE(text.find("\"name\":\"bad\xef\xbf\xbd.pdf\""), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

} // namespace
} // namespace pw::extract
