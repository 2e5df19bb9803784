// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/sha256.h"

#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "extract/output/output_file.h"
#include "support/temp_dir.h"

namespace pw::extract::output {
namespace {

/// FIPS 180-2's examples and the empty input.
TEST(Sha256Test, KnownDigests) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    Sha256 whole;
    whole.Update(c.input);
    EXPECT_EQ(whole.Hex(), c.digest);
    EXPECT_EQ(whole.Hex(), c.digest) << "asked twice";
    EXPECT_THROW(whole.Update("more"), common::Error);
    // Pieces that cut the 64-byte blocks anywhere give the same digest.
    Sha256 pieces;
    for (std::size_t at = 0; at < c.input.size(); at += 7919) {
      pieces.Update(std::string_view(c.input).substr(at, 7919));
    }
    EXPECT_EQ(pieces.Hex(), c.digest);
  }
}

class OutputFileHashTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
};

/// Bytes that differ from block to block, so that a block hashed twice,
/// left out or out of order changes the digest.
std::string Varied(std::size_t bytes) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<char>((i * 131 + i / 4093) % 251);
  }
  return data;
}

std::string DigestOf(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Hex();
}

TEST_F(OutputFileHashTest, TheDigestIsOfEverythingWrittenAlsoOnTheWritingThread) {
  // Past kBackgroundFromBytes the blocks are hashed and written on another
  // thread, also for a file written from a thread of its own; pieces
  // larger and smaller than the buffer take both ways into it.
  const std::string content = Varied(3 * OutputFile::kBackgroundFromBytes + 5);
  for (const auto writing : {OutputFile::Writing::MayUseThread, OutputFile::Writing::CallersThread}) {
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{65537}, std::size_t{200000}}) {
      SCOPED_TRACE(piece);
      OutputFile file(Path("a.bin"), writing);
      file.HashContent();
      for (std::size_t at = 0; at < content.size(); at += piece) {
        file.Write(std::string_view(content).substr(at, piece));
      }
      const std::string digest = DigestOf(content);
      EXPECT_EQ(file.ContentSha256(), digest);
      EXPECT_EQ(file.ContentSha256(), digest) << "asked twice, the same digest";
    }
  }
}

TEST_F(OutputFileHashTest, TheDigestStartsWhereItWasAskedFor) {
  // Bytes written before HashContent, waiting in the buffer or on the
  // writing thread, are not in the digest.
  for (const std::size_t before : {std::size_t{3}, 2 * OutputFile::kBackgroundFromBytes + 7}) {
    SCOPED_TRACE(before);
    OutputFile file(Path("a.bin"));
    file.Write(Varied(before));
    file.HashContent();
    file.Write("abc");
    EXPECT_EQ(file.ContentSha256(), DigestOf("abc"));
    EXPECT_EQ(file.size(), before + 3);
  }
}

TEST_F(OutputFileHashTest, NoDigestUnlessAskedForAndTheDigestFollowsTakenOverContent) {
  OutputFile plain(Path("plain.bin"));
  plain.Write("abc");
  EXPECT_EQ(plain.ContentSha256(), std::nullopt);

  OutputFile target(Path("target.bin"));
  target.HashContent();
  target.Write("its own bytes, dropped");
  {
    OutputFile ahead(Path("ahead.bin"));
    ahead.HashContent();
    ahead.Write("abc");
    target.TakeOver(std::move(ahead));
  }
  EXPECT_EQ(target.ContentSha256(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Content taken from a file that did not hash has no digest to give.
  OutputFile other(Path("other.bin"));
  other.HashContent();
  other.TakeOver(std::move(plain));
  EXPECT_EQ(other.ContentSha256(), std::nullopt);
}

} // namespace
} // namespace pw::extract::output
