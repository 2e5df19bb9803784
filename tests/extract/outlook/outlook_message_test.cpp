// SPDX-License-Identifier: GPL-3.0-or-later
// OutlookMessage over message files built by the test builder: attachment
// properties, strings, the message's id, date and sender, saving in bounded pieces, embedded messages saved
// whole, and files that are not (or no longer) messages.
#include "extract/outlook/outlook_message.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "extract/outlook/msg_builder.h"
#include "support/temp_dir.h"

namespace pw::extract::outlook {
namespace {

using test::outlook::MsgStorage;
using test::outlook::Utf16Le;

// Seeded generator, so the same seed always gives the same bytes and a failure can be reproduced.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    b = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

// Builds messages into files in the fixture's temporary directory, and collects saved attachments
// in memory.
class OutlookMessageTest : public test::TempDirTest {
protected:
  // Returns the path of the written file.
  std::string Write(const std::string& name, const MsgStorage& message) const {
    return m_temp.WriteFile(name, message.Build());
  }

  /// The saved bytes of attachment `index`; the size of every piece goes
  /// to `pieces` when given.
  static std::string Save(const OutlookMessage& message, std::size_t index,
                          std::vector<std::size_t>* pieces = nullptr) {
    std::string bytes;
    message.SaveAttachment(index, [&](std::string_view piece) {
      bytes.append(piece);
      if (pieces != nullptr) {
        pieces->push_back(piece.size());
      }
    });
    return bytes;
  }
};

// Attachments are added as numbers 10, 2 and 1 but come back sorted by number. BestName takes the
// long file name (0x3707) when there is one, otherwise the short name (0x3704) or the display name
// (0x3001) given here.
TEST_F(OutlookMessageTest, ListsAttachmentsInNumberOrderWithTheirProperties) {
  MsgStorage message;
  message.Unicode(0x0037, "Quarterly report \u2713");
  message.Attachment(0x0A)
      .Long(0x3705, 1)
      .Unicode(0x3707, "R\u00e9sum\u00e9 2024.pdf")
      .Unicode(0x3704, "RESUME~1.PDF")
      .Unicode(0x3001, "R\u00e9sum\u00e9")
      .Unicode(0x370E, "application/pdf")
      .Binary(0x3701, "%PDF-1.4 tiny");
  message.Attachment(2).Long(0x3705, 1).String8(0x3704, "NOTES.TXT").Binary(0x3701, "notes");
  message.Attachment(1).Long(0x3705, 1).String8(0x3001, "Picture").Binary(0x3701, std::string(5000, 'p'));
  const auto opened = OutlookMessage::Open(Write("order.msg", message));

  EXPECT_EQ(opened.subject(), "Quarterly report \u2713");
  const auto& list = opened.attachments();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].number, 1u);
  EXPECT_EQ(list[0].BestName(), "Picture");
  // size is the length of the 0x3701 data stream, 5000 bytes here.
  EXPECT_EQ(list[0].size, 5000u);
  EXPECT_EQ(list[1].number, 2u);
  EXPECT_EQ(list[1].BestName(), "NOTES.TXT");
  EXPECT_EQ(list[1].displayName, "");
  EXPECT_EQ(list[2].number, 10u);
  EXPECT_EQ(list[2].BestName(), "R\u00e9sum\u00e9 2024.pdf");
  EXPECT_EQ(list[2].fileName, "RESUME~1.PDF");
  EXPECT_EQ(list[2].displayName, "R\u00e9sum\u00e9");
  EXPECT_EQ(list[2].mimeTag, "application/pdf");
  EXPECT_EQ(list[2].method, 1u);
  for (const auto& attachment : list) {
    EXPECT_EQ(attachment.kind, AttachmentKind::File);
  }
  // Save takes the position in the sorted list, so index 0 is attachment number 1.
  EXPECT_EQ(Save(opened, 0), std::string(5000, 'p'));
  EXPECT_EQ(Save(opened, 1), "notes");
  EXPECT_EQ(Save(opened, 2), "%PDF-1.4 tiny");
}

