// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/raw_locator.h"

#include <gtest/gtest.h>

#include "support/message_fixture.h"

namespace pw::extract::mime {
namespace {

using test::AllBytes;
using test::FixtureCase;
using test::Repeat;

/// Messages where GMime keeps no usable position or drops a part, so the
/// raw locator finds the text in the file: attached messages saved as their
/// own text, bodies whose headers run into them, parts GMime lost.
class RawLocatorTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RawLocatorTest, FindsWhatTheParserLeftBehind) { test::ExpectFixtureAttachments(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RawLocatorTest,
    ::testing::Values(
        FixtureCase{"DigestPartWithoutHeaders",
                    "basic/digest.eml",
                    {{"First of the digest.eml",
                      "From: Dan <dan@example.org>\r\nSubject: First of the digest\r\n\r\nDigest entry one."},
                     // GMime reads the first line as a broken header and keeps no position.
                     {".eml", "Plain words, no headers at all.\r\nSecond line."}}},
        FixtureCase{
            "AttachedMessageKeepsItsOwnLineEnds",
            "broken/mixed-line-ends.eml",
            {{"Written with LF.eml", "From: Eve <eve@example.org>\nSubject: Written with LF\n\nLine one\nLine two\n"}}},
        FixtureCase{
            "HeadersRunningIntoTheBody",
            "broken/no-empty-line-after-headers.eml",
            {{"tight.pdf", "%PDF-1.4\n% Parcelwick test file\n" + Repeat(AllBytes(), 4)}, {"after.txt", "after"}}},
        FixtureCase{
            "TightBodyFollowedByAnEmptyLine",
            "broken/empty-line-after-tight-body.eml",
            {{"tight.pdf", "%PDF-1.4\n% Parcelwick test file\n" + Repeat(AllBytes(), 4)}, {"after.txt", "after"}}},
        FixtureCase{"PartGMimeDrops", "broken/dropped-part.eml", {{"kept.zip", AllBytes()}}}),
    test::FixtureCaseName);

} // namespace
} // namespace pw::extract::mime
