// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tables of fixture messages and the attachments the message object must
// list for them, shared by the tests of the message object's parts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/mime/message_object.h"
#include "support/temp_dir.h"

namespace pw::test {

inline std::string EmlFixture(const std::string& name) { return (TestDataDir() / "eml" / name).string(); }

/// Every byte value once, in order.
inline std::string AllBytes() {
  std::string all;
  for (int i = 0; i < 256; ++i) {
    all += static_cast<char>(i);
  }
  return all;
}

inline std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

struct ExpectedAttachment {
  std::string fileName;
  std::string content;
};

/// A fixture message under tests/data/eml and what it must give.
struct FixtureCase {
  const char* name;
  const char* path;
  std::vector<ExpectedAttachment> attachments;
};

/// The content of attachment `index` as the message object reads it.
inline std::string ContentOf(const extract::mime::MessageObject& message, std::size_t index) {
  std::string content;
  message.ReadContent(index, [&content](std::string_view bytes) { content.append(bytes); });
  return content;
}

/// Loads the case's fixture and checks names and contents in order.
inline void ExpectFixtureAttachments(const FixtureCase& c) {
  extract::mime::MessageObject message;
  message.LoadFromFile(EmlFixture(c.path));
  ASSERT_EQ(message.AttachmentCount(), c.attachments.size());
  for (std::size_t i = 0; i < c.attachments.size(); ++i) {
    SCOPED_TRACE("attachment " + std::to_string(i + 1));
    EXPECT_EQ(message.FileName(i), c.attachments[i].fileName);
    EXPECT_EQ(ContentOf(message, i), c.attachments[i].content);
  }
}

inline std::string FixtureCaseName(const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.name; }

} // namespace pw::test