TEST_F(OutlookMessageTest, SavesLargeDataInBoundedPieces) {
  // The extra 7 bytes after 300 KiB make the data an uneven number of bytes.
  const std::string data = RandomBytes(300 * 1024 + 7, 1);
  MsgStorage message;
  message.Attachment(0).Long(0x3705, 1).Unicode(0x3707, "big.bin").Binary(0x3701, data);
  const auto opened = OutlookMessage::Open(Write("big.msg", message));
  ASSERT_EQ(opened.attachments().size(), 1u);
  EXPECT_EQ(opened.attachments()[0].size, data.size());

  std::vector<std::size_t> pieces;
  EXPECT_EQ(Save(opened, 0, &pieces), data);
  // Data of this size must come in more than four pieces, none longer than kMaxPiece.
  EXPECT_GT(pieces.size(), 4u);
  EXPECT_LE(*std::max_element(pieces.begin(), pieces.end()), OutlookMessage::kMaxPiece);

  // A sink that fails (a full disk) stops the save with its own error.
  int calls = 0;
  const auto failing = [&](std::string_view) {
    if (++calls == 2) {
      throw std::runtime_error("disk full");
    }
  };
  EXPECT_THROW(opened.SaveAttachment(0, failing), std::runtime_error);
  EXPECT_EQ(calls, 2);
}

// Each case writes only the subject's stream, with no entry for it, and checks how the bytes
// decode.
TEST_F(OutlookMessageTest, DecodesUnicodeAndEightBitStrings) {
  struct Case {
    const char* what;
    std::string stream;
    std::string bytes;
    std::string expected;
  };
  const std::string unicode = "__substg1.0_0037001F";
  const std::string narrow = "__substg1.0_0037001E";
  const std::vector<Case> cases = {
      {"BMP and a surrogate pair", unicode, Utf16Le("Gr\u00fc\u00dfe \U0001F600") + std::string(2, '\0'),
       "Gr\u00fc\u00dfe \U0001F600"},
      {"lone high surrogate", unicode,
       std::string("a\0\x3D\xD8"
                   "b\0",
                   6),
       "a\uFFFDb"},
      {"lone low surrogate", unicode,
       std::string("\x00\xDC"
                   "c\0",
                   4),
       "\uFFFDc"},
      {"odd last byte", unicode, std::string("d\0e", 3), "d\uFFFD"},
      {"stops at the NUL", unicode, std::string("f\0\0\0g\0", 6), "f"},
      {"windows-1252", narrow, "\x80 caf\xE9 \x93quoted\x94", "\u20AC caf\u00e9 \u201Cquoted\u201D"},
      {"undefined 1252 byte kept", narrow, "\x81", "\u0081"},
      {"8-bit stops at the NUL", narrow, std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MsgStorage message;
    // The default Message kind still writes a property stream with its 32-byte header and no
    // entries.
    message.Stream(c.stream, c.bytes);
    EXPECT_EQ(OutlookMessage::Open(Write("strings.msg", message)).subject(), c.expected);
  }

  MsgStorage both;
  both.String8(0x0037, "narrow").Unicode(0x0037, "wide");
  // When both the 8-bit and the UTF-16 subject exist, the UTF-16 one wins.
  EXPECT_EQ(OutlookMessage::Open(Write("both.msg", both)).subject(), "wide");
  MsgStorage none;
  none.Attachment(0);
  // No subject stream gives an empty subject, and the message still opens.
  EXPECT_EQ(OutlookMessage::Open(Write("none.msg", none)).subject(), "");
}

// Order of the code page seen in these cases: 0x3FFD first, then the locale 0x3FF1 mapped to its
// code page, then 0x3FDE. Without any of them, windows-1252 is used. A German locale thus
// overrides a windows-1251 body code page.
TEST_F(OutlookMessageTest, ReadsEightBitStringsInTheMessagesCodePage) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> properties;
    std::string expected;
  };
  // "\xE0\xE2\xF2\xEE" is "авто" in windows-1251 and "àâòî" in windows-1252.
  const std::vector<Case> cases = {
      {"no word about it", {}, "\u00E0\u00E2\u00F2\u00EE"},
      {"message code page", {{0x3FFD, 1251}}, "\u0430\u0432\u0442\u043E"},
      {"Russian locale", {{0x3FF1, 0x0419}}, "\u0430\u0432\u0442\u043E"},
      {"body code page alone", {{0x3FDE, 1251}}, "\u0430\u0432\u0442\u043E"},
      {"German locale before a Cyrillic body", {{0x3FDE, 1251}, {0x3FF1, 0x0407}}, "\u00E0\u00E2\u00F2\u00EE"},
      {"message code page before the locale", {{0x3FF1, 0x0407}, {0x3FFD, 1251}}, "\u0430\u0432\u0442\u043E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MsgStorage message;
    for (const auto& [id, value] : c.properties) {
      message.Long(id, value);
    }
    message.String8(0x0037, "\xE0\xE2\xF2\xEE");
    message.Attachment(0).Long(0x3705, 1).String8(0x3707, "\xE0\xE2\xF2\xEE.txt").Binary(0x3701, "x");
    const auto opened = OutlookMessage::Open(Write("code-page.msg", message));
    EXPECT_EQ(opened.subject(), c.expected);
    ASSERT_EQ(opened.attachments().size(), 1u);
    // The attachment's 8-bit long file name is decoded in the message's code page too, not in one
    // of its own.
    EXPECT_EQ(opened.attachments()[0].longFileName, c.expected + ".txt");
  }
}

