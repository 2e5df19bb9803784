// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/mime/message_object.h"

namespace pw::extract::mime {
namespace {

using namespace std::chrono;

/// A message of one text part under `headers` (each ended by CRLF).
MessageFacts FactsOf(const std::string& headers) {
  MessageObject message;
  // The single text part gives the message no attachments; only the top headers differ from case
  // to case.
  message.LoadFromText(headers + "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHello.\r\n", "facts.eml");
  return message.Facts();
}

// One From case: the raw header line, including its CRLF, or empty for no header, and the address
// and display name expected back.
struct SenderCase {
  const char* name;
  std::string header;
  std::string address;
  std::string displayName;
};

// Only the first mailbox counts, also when it sits inside a group; a group with no members is
// skipped. Display names are decoded to UTF-8, and folding is joined into single spaces.
TEST(MessageFactsTest, TheFirstMailboxOfFromGivesAddressAndName) {
  const std::vector<SenderCase> cases = {
      {"NameAndAddress", "From: Ada Lovelace <ada@example.org>\r\n", "ada@example.org", "Ada Lovelace"},
      {"BareAddress", "From: ada@example.org\r\n", "ada@example.org", ""},
      {"QuotedNameWithComma", "From: \"Lovelace, Ada\" <ada@example.org>\r\n", "ada@example.org", "Lovelace, Ada"},
      {"SecondMailboxIgnored", "From: Ada <ada@example.org>, Bob <bob@example.org>\r\n", "ada@example.org", "Ada"},
      {"EncodedName", "From: =?ISO-8859-1?Q?Andr=E9_M=FCller?= <andre@example.org>\r\n", "andre@example.org",
       "Andr\xC3\xA9 M\xC3\xBCller"},
      {"EncodedNameBase64", "From: =?UTF-8?B?0J/RgNC40LLQtdGC?= <privet@example.org>\r\n", "privet@example.org",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"InsideAGroup", "From: Team: Bob <bob@example.org>, carol@example.org;\r\n", "bob@example.org", "Bob"},
      {"AfterAnEmptyGroup", "From: undisclosed-recipients:;, Dave <dave@example.org>\r\n", "dave@example.org", "Dave"},
      {"FoldedHeader", "From: Ada\r\n Lovelace\r\n <ada@example.org>\r\n", "ada@example.org", "Ada Lovelace"},
      {"LocalPartOnly", "From: root\r\n", "root", ""},
      // GMime reads no mailbox from these at all, so no name either.
      {"EmptyAngleAddress", "From: Nobody <>\r\n", "", ""},
      {"WordsWithoutAddress", "From: Undisclosed sender\r\n", "", ""},
      {"OnlyAnEmptyGroup", "From: undisclosed-recipients:;\r\n", "", ""},
      {"EmptyHeader", "From:\r\n", "", ""},
      {"NoHeader", "", "", ""},
  };
  for (const SenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A Subject header comes first in every case, so even the case without From still has a header
    // block.
    const MessageFacts facts = FactsOf("Subject: s\r\n" + c.header);
    EXPECT_EQ(facts.fromAddress, c.address);
    EXPECT_EQ(facts.fromName, c.displayName);
  }
}

// One Date case: `utc` is empty when no date is read, and `text` is the date in ISO 8601 form with
// the writer's offset. `unreadable` separates a Date header that could not be read from a missing
// one.
struct DateCase {
  const char* name;
  std::string header;
  std::optional<sys_seconds> utc;
  minutes offset;
  std::string text;
  bool unreadable;
};

TEST(MessageFactsTest, TheDateIsParsedOrToldMissingOrUnreadable) {
  // Worked numbers: 09:30 at +0100 is 08:30 UTC. 23:32:54 at -0330 adds 3h30 and becomes 03:02:54
  // UTC on the next day, while the text keeps the writer's day. 00:15 at +0200 falls on the
  // previous UTC day. EST is read as -300 minutes.
  const std::vector<DateCase> cases = {
      {"Current", "Date: Fri, 01 Mar 2024 09:30:00 +0100\r\n", sys_days{year{2024} / 3 / 1} + 8h + 30min, 60min,
       "2024-03-01T09:30:00+01:00", false},
      {"NegativeHalfHourOffset", "Date: Thu, 13 Feb 1969 23:32:54 -0330\r\n",
       sys_days{year{1969} / 2 / 14} + 3h + 2min + 54s, -210min, "1969-02-13T23:32:54-03:30", false},
      {"AcrossMidnightToTheWritersDay", "Date: Sat, 2 Mar 2024 00:15:00 +0200\r\n",
       sys_days{year{2024} / 3 / 1} + 22h + 15min, 120min, "2024-03-02T00:15:00+02:00", false},
      {"ObsoleteYearAndZoneName", "Date: Fri, 21 Nov 97 09:55:06 EST\r\n",
       sys_days{year{1997} / 11 / 21} + 14h + 55min + 6s, -300min, "1997-11-21T09:55:06-05:00", false},
      {"Unreadable", "Date: yesterday at noon\r\n", std::nullopt, 0min, "", true},
      {"Empty", "Date:\r\n", std::nullopt, 0min, "", true},
      {"Missing", "", std::nullopt, 0min, "", false},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageFacts facts = FactsOf("From: ada@example.org\r\n" + c.header);
    // Checks presence first, so facts.sent is dereferenced only when a date is expected.
    ASSERT_EQ(facts.sent.has_value(), c.utc.has_value());
    if (c.utc) {
      EXPECT_EQ(facts.sent->utc, *c.utc);
      EXPECT_EQ(facts.sent->offset, c.offset);
    }
    EXPECT_EQ(facts.date, c.text);
    // An empty Date header counts as unreadable, but a missing one does not; both give empty text.
    EXPECT_EQ(facts.dateUnreadable, c.unreadable);
  }
}

TEST(MessageFactsTest, TheOtherFactsStayAsTheyWere) {
  // The raw From keeps both mailboxes as written, while the Message-ID comes back without its
  // angle brackets.
  const MessageFacts facts = FactsOf("Message-ID: <m1@example.org>\r\nSubject: Figures\r\n"
                                     "From: Ada <ada@example.org>, bob@example.org\r\n");
  EXPECT_EQ(facts.messageId, "m1@example.org");
  EXPECT_EQ(facts.subject, "Figures");
  EXPECT_EQ(facts.from, "Ada <ada@example.org>, bob@example.org");
}

TEST(MessageFactsTest, NothingLoadedTellsNothing) {
  // A MessageObject that never loaded anything gives empty facts rather than throwing.
  const MessageFacts facts = MessageObject().Facts();
  EXPECT_FALSE(facts.sent.has_value());
  EXPECT_FALSE(facts.dateUnreadable);
  EXPECT_EQ(facts.fromAddress, "");
  EXPECT_EQ(facts.fromName, "");
}

} // namespace
} // namespace pw::extract::mime
