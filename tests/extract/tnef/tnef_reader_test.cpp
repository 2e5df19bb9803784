// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/tnef/tnef_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "extract/tnef/tnef_writer.h"

namespace pw::extract::tnef {
namespace {

using test::kIidMessage;
using test::kIidStorage;
using test::PropertyList;
using test::TnefWriter;
using ::testing::HasSubstr;

// Tests ReadTnef, which turns a TNEF stream built here with the test TnefWriter and PropertyList
// into attachments, each with a name, data, a MIME tag and an embedded-message flag. Attachment
// data must be a view into the stream passed in, not a copy, which Inside checks by comparing
// pointers. The cases cover the order in which a name source is chosen, properties of every shape
// that must be skipped, embedded messages, code page and UTF-16 name decoding, and the exact
// TnefError text and offset for broken streams. The last test cuts a valid stream at every length
// to make sure each cut either reads cleanly or throws.
constexpr std::uint16_t kDisplayName = 0x3001;
constexpr std::uint16_t kAttachData = 0x3701;
constexpr std::uint16_t kFileName = 0x3704;
constexpr std::uint16_t kMethod = 0x3705;
constexpr std::uint16_t kLongFileName = 0x3707;
constexpr std::uint16_t kMimeTag = 0x370E;

/// Whether `piece` is a view into `whole` (not a copy of it).
bool Inside(std::string_view piece, std::string_view whole) {
  // An empty piece also passes if its pointer lies within whole.
  return piece.data() >= whole.data() && piece.data() + piece.size() <= whole.data() + whole.size();
}

/// The text of the TnefError that reading `stream` throws.
std::string FailureOf(std::string_view stream) {
  try {
    ReadTnef(stream);
  } catch (const TnefError& e) {
    return e.what();
  }
  // This text stands in for the reason in a failed EXPECT_EQ when ReadTnef did not throw.
  return "no error";
}

TEST(ReadTnef, OneAttachmentPointsIntoTheStream) {
  TnefWriter w;
  w.Version()
      .CodePage(1252)
      .OpenAttachment()
      .Title("REPORT~1.PDF")
      .Data("%PDF-1.4 body")
      .Properties(PropertyList().Unicode(kLongFileName, u"Quarterly report.pdf").Long(kMethod, 1).bytes());
  const std::string& stream = w.bytes();

  // The Unicode long file name property wins over the 8.3 title.
  const auto attachments = ReadTnef(stream);

  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].name, "Quarterly report.pdf");
  EXPECT_EQ(attachments[0].data, "%PDF-1.4 body");
  EXPECT_TRUE(Inside(attachments[0].data, stream));
  EXPECT_FALSE(attachments[0].embeddedMessage);
  // With no MIME tag property the tag is empty.
  EXPECT_EQ(attachments[0].mimeTag, "");
}

TEST(ReadTnef, SeveralAttachmentsInStreamOrderAndOnlyThoseWithBytes) {
  TnefWriter w;
  w.Version()
      .OpenAttachment()
      .Title("A.TXT")
      .Data("first")
      .OpenAttachment()
      .Title("EMPTY.TXT")
      .Data("")
      // Attached by reference: a name but no bytes to save.
      .OpenAttachment()
      .Properties(PropertyList().String8(kLongFileName, "link.lnk").Long(kMethod, 2).bytes())
      .OpenAttachment()
      .Properties(PropertyList().String8(kFileName, "C.BIN").Binary(kAttachData, "third").bytes());

  // Four attachments are written. The one attached by reference has no bytes and is left out,
  // while the one with empty data is kept.
  const auto attachments = ReadTnef(w.bytes());

  ASSERT_EQ(attachments.size(), 3u);
  EXPECT_EQ(attachments[0].name, "A.TXT");
  EXPECT_EQ(attachments[0].data, "first");
  EXPECT_EQ(attachments[1].name, "EMPTY.TXT");
  EXPECT_EQ(attachments[1].data, "");
  // The fourth attachment gets its name from the 8.3 property and its bytes from the data
  // property, not from attributes.
  EXPECT_EQ(attachments[2].name, "C.BIN");
  EXPECT_EQ(attachments[2].data, "third");
  for (const auto& a : attachments) {
    EXPECT_TRUE(Inside(a.data, w.bytes()));
  }
}