// Property ids and types of the message's identity, as stored.
constexpr std::uint16_t kSystemTime = 0x0040;
constexpr std::uint16_t kBoolean = 0x000B;
constexpr std::uint16_t kClientSubmitTime = 0x0039;
constexpr std::uint16_t kDeliveryTime = 0x0E06;
constexpr std::uint16_t kMessageId = 0x1035;
constexpr std::uint16_t kSenderName = 0x0C1A;
constexpr std::uint16_t kRepresentingName = 0x0042;
constexpr std::uint16_t kAddressType = 0x0C1E;
constexpr std::uint16_t kEmailAddress = 0x0C1F;
constexpr std::uint16_t kSenderSmtp = 0x5D01;
constexpr std::uint16_t kRepresentingSmtp = 0x5D02;
constexpr std::uint16_t kRepresentingType = 0x0064;
constexpr std::uint16_t kRepresentingAddress = 0x0065;

/// 2024-03-01T09:30:00Z and 2023-12-31T23:59:59Z as FILETIMEs.
constexpr std::uint64_t kMarchFirst = 133537590000000000u;
constexpr std::uint64_t kNewYearsEve = 133485407990000000u;

// The expected times are built from the calendar, independently of the FILETIME conversion under
// test.
std::chrono::sys_seconds MarchFirst() {
  using namespace std::chrono;
  return sys_days(year(2024) / March / 1) + 9h + 30min;
}
std::chrono::sys_seconds NewYearsEve() {
  using namespace std::chrono;
  return sys_days(year(2023) / December / 31) + 23h + 59min + 59s;
}

// The submit time wins over the delivery time. The 1234567 extra ticks (0.1234567 s) are dropped,
// so the result is exactly 09:30:00 with offset 0. The 0x5D01 address wins over the SMTP e-mail
// address. The sender name wins over the representing name.
TEST_F(OutlookMessageTest, ReadsTheMessageIdDateAndSender) {
  MsgStorage message;
  message.Unicode(0x0037, "Invoice")
      .Unicode(kMessageId, "<CA+x9.7@mail.example.org>")
      .Fixed(kClientSubmitTime, kSystemTime, kMarchFirst + 1234567)
      .Fixed(kDeliveryTime, kSystemTime, kNewYearsEve)
      .Unicode(kSenderName, "J\u00fcrgen M\u00fcller")
      .Unicode(kRepresentingName, "Assistant")
      .Unicode(kAddressType, "SMTP")
      .Unicode(kEmailAddress, "juergen@example.org")
      .Unicode(kSenderSmtp, "j.mueller@example.org");
  const auto opened = OutlookMessage::Open(Write("facts.msg", message));
  EXPECT_EQ(opened.messageId(), "CA+x9.7@mail.example.org");
  ASSERT_TRUE(opened.sent().has_value());
  EXPECT_EQ(opened.sent()->utc, MarchFirst());
  EXPECT_EQ(opened.sent()->offset, std::chrono::minutes(0));
  EXPECT_EQ(opened.senderName(), "J\u00fcrgen M\u00fcller");
  EXPECT_EQ(opened.senderAddress(), "j.mueller@example.org");

  // A message with none of them (a draft) has them empty, and opens.
  MsgStorage draft;
  draft.Unicode(0x0037, "Draft");
  const auto bare = OutlookMessage::Open(Write("draft.msg", draft));
  EXPECT_EQ(bare.messageId(), "");
  EXPECT_EQ(bare.sent(), std::nullopt);
  EXPECT_EQ(bare.senderName(), "");
  EXPECT_EQ(bare.senderAddress(), "");
}

