// SPDX-License-Identifier: GPL-3.0-or-later
// Messages past the size read whole are parsed from a skeleton of the file
// and their long Base64 bodies decoded while it is read; smaller ones with
// long Base64 runs are read whole and parsed from their skeleton: every
// attachment must come out as from any other message.

#include <filesystem>

#include <gtest/gtest.h>

#include "extract/mime/decode_ahead.h"
#include "extract/mime/message_object.h"
#include "extract/output/output_file.h"
#include "support/mime_text.h"
#include "support/simd_choice.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

using test::RandomBytes;

std::string Base64(std::string_view bytes, const std::string& lineBreak = "\r\n") {
  return test::Base64Lines(bytes, lineBreak);
}

std::string Part(const std::string& headers, const std::string& body, const std::string& br = "\r\n") {
  return "--b" + br + headers + br + body + br;
}

std::string Message(const std::string& parts, const std::string& br = "\r\n") {
  return "From: a@example.org" + br + "MIME-Version: 1.0" + br + "Content-Type: multipart/mixed; boundary=\"b\"" + br +
         br + parts + "--b--" + br;
}

std::string Attachment(const std::string& name, const std::string& br = "\r\n") {
  return "Content-Type: application/octet-stream" + br + "Content-Transfer-Encoding: base64" + br +
         "Content-Disposition: attachment; filename=\"" + name + "\"" + br;
}

/// How large the messages of the tables are made: past the size read
/// whole, or read whole with Base64 runs that are still left out.
struct Sizes {
  const char* name;
  bool large;             ///< every message is larger than the size read whole
  std::size_t bytesA;     ///< attachment a
  std::size_t bytesB;     ///< attachment b
  std::size_t wordBytes;  ///< plain text besides the Base64 runs
  std::size_t eachOfMany; ///< each of the many attachments
};

void PrintTo(const Sizes& sizes, std::ostream* out) { *out << sizes.name; }

const Sizes kLarge{"Large", true, 3 << 20, (1 << 20) + 1, 5 << 20, 50 << 10};
const Sizes kReadWhole{"ReadWhole", false, 96 << 10, (20 << 10) + 1, 64 << 10, 8 << 10};

std::string Words(std::size_t bytes) {
  std::string words;
  while (words.size() < bytes) {
    words += "Plain words, far more of them than a skeleton keeps.\r\n";
  }
  return words;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> attachments;
};

std::vector<Case> Cases(const Sizes& sizes) {
  const std::string a = RandomBytes(sizes.bytesA, 1);
  const std::string b = RandomBytes(sizes.bytesB, 2);
  const std::string text = "Content-Type: text/plain\r\n";
  std::vector<Case> cases;
  cases.push_back(
      {"TwoAttachments",
       Message(Part(text, "Hello.") + Part(Attachment("a.bin"), Base64(a)) + Part(Attachment("b.bin"), Base64(b))),
       {{"a.bin", a}, {"b.bin", b}}});
  cases.push_back({"LineFeedsOnly",
                   Message(Part(Attachment("a.bin", "\n"), Base64(a, "\n"), "\n") +
                               Part(Attachment("b.bin", "\n"), Base64(b, "\n"), "\n"),
                           "\n"),
                   {{"a.bin", a}, {"b.bin", b}}});
  {
    std::string body = Base64(a);
    body.resize(body.size() - 2); // the file ends in the last Base64 line
    cases.push_back({"LastLineEndsTheFile",
                     "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" +
                         Part(Attachment("a.bin"), body).substr(0, Part(Attachment("a.bin"), body).size() - 2),
                     {{"a.bin", a}}});
  }
  cases.push_back({"PaddedBlocksOneAfterTheOther",
                   Message(Part(Attachment("ab.bin"), Base64(b) + Base64(a))),
                   {{"ab.bin", b + a}}});
  {
    std::string body = Base64(a);
    const std::size_t middle = body.find('\n', body.size() / 2) + 1;
    body.insert(middle, "!!! ** !!!\r\n\r\n");
    cases.push_back({"StrayAndEmptyLinesInsideABody", Message(Part(Attachment("a.bin"), body)), {{"a.bin", a}}});
  }
  {
    const std::string inner = "From: c@example.org\r\nSubject: Inner\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"i\"\r\n\r\n--i\r\n" +
                              Attachment("a.bin") + "\r\n" + Base64(a) + "--i--\r\n";
    cases.push_back({"AttachedMessageSavedAsItsText",
                     Message(Part("Content-Type: message/rfc822\r\n", inner) + Part(Attachment("b.bin"), Base64(b))),
                     {{"Inner.eml", inner}, {"b.bin", b}}});
  }
  {
    const std::string body = Base64(a);
    cases.push_back({"Base64LookingTextIsSavedUnchanged",
                     Message(Part("Content-Type: text/plain; name=\"data.b64\"\r\n", body)),
                     {{"data.b64", body}}});
  }
  {
    // Saved as the file holds it: without the line break added for the parser.
    std::string body = Base64(a);
    body.resize(body.size() - 2);
    cases.push_back({"Base64LookingTextEndsTheFile",
                     "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                     "Content-Type: text/plain; name=\"data.b64\"\r\n\r\n" +
                         body,
                     {{"data.b64", body}}});
  }
  cases.push_back({"HeadersRunningIntoALargeBody",
                   Message(Part(text, "Hello.") + "--b\r\n" + Attachment("tight.bin") + Base64(a) +
                           Part(Attachment("b.bin"), Base64(b))),
                   {{"tight.bin", a}, {"b.bin", b}}});
  {
    const std::string words = Words(sizes.wordBytes);
    cases.push_back({"MuchTextBesidesBase64",
                     Message(Part("Content-Type: text/plain; name=\"words.txt\"\r\n", words) +
                             Part(Attachment("b.bin"), Base64(b))),
                     {{"words.txt", words}, {"b.bin", b}}});
  }
  {
    // More long runs than are decoded ahead: the rest are read when saved.
    std::string parts;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < 70; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bin";
      expected.emplace_back(name, RandomBytes(sizes.eachOfMany, 100 + i));
      parts += Part(Attachment(name), Base64(expected.back().second));
    }
    cases.push_back({"ManyLongRuns", Message(parts), expected});
  }
  return cases;
}

