// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/header_decoding.h"

#include <gtest/gtest.h>

namespace pw::extract::mime {
namespace {

// One parameter case: `raw` is the header value after the field name, `param` is the parameter
// asked for, and a nullopt `expected` means the parameter must be absent, which is different from
// present but empty.
struct ParamCase {
  const char* name;
  std::string raw;
  std::string param;
  std::optional<std::string> expected;
};

class DecodeHeaderParameterTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(DecodeHeaderParameterTest, GivesTheDecodedValue) {
  const auto& c = GetParam();
  // The raw header is streamed into the failure message, so a failing case shows its input next to
  // the mismatch.
  EXPECT_EQ(DecodeHeaderParameter(c.raw, c.param), c.expected) << c.raw;
}

// The cases cover quoted and token values, RFC 2047 encoded words, RFC 2231 extended parameters
// with charsets, languages and continuations, and raw 8-bit bytes. Expected values are UTF-8: raw
// Latin-1 comes back converted, and bytes that fit no charset become U+FFFD (EF BF BD). The
// starred form wins over a plain one, but an empty starred value gives way to a plain parameter of
// the same name. Continuations are joined by their index, not by their order. The lambda names
// each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecodeHeaderParameterTest,
    ::testing::Values(
        ParamCase{"Quoted", R"(attachment; filename="a.pdf")", "filename", "a.pdf"},
        ParamCase{"Token", "attachment; filename=a.pdf; size=3", "filename", "a.pdf"},
        ParamCase{"UnquotedWithBlanksKeepsTheWholeName", "text/plain; name=This is a test.txt", "name",
                  "This is a test.txt"},
        ParamCase{"NameMatchedIgnoringCase", R"(attachment; FileName="a.pdf")", "filename", "a.pdf"},
        ParamCase{"Absent", "attachment", "filename", std::nullopt},
        ParamCase{"OtherParameterOnly", R"(text/plain; charset="x"; format=flowed)", "name", std::nullopt},
        ParamCase{"Empty", R"(attachment; filename="")", "filename", ""},
        ParamCase{"QuotedPairs", R"(attachment; filename="a \"b\" \\c")", "filename", R"(a "b" \c)"},
        ParamCase{"SemicolonInsideQuotes", R"(attachment; filename="a;b.txt"; size=1)", "filename", "a;b.txt"},
        ParamCase{"Folded", "attachment;\r\n\tfilename=\"long\r\n name.txt\"", "filename", "long name.txt"},
        // GMime 3.2.13 gives "Hello": its decoder stops at the first word's "=".
        ParamCase{"PaddedBase64Words", R"(attachment; filename="=?UTF-8?B?SGVsbG8=?= =?UTF-8?B?IHdvcmxkLnBkZg==?=")",
                  "filename", "Hello world.pdf"},
        ParamCase{"QWord", R"(text/plain; name="=?ISO-8859-1?Q?r=E9sum=E9.txt?=")", "name", "r\xC3\xA9sum\xC3\xA9.txt"},
        ParamCase{"UnquotedEncodedWord", "text/plain; name==?UTF-8?B?w6l0w6kudHh0?=", "name", "\xC3\xA9t\xC3\xA9.txt"},
        ParamCase{"CharacterSplitAcrossWords", R"(attachment; filename="=?UTF-8?B?w6k=?= =?UTF-8?B?qQ==?=")",
                  "filename",
                  // "é" whole, then a lone continuation byte: U+FFFD
                  "\xC3\xA9\xEF\xBF\xBD"},
        ParamCase{"MultiByteSplitBetweenWords", R"(attachment; filename="=?UTF-8?Q?=C3?= =?UTF-8?Q?=A9.txt?=")",
                  "filename", "\xC3\xA9.txt"},
        ParamCase{"Rfc2231", "attachment; filename*=UTF-8''%C3%BCbersicht.txt", "filename",
                  "\xC3\xBC"
                  "bersicht.txt"},
        ParamCase{"Rfc2231Language", "text/plain; name*=iso-8859-1'fr'%E9t%E9.txt", "name", "\xC3\xA9t\xC3\xA9.txt"},
        ParamCase{"Rfc2231Continuations", "attachment;\r\n filename*0*=UTF-8''Gr%C3%BC;\r\n filename*1*=%C3%9Fe.txt",
                  "filename",
                  "Gr\xC3\xBC\xC3\x9F"
                  "e.txt"},
        ParamCase{"Rfc2231ContinuationsOutOfOrder", R"(attachment; filename*1="b.txt"; filename*0="a")", "filename",
                  "ab.txt"},
        // GMime 3.2.13 garbles an encoded word split across continuations.
        ParamCase{"EncodedWordSplitAcrossContinuations",
                  "attachment;\r\n filename*0=\"=?UTF-8?B?w6l0w6kg\";\r\n filename*1=\"cGxhbi50eHQ=?=\"", "filename",
                  "\xC3\xA9t\xC3\xA9 plan.txt"},
        ParamCase{"Rfc2231WinsOverPlain", R"(attachment; filename="plain.txt"; filename*=UTF-8''%C3%A9.txt)",
                  "filename", "\xC3\xA9.txt"},
        ParamCase{"ByteNotInDeclaredCharset", "text/plain; name*=iso-2022-jp'ja'Dij%8aat.mp3", "name",
                  "Dij\xEF\xBF\xBD"
                  "at.mp3"},
        ParamCase{"UnknownCharsetReadAsRawBytes", "text/plain; name*=x-nonsense''caf%C3%A9.txt", "name",
                  "caf\xC3\xA9.txt"},
        // A mailer that leaves out the language's apostrophe: the charset is known, so it is one.
        ParamCase{"Rfc2231OneApostropheAfterACharset", "attachment; filename*=utf-8'%F0%9F%98%81.txt", "filename",
                  "\xF0\x9F\x98\x81.txt"},
        ParamCase{"Rfc2231OneApostropheAfterALatin1Charset", "attachment; filename*=ISO-8859-1'%E9t%E9.txt", "filename",
                  "\xC3\xA9t\xC3\xA9.txt"},
        ParamCase{"Rfc2231OneApostropheInAName", "attachment; filename*=l'avion%20bleu.txt", "filename",
                  "l'avion bleu.txt"},
        ParamCase{"Rfc2231ApostropheInTheValueAfterTwo", "attachment; filename*=utf-8''it's.txt", "filename",
                  "it's.txt"},
        ParamCase{"Rfc2231EmptyGivesWayToPlain", "attachment; filename*=; filename=\"plain.txt\"", "filename",
                  "plain.txt"},
        ParamCase{"Rfc2231EmptyAlone", "attachment; filename*=", "filename", ""},
        ParamCase{"RawUtf8", "attachment; filename=\"caf\xC3\xA9.txt\"", "filename", "caf\xC3\xA9.txt"},
        ParamCase{"RawLatin1", "attachment; filename=\"caf\xE9.txt\"", "filename", "caf\xC3\xA9.txt"},
        ParamCase{"RawUtf8CutShort", "attachment; filename=\"\xD1\x87\xD1\"", "filename", "\xD1\x87\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<ParamCase>& test) { return test.param.name; });

TEST(DecodeUnstructuredHeaderTest, DecodesWordsAndKeepsTheTextBetween) {
  // Encoded words in different charsets both come out as UTF-8, and the plain " und " between them
  // is kept.
  EXPECT_EQ(DecodeUnstructuredHeader(" =?UTF-8?B?w4RwZmVs?= und =?ISO-8859-1?Q?Birnen?=\r\n"),
            "\xC3\x84pfel und Birnen");
  // A folding CRLF and its blank become a single space, and blanks at both ends are trimmed.
  EXPECT_EQ(DecodeUnstructuredHeader(" Plain\r\n subject "), "Plain subject");
  // Whitespace between two adjacent encoded words is dropped, even across a fold, so the space
  // comes only from the second word's content.
  EXPECT_EQ(DecodeUnstructuredHeader("=?UTF-8?B?SGVsbG8=?=\r\n =?UTF-8?B?IHdvcmxk?="), "Hello world");
  // An opening "=?" without a complete encoded word passes through unchanged.
  EXPECT_EQ(DecodeUnstructuredHeader("not =?an encoded word"), "not =?an encoded word");
}

} // namespace
} // namespace pw::extract::mime