TEST_F(OutlookMessageTest, MessageIdLosesItsBracketsAndSpaces) {
  // Surrounding spaces and CR LF are trimmed. A leading "<" and a trailing ">" are removed, each
  // even when the other is missing, so "<>" leaves an empty id.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a@b>", "a@b"}, {" <a@b>\r\n", "a@b"}, {"a@b", "a@b"}, {"<a@b", "a@b"}, {"<>", ""},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    MsgStorage message;
    message.Unicode(kMessageId, stored);
    EXPECT_EQ(OutlookMessage::Open(Write("id.msg", message)).messageId(), expected);
  }
  MsgStorage narrow;
  narrow.String8(kMessageId, "<narrow@host>");
  EXPECT_EQ(OutlookMessage::Open(Write("id8.msg", narrow)).messageId(), "narrow@host");
  // A storage where the string's stream belongs is no string: no id, and
  // the message still opens.
  MsgStorage odd;
  // A storage in place of the id's stream gives no id, and the message still opens.
  odd.Storage("__substg1.0_1035001F").Stream("x", "<hidden@host>");
  EXPECT_EQ(OutlookMessage::Open(Write("id-storage.msg", odd)).messageId(), "");
}

TEST_F(OutlookMessageTest, SentIsTheSubmitTimeElseTheDeliveryTime) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> times;
    std::optional<std::chrono::sys_seconds> expected;
  };
  // A zero submit time counts as absent and falls back to the delivery time. A time past 9999
  // gives nullopt, as do two zeros or no times at all.
  const std::vector<Case> cases = {
      {"submit time", {{kClientSubmitTime, kMarchFirst}}, MarchFirst()},
      {"submit before delivery", {{kDeliveryTime, kNewYearsEve}, {kClientSubmitTime, kMarchFirst}}, MarchFirst()},
      {"delivery alone", {{kDeliveryTime, kNewYearsEve}}, NewYearsEve()},
      {"submit time 0", {{kClientSubmitTime, 0}, {kDeliveryTime, kNewYearsEve}}, NewYearsEve()},
      {"both 0", {{kClientSubmitTime, 0}, {kDeliveryTime, 0}}, std::nullopt},
      {"past 9999", {{kClientSubmitTime, 0x7FFFFFFFFFFFFFFFu}}, std::nullopt},
      {"neither", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MsgStorage message;
    for (const auto& [id, fileTime] : c.times) {
      message.Fixed(id, kSystemTime, fileTime);
    }
    const auto sent = OutlookMessage::Open(Write("time.msg", message)).sent();
    // Presence is compared first, and the times only when both exist.
    EXPECT_EQ(sent.has_value(), c.expected.has_value());
    if (sent && c.expected) {
      EXPECT_EQ(sent->utc, *c.expected);
    }
  }

  // The time under another type is not the time.
  MsgStorage wrongType;
  // The submit time's id under type 0x0003 is not taken as a time.
  wrongType.Fixed(kClientSubmitTime, 0x0003, kMarchFirst);
  EXPECT_EQ(OutlookMessage::Open(Write("long.msg", wrongType)).sent(), std::nullopt);
}