enum class Ahead { None, IntoOutputFolder, IntoMissingFolder };

/// Runs once with the AVX2 kernels and once with the scalar loops only:
/// the skeleton's line test and the decoding ahead see megabytes of lines.
class LargeMessageTest : public test::TempDirTest, public ::testing::WithParamInterface<std::tuple<Sizes, test::Simd>> {
protected:
  const Sizes& MessageSizes() const { return std::get<0>(GetParam()); }

  void ExpectSizeOfTheTable(const std::string& text) const {
    if (MessageSizes().large) {
      ASSERT_GT(text.size(), 4u << 20);
    } else {
      ASSERT_LE(text.size(), 4u << 20);
    }
  }

  std::vector<std::pair<std::string, std::string>> Extract(const std::string& text, Ahead ahead) {
    const std::string path = m_temp.WriteFile("large.eml", text);
    const auto out = m_temp.path() / "out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    std::optional<mime::DecodeAhead> decodedAhead;
    if (ahead == Ahead::IntoOutputFolder) {
      decodedAhead.emplace([&out] { return out.string() + "/"; });
    } else if (ahead == Ahead::IntoMissingFolder) {
      decodedAhead.emplace([this] { return (m_temp.path() / "missing").string() + "/"; });
    }
    mime::MessageObject message;
    message.LoadFromFile(path, decodedAhead ? &*decodedAhead : nullptr);
    std::vector<std::pair<std::string, std::string>> saved;
    m_ends.clear();
    for (std::size_t i = 0; i < message.AttachmentCount(); ++i) {
      output::OutputFile file((out / std::to_string(i)).string());
      m_ends.push_back(message.SaveContent(i, file));
      saved.emplace_back(message.FileName(i), test::ReadFileBytes(file.Publish()));
    }
    return saved;
  }

  /// What SaveContent told for each attachment of the last Extract.
  std::vector<mime::ContentEnd> m_ends;

private:
  test::SimdChoice m_choice{std::get<1>(GetParam())};
};

TEST_P(LargeMessageTest, EveryAttachmentComesOutExact) {
  for (const auto& c : Cases(MessageSizes())) {
    SCOPED_TRACE(c.name);
    ExpectSizeOfTheTable(c.text);
    for (const Ahead ahead : {Ahead::None, Ahead::IntoOutputFolder, Ahead::IntoMissingFolder}) {
      SCOPED_TRACE(std::string(c.name) + ", decoded ahead: " + std::to_string(static_cast<int>(ahead)));
      const auto saved = Extract(c.text, ahead);
      ASSERT_EQ(saved.size(), c.attachments.size());
      for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].first, c.attachments[i].first);
        EXPECT_TRUE(saved[i].second == c.attachments[i].second)
            << saved[i].first << ": " << saved[i].second.size() << " bytes, expected "
            << c.attachments[i].second.size();
      }
      // Nothing decoded ahead is left in the folder besides what was saved.
      EXPECT_EQ(test::ListFolder(m_temp.path() / "out").size(), saved.size());
    }
  }
}

struct CutCase {
  const char* name;
  std::string text;
  std::string saved; ///< what the attachment's file must hold
  mime::ContentEnd end;
};