TEST(ReadTnef, NameComesFromTheBestSourceTheAttachmentHas) {
  struct Case {
    const char* label;
    std::string transportName; // empty: no attAttachTransportFilename
    std::string title;         // empty: no attAttachTitle
    PropertyList properties;
    std::string expected;
  };
  // The cases follow the order of preference: a long name (Unicode or 8-bit), then the transport
  // name, then the 8.3 name, then the title, then the display name. An empty long name counts as
  // missing.
  const Case cases[] = {
      {"long unicode over all", "transport.txt", "SHORT.TXT",
       PropertyList().String8(kFileName, "SHORT.TXT").Unicode(kLongFileName, u"Long name.txt"), "Long name.txt"},
      {"long 8-bit", "", "SHORT.TXT", PropertyList().String8(kLongFileName, "Long 8-bit.txt"), "Long 8-bit.txt"},
      {"empty long falls back", "", "SHORT.TXT",
       PropertyList().Unicode(kLongFileName, u"").String8(kFileName, "FILE.TXT"), "FILE.TXT"},
      {"transport before 8.3", "transport name.txt", "SHORT.TXT", PropertyList().String8(kFileName, "FILE.TXT"),
       "transport name.txt"},
      {"8.3 before title", "", "TITLE.TXT", PropertyList().String8(kFileName, "FILE.TXT"), "FILE.TXT"},
      {"title only", "", "TITLE.TXT", PropertyList(), "TITLE.TXT"},
      {"display name last", "", "", PropertyList().String8(kDisplayName, "Shown"), "Shown"},
      {"nothing", "", "", PropertyList(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TnefWriter w;
    w.OpenAttachment();
    if (!c.transportName.empty()) {
      // The transport file name is written as a raw attachment-level attribute.
      w.Attribute(TnefWriter::kAttachment, 0x00069001, c.transportName);
    }
    if (!c.title.empty()) {
      w.Title(c.title);
    }
    // Each case has data, so each one yields exactly one attachment to check.
    w.Data("x").Properties(c.properties.bytes());
    const auto attachments = ReadTnef(w.bytes());
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].name, c.expected);
  }
}

TEST(ReadTnef, PropertiesOfNoInterestAreSkippedWhateverTheirShape) {
  PropertyList list;
  // Named properties are followed by hand-written values. For example, the string value is a count
  // of 1 and a length of 6 (UTF-16 "ab", 4 bytes, plus a 2-byte terminator), then 2 zero bytes
  // that pad it to 8. The binary value is 5 bytes plus 3 padding bytes.
  list.Fixed(0x0002, 0x1001, 2)  // short, padded
      .Fixed(0x000B, 0x1002, 2)  // boolean, padded
      .Fixed(0x0040, 0x3007, 8)  // time
      .Fixed(0x0048, 0x1003, 16) // class id
      .NamedById(0x0003, 0x8001, 0x8524)
      .RawLong(7)
      .NamedByString(0x001F, 0x8002, u"odd-name")
      .RawLong(1)
      .RawLong(6)
      .Raw(test::Utf16(u"ab"))
      .Raw(std::string(2, '\0'))
      .Raw(std::string(2, '\0'))
      .NamedById(0x0102, 0x8003, 1)
      .RawLong(1)
      .RawLong(5)
      .Raw("12345")
      .Raw(std::string(3, '\0'))
      .MultiFixed(0x1003, 0x1005, 3, 4)
      .Counted(0x101F, 0x1004,
               {test::Utf16(u"one") + std::string(2, '\0'), test::Utf16(u"three") + std::string(2, '\0')})
      .Counted(0x1102, kAttachData, {"not the data", "nor this"})
      .Unicode(kLongFileName, u"found after all.doc")
      .Binary(kAttachData, "the data");
  TnefWriter w;
  w.OpenAttachment().Properties(list.bytes());

  const auto attachments = ReadTnef(w.bytes());

  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].name, "found after all.doc");
  EXPECT_EQ(attachments[0].data, "the data");
}

TEST(ReadTnef, MimeTagIsGiven) {
  TnefWriter w;
  w.OpenAttachment().Data("<html/>").Properties(
      PropertyList().String8(kFileName, "page.htm").String8(kMimeTag, "text/html").bytes());
  const auto attachments = ReadTnef(w.bytes());
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].mimeTag, "text/html");
}

// Attachment method 5 with an object of kIidMessage marks an embedded message.
TEST(ReadTnef, EmbeddedMessageIsItsOwnStreamNamedWithTnef) {
  TnefWriter inner;
  inner.Version().OpenAttachment().Title("INNER.TXT").Data("inner bytes");
  TnefWriter outer;
  outer.Version()
      .OpenAttachment()
      .Title("Fwd: minutes")
      .Properties(PropertyList()
                      .Long(kMethod, 5)
                      .String8(kDisplayName, "Fwd: minutes")
                      .Object(kAttachData, kIidMessage, inner.bytes())
                      .bytes());

  const auto attachments = ReadTnef(outer.bytes());

  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_TRUE(attachments[0].embeddedMessage);
  // ".tnef" is appended to the display name, because the data is a TNEF stream of its own.
  EXPECT_EQ(attachments[0].name, "Fwd: minutes.tnef");
  EXPECT_EQ(attachments[0].data, inner.bytes());
  // The data is read again as a stream, which shows the identifier bytes were stripped.
  const auto nested = ReadTnef(attachments[0].data);
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].name, "INNER.TXT");
  EXPECT_EQ(nested[0].data, "inner bytes");
}