TEST_F(OutlookMessageTest, ShortPropertyStreamGivesNoDateButOpens) {
  // The 32-byte header and an entry cut one byte short; a whole entry in
  // place of the header is header, not an entry.
  std::string entry(16, '\0');
  // Tag bytes of the submit time (id 0x0039) with type 0x0040, little-endian.
  entry.replace(0, 4, std::string("\x40\x00\x39\x00", 4));
  entry.replace(8, 8, std::string("\x00\x60\x11\x3F\x6C\x6A\xDA\x01", 8));
  // The four streams: header plus 15 bytes; a whole entry inside the 32 header bytes; 5 bytes; and
  // an empty stream. None of them yields a date.
  for (const std::string& properties : {std::string(32, '\0') + entry.substr(0, 15), entry + std::string(16, '\0'),
                                        std::string(5, '\0'), std::string()}) {
    SCOPED_TRACE(properties.size());
    // A Plain storage gets no generated property stream, so the stream given below is the only
    // one.
    MsgStorage message(MsgStorage::Kind::Plain);
    message.Stream("__properties_version1.0", properties).Unicode(0x0037, "Cut");
    const auto opened = OutlookMessage::Open(Write("short.msg", message));
    EXPECT_EQ(opened.subject(), "Cut");
    EXPECT_EQ(opened.sent(), std::nullopt);
  }
  // The same entry whole after the header is read.
  MsgStorage whole(MsgStorage::Kind::Plain);
  // The same 16 bytes after a 32-byte header form a readable entry, so sent() is set.
  whole.Stream("__properties_version1.0", std::string(32, '\0') + entry);
  ASSERT_TRUE(OutlookMessage::Open(Write("whole.msg", whole)).sent().has_value());
}

TEST_F(OutlookMessageTest, UnreadableIdentityStreamsLeaveTheFactsEmpty) {
  MsgStorage message;
  message.Unicode(0x0037, "Still here").Unicode(kMessageId, "<id@host>").Unicode(kSenderName, "Sender");
  message.Unicode(kSenderSmtp, "s@example.org");
  message.Attachment(0).Long(0x3705, 1).Unicode(0x3707, "a.txt").Unicode(0x3712, "cid@host").Binary(0x3701, "a");
  std::string bytes = message.Build();
  // Each stream's directory entry (its UTF-16 name) is told a size far
  // beyond what its sectors hold.
  for (const char* name :
       {"__substg1.0_1035001F", "__substg1.0_0C1A001F", "__substg1.0_5D01001F", "__substg1.0_3712001F"}) {
    const auto at = bytes.find(Utf16Le(name));
    ASSERT_NE(at, std::string::npos) << name;
    // In the compound file format, a directory entry starts with its UTF-16 name and holds the
    // stream size at offset 120. Four bytes of that size are overwritten.
    bytes.replace(at + 120, 4, std::string("\x00\x0F\x00\x00", 4));
  }
  const auto opened = OutlookMessage::Open(m_temp.WriteFile("damaged.msg", bytes));
  // Only the damaged streams read as empty: the subject stays and the attachment data still saves,
  // but its content id is empty.
  EXPECT_EQ(opened.subject(), "Still here");
  EXPECT_EQ(opened.messageId(), "");
  EXPECT_EQ(opened.senderName(), "");
  EXPECT_EQ(opened.senderAddress(), "");
  ASSERT_EQ(opened.attachments().size(), 1u);
  EXPECT_EQ(opened.attachments()[0].contentId, "");
  EXPECT_EQ(Save(opened, 0), "a");
}

