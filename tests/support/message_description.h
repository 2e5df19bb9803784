// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything a caller can learn of a loaded message object, as one text:
// two readings of a message agree when their descriptions are equal. For
// the tests and the fuzz targets.

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "extract/mime/message_object.h"

namespace pw::test {

inline std::string DescribeMessage(const extract::mime::MessageObject& message) {
  std::ostringstream out;
  const extract::mime::MessageFacts facts = message.Facts();
  out << "facts " << facts.messageId << '|' << facts.date << '|' << facts.from << '|' << facts.subject << '|'
      << facts.fromAddress << '|' << facts.fromName << '|' << facts.dateUnreadable << '\n';
  out << "deep " << message.NestedTooDeep() << '\n';
  for (std::size_t index = 0; index < message.AttachmentCount(); ++index) {
    std::string content;
    const auto end = message.ReadContent(index, [&content](std::string_view bytes) { content += bytes; });
    out << index << " name=" << message.FileName(index) << " part=" << message.PartNumber(index)
        << " type=" << message.ContentType(index) << " inline=" << message.IsInline(index)
        << " html=" << message.IsReferencedFromHtml(index) << " end=" << static_cast<int>(end)
        << " size=" << content.size() << " bytes=" << std::hash<std::string>{}(content) << '\n';
  }
  return out.str();
}

} // namespace pw::test
