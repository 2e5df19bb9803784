// SPDX-License-Identifier: GPL-3.0-or-later
// outlook_dump MESSAGE [FOLDER]: prints an Outlook message's subject, id,
// date and sender and lists its attachments as JSON lines and, given a folder, saves attachment N as FOLDER/N. For the
// real-world corpus check (outlook_corpus_check.py). Exit status 2 when the
// message cannot be opened (one line {"error": ...}).
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "common/error.h"
#include "extract/outlook/outlook_message.h"

using pw::extract::outlook::AttachmentKind;
using pw::extract::outlook::OutlookMessage;

namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// NoData, and any value outside the switch, falls through to "no-data".
const char* KindName(AttachmentKind kind) {
  switch (kind) {
  case AttachmentKind::File:
    return "file";
  case AttachmentKind::EmbeddedMessage:
    return "embedded-message";
  case AttachmentKind::EmbeddedObject:
    return "embedded-object";
  case AttachmentKind::NoData:
    break;
  }
  return "no-data";
}

/// The message's date in ISO 8601 (UTC), or empty.
std::string SentText(const OutlookMessage& message) {
  const auto sent = message.sent();
  if (!sent) {
    return {};
  }
  // The seconds since the epoch feed gmtime_r. A conversion failure leaves the text empty. For
  // example, 0 would print "1970-01-01T00:00:00Z".
  const std::time_t seconds = sent->utc.time_since_epoch().count();
  std::tm parts{};
  char text[32] = "";
  if (gmtime_r(&seconds, &parts) != nullptr) {
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  }
  return text;
}

} // namespace

// Exit status 64 for bad usage, 2 when the message cannot be opened, otherwise 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: outlook_dump MESSAGE [FOLDER]\n";
    return 64;
  }
  try {
    const auto message = OutlookMessage::Open(argv[1]);
    // One JSON object for the message, followed by one line per attachment, in the order
    // attachments() lists them.
    std::cout << "{\"subject\": " << Json(message.subject()) << ", \"message_id\": " << Json(message.messageId())
              << ", \"sent\": " << Json(SentText(message)) << ", \"sender_name\": " << Json(message.senderName())
              << ", \"sender_address\": " << Json(message.senderAddress()) << "}\n";
    for (std::size_t i = 0; i < message.attachments().size(); ++i) {
      const auto& a = message.attachments()[i];
      std::cout << "{\"index\": " << i << ", \"kind\": \"" << KindName(a.kind) << "\", \"name\": " << Json(a.BestName())
                << ", \"subject\": " << Json(a.embeddedSubject) << ", \"size\": " << a.size
                << ", \"content_id\": " << Json(a.contentId) << ", \"hidden\": " << (a.hidden ? "true" : "false");
      // Attachments without data get no file and no "saved" key.
      if (argc > 2 && a.kind != AttachmentKind::NoData) {
        // The file is named by the attachment's index in the list, not by its attachment number.
        const std::string saved = std::string(argv[2]) + "/" + std::to_string(i);
        // The file is created before saving. A save that throws leaves what was written so far,
        // reports "error" on that line, and the loop goes on with the next attachment.
        std::ofstream out(saved, std::ios::binary);
        try {
          message.SaveAttachment(
              i, [&](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); });
          std::cout << ", \"saved\": " << Json(saved);
        } catch (const pw::common::Error& e) {
          std::cout << ", \"error\": " << Json(e.what());
        }
      }
      std::cout << "}\n";
    }
  } catch (const pw::common::Error& e) {
    std::cout << "{\"error\": " << Json(e.what()) << "}\n";
    return 2;
  }
  return 0;
}