TEST_F(OutlookMessageTest, SenderIsAnSmtpAddressAndADisplayName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::string>> strings;
    std::string address;
    std::string name;
  };
  const std::string exchange = "/O=EXAMPLE/OU=EXCHANGE ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=JMUELLER";
  // Cases as given: an SMTP type (any case) takes the trimmed e-mail address, and an EX type takes
  // 0x5D01 or 0x5D02. A representing SMTP type takes 0x0065, with 0x5D02 before it. An address
  // without its type counts for nothing. An empty sender name falls back to the representing name.
  const std::vector<Case> cases = {
      {"SMTP type", {{kAddressType, "SMTP"}, {kEmailAddress, "a@example.org"}}, "a@example.org", ""},
      {"type in lower case, spaces", {{kAddressType, "smtp"}, {kEmailAddress, " a@example.org "}}, "a@example.org", ""},
      {"Exchange sender with SMTP address",
       {{kAddressType, "EX"}, {kEmailAddress, exchange}, {kSenderSmtp, "j@example.org"}, {kSenderName, "J M"}},
       "j@example.org",
       "J M"},
      {"Exchange sender alone", {{kAddressType, "EX"}, {kEmailAddress, exchange}, {kSenderName, "J M"}}, "", "J M"},
      {"Exchange sender, sent on behalf",
       {{kAddressType, "EX"},
        {kEmailAddress, exchange},
        {kRepresentingSmtp, "boss@example.org"},
        {kRepresentingName, "Boss"}},
       "boss@example.org",
       "Boss"},
      {"represented SMTP sender",
       {{kRepresentingType, "SMTP"}, {kRepresentingAddress, "r@example.org"}, {kRepresentingName, "R"}},
       "r@example.org",
       "R"},
      {"represented smtp address before the represented e-mail address",
       {{kRepresentingType, "SMTP"}, {kRepresentingAddress, "r@example.org"}, {kRepresentingSmtp, "s@example.org"}},
       "s@example.org",
       ""},
      {"represented Exchange sender", {{kRepresentingType, "EX"}, {kRepresentingAddress, exchange}}, "", ""},
      {"address without its type", {{kEmailAddress, "a@example.org"}, {kRepresentingAddress, "r@example.org"}}, "", ""},
      {"sender name before the represented one", {{kRepresentingName, "Boss"}, {kSenderName, "Aide"}}, "", "Aide"},
      {"empty sender name", {{kSenderName, ""}, {kRepresentingName, "Boss"}}, "", "Boss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MsgStorage message;
    for (const auto& [id, text] : c.strings) {
      message.Unicode(id, text);
    }
    const auto opened = OutlookMessage::Open(Write("sender.msg", message));
    EXPECT_EQ(opened.senderAddress(), c.address);
    EXPECT_EQ(opened.senderName(), c.name);
  }

  // 8-bit strings are read in the message's code page.
  MsgStorage narrow;
  // 8-bit sender fields are decoded with code page 1251, taken from property 0x3FFD.
  narrow.Long(0x3FFD, 1251).String8(kSenderName, "\xC8\xE2\xE0\xED").String8(kAddressType, "SMTP");
  narrow.String8(kEmailAddress, "ivan@example.ru");
  const auto opened = OutlookMessage::Open(Write("sender8.msg", narrow));
  EXPECT_EQ(opened.senderName(), "\u0418\u0432\u0430\u043D");
  EXPECT_EQ(opened.senderAddress(), "ivan@example.ru");
}

TEST_F(OutlookMessageTest, ReadsContentIdAndHiddenOfAttachments) {
  MsgStorage message;
  // The content id is the 0x3712 string. hidden is the boolean 0x7FFE, false when absent.
  message.Attachment(0)
      .Long(0x3705, 1)
      .Unicode(0x3707, "image001.png")
      .Unicode(0x3712, "image001.png@01DA6B1C.5F3E2A10")
      .Fixed(0x7FFE, kBoolean, 1)
      .Binary(0x3701, "png");
  message.Attachment(1).Long(0x3705, 1).Unicode(0x3707, "report.pdf").Binary(0x3701, "pdf");
  // Padding after the boolean's byte is not part of it.
  message.Attachment(2)
      .Long(0x3705, 1)
      .String8(0x3712, "<logo@host>")
      .Fixed(0x7FFE, kBoolean, 0xFFFFFFFFFFFFFF00u)
      .Binary(0x3701, "gif");
  const auto opened = OutlookMessage::Open(Write("inline.msg", message));
  const auto& list = opened.attachments();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].contentId, "image001.png@01DA6B1C.5F3E2A10");
  EXPECT_TRUE(list[0].hidden);
  EXPECT_EQ(list[1].contentId, "");
  EXPECT_FALSE(list[1].hidden);
  EXPECT_EQ(list[2].contentId, "logo@host");
  EXPECT_FALSE(list[2].hidden);
}