// An object with any other identifier keeps its name as it is, has its bytes after the identifier
// as data, and is not flagged.
TEST(ReadTnef, OtherObjectsAreSavedAsTheyAreAndAreNoMessage) {
  TnefWriter w;
  w.OpenAttachment().Properties(PropertyList()
                                    .Long(kMethod, 6)
                                    .String8(kDisplayName, "Picture")
                                    .Object(kAttachData, kIidStorage, "storage")
                                    .bytes());
  const auto attachments = ReadTnef(w.bytes());
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_FALSE(attachments[0].embeddedMessage);
  EXPECT_EQ(attachments[0].name, "Picture");
  EXPECT_EQ(attachments[0].data, "storage");
}

TEST(ReadTnef, EightBitNamesAreReadInTheStreamsCodePage) {
  struct Case {
    std::uint32_t codePage; // 0: no attOemCodepage
    std::string bytes;
    std::string expected;
  };
  // Without a code page the title decodes as 1252 (0x80 becomes €). In 1252 the unassigned 0x81
  // and in 28591 the byte 0x80 become the matching control characters. Bytes that turn out not to
  // be UTF-8 under 65001, and a code page that is not known, are read as single-byte Latin
  // characters.
  const Case cases[] = {
      {0,
       "Gr\xFC\xDF"
       "e \x80.txt",
       "Grüße €.txt"},
      {1252, "\x93quoted\x94 \x81.txt", "“quoted” \xC2\x81.txt"},
      {28591, "caf\xE9 \x80.txt", "café \xC2\x80.txt"},
      {65001, "na\xC3\xAFve.txt", "naïve.txt"},
      {65001, "bad \xFF.txt", "bad ÿ.txt"},                 // not UTF-8 after all
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2.txt", "Привет.txt"}, // through iconv
      {4242, "caf\xE9.txt", "café.txt"},                    // a code page nobody knows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    TnefWriter w;
    if (c.codePage != 0) {
      w.CodePage(c.codePage);
    }
    w.OpenAttachment().Title(c.bytes).Data("x");
    const auto attachments = ReadTnef(w.bytes());
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].name, c.expected);
  }
}

TEST(ReadTnef, Utf16NamesKeepEveryCharacterAndReplaceBrokenOnes) {
  struct Case {
    std::u16string units;
    std::string expected;
  };
  const Case cases[] = {
      {u"\U0001F600 smile.png", "\xF0\x9F\x98\x80 smile.png"},
      {u"a\xD800"
       "b.txt",
       "a\xEF\xBF\xBD"
       "b.txt"},                                               // lone high surrogate
      {u"a\xDC00\xD800.txt", "a\xEF\xBF\xBD\xEF\xBF\xBD.txt"}, // reversed pair
      {u"end\xD83D", "end\xEF\xBF\xBD"},                       // cut pair at the end
  };
  for (const auto& c : cases) {
    TnefWriter w;
    w.OpenAttachment().Data("x").Properties(PropertyList().Unicode(kLongFileName, c.units).bytes());
    const auto attachments = ReadTnef(w.bytes());
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].name, c.expected);
  }
  // An odd number of bytes: the last one alone is no character.
  TnefWriter odd;
  // The raw counted value is five bytes: "ab" in UTF-16 and then a lone "c".
  odd.OpenAttachment().Data("x").Properties(
      PropertyList().Counted(PropertyList::kUnicode, kLongFileName, {test::Utf16(u"ab") + "c"}).bytes());
  EXPECT_EQ(ReadTnef(odd.bytes())[0].name, "ab\xEF\xBF\xBD");
}