/// A large message that ends inside the Base64 body of its attachment
/// "a.bin" (`body`, the whole Base64 text of `bytes`), `lines` lines before
/// the body's end and `characters` characters into that line; `before`
/// stands between the delimiter line and the attachment's headers.
CutCase CutMessage(const char* name, const std::string& bytes, std::size_t linesBeforeEnd, std::size_t characters,
                   mime::ContentEnd end, const std::string& before = "", const std::string& br = "\r\n") {
  const std::string body = Base64(bytes, br);
  const std::size_t lineBytes = 76 + br.size();
  const std::size_t line = body.size() / lineBytes - linesBeforeEnd;
  const std::string head = "MIME-Version: 1.0" + br + "Content-Type: multipart/mixed; boundary=\"b\"" + br + br +
                           "--b" + br + "Content-Type: text/plain" + br + br + "Hello." + br + before + "--b" + br +
                           Attachment("a.bin", br) + br;
  const std::size_t savedBytes = line * 57 + characters / 4 * 3 + (characters % 4 == 0 ? 0 : characters % 4 - 1);
  return {name, head + body.substr(0, line * lineBytes + characters), bytes.substr(0, savedBytes), end};
}

TEST_P(LargeMessageTest, AnAttachmentTheFileEndsInsideIsToldCutOffOnEveryWayOfReading) {
  const std::string a = RandomBytes(MessageSizes().bytesA, 3);
  const std::string muchText = "--b\r\nContent-Type: text/plain\r\n\r\n" + Words(MessageSizes().wordBytes);
  std::vector<CutCase> cases = {
      CutMessage("InsideAGroup", a, 10, 10, mime::ContentEnd::CutOff),
      CutMessage("InsideAGroupLineFeedsOnly", a, 10, 7, mime::ContentEnd::CutOff, "", "\n"),
      CutMessage("AfterOneCharacterOfAGroup", a, 3, 41, mime::ContentEnd::CutOff),
      CutMessage("AtTheEndOfAGroup", a, 10, 12, mime::ContentEnd::Whole),
      CutMessage("InsideAGroupAfterMuchText", a, 10, 10, mime::ContentEnd::CutOff, muchText),
      CutMessage("AtTheEndOfAGroupAfterMuchText", a, 10, 8, mime::ContentEnd::Whole, muchText),
  };
  {
    CutCase c = CutMessage("InsideAGroupAfterMuchTextThenALineBreak", a, 10, 10, mime::ContentEnd::CutOff, muchText);
    c.text += "\r\n"; // the file ends in a line break: parsed from the file as it is
    cases.push_back(c);
  }
  {
    // GMime keeps no body when the header block runs into it.
    CutCase c = CutMessage("HeadersRunningIntoTheCutBody", a, 10, 10, mime::ContentEnd::CutOff);
    const std::string headersEnd = "filename=\"a.bin\"\r\n\r\n";
    c.text.replace(c.text.find(headersEnd), headersEnd.size(), "filename=\"a.bin\"\r\n");
    cases.push_back(c);
  }
  {
    // A stray line inside: the text is no clean Base64, its groups tell nothing.
    CutCase c = CutMessage("StrayLineInsideTheCutBody", a, 10, 10, mime::ContentEnd::Whole);
    c.text.insert(c.text.find("\r\n", c.text.size() / 2) + 2, "!!! ** !!!\r\n");
    cases.push_back(c);
  }
  {
    // Complete, only the closing delimiter line is missing.
    const std::string body = Base64(a);
    cases.push_back(
        {"WholeWithoutClosingDelimiter",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" + Part(Attachment("a.bin"), body),
         a, mime::ContentEnd::Whole});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSizeOfTheTable(c.text);
    for (const Ahead ahead : {Ahead::None, Ahead::IntoOutputFolder, Ahead::IntoMissingFolder}) {
      SCOPED_TRACE(std::string(c.name) + ", decoded ahead: " + std::to_string(static_cast<int>(ahead)));
      const auto saved = Extract(c.text, ahead);
      const std::size_t last = saved.size() - 1; // a.bin; a text part before it has a name
      ASSERT_GE(saved.size(), 1u);
      EXPECT_EQ(saved[last].first, "a.bin");
      EXPECT_TRUE(saved[last].second == c.saved) << saved[last].second.size() << " bytes, expected " << c.saved.size();
      EXPECT_EQ(m_ends[last], c.end);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SizesAndSimd, LargeMessageTest,
                         ::testing::Combine(::testing::Values(kLarge, kReadWhole), test::EachSimd()),
                         test::SimdCaseName<Sizes>);

} // namespace
} // namespace pw::extract