/// The bytes of the stream at `names` (storages, then the stream) in
/// compound file `path`.
std::string ReadStream(const std::string& path, std::vector<const char*> names) {
  // The stream's name is taken before the null is appended, because the null then becomes the last
  // element that gsf_infile_child_by_aname expects.
  const std::string name = names.back();
  names.push_back(nullptr);
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  EXPECT_NE(input, nullptr);
  GsfInfile* root = gsf_infile_msole_new(input, &error);
  EXPECT_NE(root, nullptr);
  std::string bytes;
  if (GsfInput* stream = gsf_infile_child_by_aname(root, names.data())) {
    const auto size = static_cast<std::size_t>(gsf_input_size(stream));
    const guint8* data = gsf_input_read(stream, size, nullptr);
    bytes.assign(reinterpret_cast<const char*>(data), size);
    g_object_unref(stream);
  } else {
    // A missing stream fails the test and yields empty bytes.
    ADD_FAILURE() << "no stream " << name;
  }
  g_object_unref(root);
  g_object_unref(input);
  return bytes;
}

TEST_F(OutlookMessageTest, SavesAnEmbeddedMessageWholeAsAStandaloneFile) {
  const std::string innerData = RandomBytes(70 * 1024, 2);
  MsgStorage message;
  message.Unicode(0x0037, "Outer");
  // A named-property storage at the outer root, which the saved embedded message must carry too.
  message.Storage("__nameid_version1.0").Stream("__substg1.0_00020102", std::string(16, 'G'));
  // The display name is set before EmbeddedMessage, which gives the outer attachment method 5.
  MsgStorage& inner = message.Attachment(0).Unicode(0x3001, "Inner note").EmbeddedMessage();
  inner.Unicode(0x0037, "Inner note");
  inner.Attachment(0).Long(0x3705, 1).Unicode(0x3707, "inner.bin").Binary(0x3701, innerData);
  message.Attachment(1).Long(0x3705, 1).Unicode(0x3707, "outer.txt").Binary(0x3701, "outer");

  const auto opened = OutlookMessage::Open(Write("outer.msg", message));
  ASSERT_EQ(opened.attachments().size(), 2u);
  const auto& embedded = opened.attachments()[0];
  EXPECT_EQ(embedded.kind, AttachmentKind::EmbeddedMessage);
  EXPECT_EQ(embedded.method, 5u);
  EXPECT_EQ(embedded.embeddedSubject, "Inner note");
  // An embedded message has no 0x3701 data stream, so its size is 0.
  EXPECT_EQ(embedded.size, 0u);

  std::vector<std::size_t> pieces;
  const std::string saved = m_temp.WriteFile("Inner note.msg", Save(opened, 0, &pieces));
  EXPECT_LE(*std::max_element(pieces.begin(), pieces.end()), OutlookMessage::kMaxPiece);

  const auto reopened = OutlookMessage::Open(saved);
  EXPECT_EQ(reopened.subject(), "Inner note");
  ASSERT_EQ(reopened.attachments().size(), 1u);
  EXPECT_EQ(reopened.attachments()[0].BestName(), "inner.bin");
  EXPECT_EQ(Save(reopened, 0), innerData);

  // A standalone message has the 32-byte header (the embedded one had 24,
  // and one entry for PR_SUBJECT), and the named-property mapping of the
  // file it came from.
  const std::string properties = ReadStream(saved, {"__properties_version1.0"});
  // 48 = a 32-byte header plus one 16-byte entry for the subject, the inner attachment being a
  // storage rather than an entry. Bytes 24 to 31 are the header's added bytes and must be zero.
  ASSERT_EQ(properties.size(), 32u + 16u);
  EXPECT_EQ(properties.substr(24, 8), std::string(8, '\0'));
  EXPECT_EQ(properties.substr(32, 4), std::string("\x1F\x00\x37\x00", 4));
  EXPECT_EQ(properties[20], '\x01'); // attachment count kept
  EXPECT_EQ(ReadStream(saved, {"__nameid_version1.0", "__substg1.0_00020102"}), std::string(16, 'G'));
}