TEST(ReadTnef, UnreadableStreamsSayWhyAndWhere) {
  // The stream is a 6-byte signature and key followed by one 15-byte version attribute, 21 bytes
  // in all.
  const std::string good = TnefWriter().Version().bytes(); // attribute at offset 6
  const auto withAttachment = [](const std::string& properties) {
    return TnefWriter().OpenAttachment().Properties(properties).bytes(); // attAttachment at offset 31
  };
  std::string tooLong = good;
  // Byte 11 is the low byte of the length, after the level byte at 6 and the four-byte identifier.
  // A length of 5 plus the 2-byte checksum needs more than the 6 bytes that remain.
  tooLong[6 + 5] = '\x05'; // length 5 where 4 bytes follow with the checksum
  std::string badLevel = good;
  // The level byte of the only attribute.
  badLevel[6] = '\x03';
  struct Case {
    const char* label;
    std::string stream;
    std::string reason;
  };
  // Each reason is checked in full, including the offsets it names.
  const Case cases[] = {
      {"empty", "", "bad TNEF signature"},
      {"short", std::string("\x78\x9F\x3E", 3), "bad TNEF signature"},
      {"wrong", "From: someone\r\n", "bad TNEF signature"},
      {"checksum", TnefWriter().AttributeWithChecksum(1, 0x00089006, "abcd", 0).bytes(),
       "checksum mismatch in the attribute at offset 6"},
      {"length past the end", tooLong, "attribute at offset 6 runs past the end of the stream"},
      {"stray bytes at the end", good + "xyz", "attribute at offset 21 runs past the end of the stream"},
      {"unknown level", badLevel, "unknown attribute level 3 at offset 6"},
      {"unknown property type", withAttachment(PropertyList().Fixed(0x0099, 0x1000, 4).bytes()),
       "unknown MAPI property type 0x0099 at offset 44"},
      {"value past the attribute",
       withAttachment(std::string("\x01\0\0\0"
                                  "\x02\x01\x01\x37"
                                  "\x01\0\0\0"
                                  "\xFF\0\0\0",
                                  16)),
       "property value at offset 52 runs past the end of the attribute at offset 31"},
      {"count beyond the properties", withAttachment(PropertyList().RawLong(0xFFFFFFFF).bytes().substr(4)),
       "property at offset 44 runs past the end of the attribute at offset 31"},
      {"huge multi-valued count",
       withAttachment(std::string("\x01\0\0\0"
                                  "\x03\x10\x01\x10"
                                  "\xFF\xFF\xFF\xFF",
                                  12)),
       "property value at offset 52 runs past the end of the attribute at offset 31"},
      {"object shorter than its identifier", withAttachment(PropertyList().Object(kAttachData, "short", "").bytes()),
       "attached object at offset 44 is shorter than its interface identifier"},
      {"unknown name kind", withAttachment(PropertyList().NamedById(0x0003, 0x8000, 0).bytes().replace(24, 1, "\x02")),
       "unknown property name kind 2 at offset 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FailureOf(c.stream), c.reason);
  }
}

TEST(ReadTnef, ErrorNamesTheOffsetOfTheBrokenAttribute) {
  TnefWriter w;
  // The third attribute is written with a checksum that does not match.
  w.Version().OpenAttachment().Data("good").AttributeWithChecksum(2, 0x00018010, "T.TXT", 1);
  try {
    ReadTnef(w.bytes());
    FAIL() << "no error";
  } catch (const TnefError& e) {
    // The offset given is where the broken attribute starts, which is the end of the one before
    // it.
    EXPECT_EQ(e.offset(), w.ends()[2]);
    EXPECT_THAT(e.what(), HasSubstr("checksum mismatch"));
  }
}

TEST(ReadTnef, EveryCutOfAValidStreamFailsOrEndsAtAnAttribute) {
  TnefWriter inner;
  inner.Version().OpenAttachment().Title("IN.TXT").Data("inner");
  TnefWriter w;
  w.Version()
      .CodePage(1252)
      .OpenAttachment()
      .Title("A.TXT")
      .Data("first file")
      .Properties(PropertyList()
                      .NamedByString(0x0003, 0x8005, u"name")
                      .RawLong(9)
                      .Unicode(kLongFileName, u"First file.txt")
                      .String8(kMimeTag, "text/plain")
                      .bytes())
      .OpenAttachment()
      .Properties(PropertyList().Long(kMethod, 5).Object(kAttachData, kIidMessage, inner.bytes()).bytes());
  const std::string& whole = w.bytes();
  const std::set<std::size_t> ends(w.ends().begin(), w.ends().end());
  // The uncut stream must read, so every failure below comes from the cut alone.
  ASSERT_EQ(ReadTnef(whole).size(), 2u);

  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    // A copy of exactly `size` bytes, so reading past it is caught by ASan.
    const std::string cut = whole.substr(0, size);
    // A cut right after the 6-byte signature and key, or at the end of any attribute, must read.
    // Its data views must then lie within the cut copy.
    if (size == 6 || ends.count(size) != 0) {
      for (const auto& a : ReadTnef(cut)) {
        EXPECT_TRUE(Inside(a.data, cut));
      }
    } else {
      // Every other length, including 0 and cuts inside the nested stream, must throw TnefError.
      EXPECT_THROW(ReadTnef(cut), TnefError);
    }
  }
}

} // namespace
} // namespace pw::extract::tnef