TEST_F(OutlookMessageTest, SavesAnOleObjectAsACompoundFileOfItsStorage) {
  MsgStorage message;
  // Attach method 6 with the 0x3701 property as a storage (type 0x000D) makes an OLE object.
  MsgStorage& object = message.Attachment(0).Long(0x3705, 6).Unicode(0x3001, "Chart").Storage("__substg1.0_3701000D");
  object.Stream("CONTENTS", "chart bytes");
  object.Storage("ObjectPool").Stream("Inner", "deeper");
  const auto opened = OutlookMessage::Open(Write("object.msg", message));
  ASSERT_EQ(opened.attachments().size(), 1u);
  EXPECT_EQ(opened.attachments()[0].kind, AttachmentKind::EmbeddedObject);
  EXPECT_EQ(opened.attachments()[0].embeddedSubject, "");

  // The saved file is a compound file whose root holds the object's streams and storages, nested
  // as before.
  const std::string saved = m_temp.WriteFile("Chart", Save(opened, 0));
  EXPECT_EQ(ReadStream(saved, {"CONTENTS"}), "chart bytes");
  EXPECT_EQ(ReadStream(saved, {"ObjectPool", "Inner"}), "deeper");
  // Not a message: no property stream was made up for it.
  EXPECT_THROW(OutlookMessage::Open(saved), common::Error);
}

// Method 2 with no 0x3701 data is NoData. Saving it throws with "has no data", and an index past
// the list throws common::Error.
TEST_F(OutlookMessageTest, AttachmentWithoutDataCannotBeSaved) {
  MsgStorage message;
  message.Attachment(0).Long(0x3705, 2).Unicode(0x3707, "\\\\server\\share\\file.doc");
  const auto opened = OutlookMessage::Open(Write("reference.msg", message));
  ASSERT_EQ(opened.attachments().size(), 1u);
  EXPECT_EQ(opened.attachments()[0].kind, AttachmentKind::NoData);
  try {
    Save(opened, 0);
    FAIL() << "saved an attachment that has no data";
  } catch (const common::Error& e) {
    EXPECT_NE(std::string(e.what()).find("has no data"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Save(opened, 1), common::Error);
}

TEST_F(OutlookMessageTest, RefusesFilesThatAreNoMessageWithTheReason) {
  MsgStorage word(MsgStorage::Kind::Plain);
  word.Stream("WordDocument", "not mail");
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // One reason per kind of file: empty, not a compound file, a compound file signature followed by
  // junk, and a compound file without a property stream.
  const std::vector<Case> cases = {
      {"empty.msg", "", "too short"},
      {"text.msg", "From: someone\r\nSubject: plain mail\r\n\r\nbody\r\n", "no OLE2 compound file"},
      {"garbage.msg", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x7F'),
       "damaged OLE2 compound file"},
      {"word.msg", word.Build(), "without message properties"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_temp.WriteFile(c.name, c.bytes);
    try {
      OutlookMessage::Open(path);
      ADD_FAILURE() << "opened";
    } catch (const common::Error& e) {
      // Each error carries the path and reads "<path>: not an Outlook message: <reason>".
      EXPECT_EQ(e.path(), path);
      EXPECT_NE(std::string(e.what()).find(path + ": not an Outlook message: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // A missing file and a directory also throw common::Error.
  const std::string missing = (m_temp.path() / "missing.msg").string();
  EXPECT_THROW(OutlookMessage::Open(missing), common::Error);
  EXPECT_THROW(OutlookMessage::Open(m_temp.path().string()), common::Error);
}

TEST_F(OutlookMessageTest, CutOffMessageFailsOrGivesTheWholeData) {
  const std::string data = RandomBytes(150 * 1024, 3);
  MsgStorage message;
  message.Attachment(0).Long(0x3705, 1).Unicode(0x3707, "cut.bin").Binary(0x3701, data);
  const std::string whole = message.Build();
  // Cuts at 600 bytes, a quarter, a half, and 512 bytes short of the end.
  for (const std::size_t keep : {std::size_t{600}, whole.size() / 4, whole.size() / 2, whole.size() - 512}) {
    SCOPED_TRACE(keep);
    const std::string path = m_temp.WriteFile("cut.msg", whole.substr(0, keep));
    // Never fewer or other bytes without an error.
    try {
      const auto opened = OutlookMessage::Open(path);
      ASSERT_EQ(opened.attachments().size(), 1u);
      EXPECT_EQ(Save(opened, 0), data);
    } catch (const common::Error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

} // namespace
} // namespace pw::extract::outlook
