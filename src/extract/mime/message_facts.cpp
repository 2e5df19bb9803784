// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/message_facts.h"

#include <chrono>
#include <cstdio>

#include "extract/mime/gmime_headers.h"
#include "extract/mime/header_date.h"

namespace pw::extract::mime {

namespace {

std::string Text(const char* value) { return value != nullptr ? value : ""; }

/// The first mailbox of `list`, also as the first member of a group; null
/// when it holds none. Groups inside groups are no address form and are
/// passed over.
InternetAddressMailbox* FirstMailbox(InternetAddressList* list) {
  const int count = list != nullptr ? internet_address_list_length(list) : 0;
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      return INTERNET_ADDRESS_MAILBOX(address);
    }
    if (!INTERNET_ADDRESS_IS_GROUP(address)) {
      continue;
    }
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
    const int memberCount = members != nullptr ? internet_address_list_length(members) : 0;
    for (int j = 0; j < memberCount; ++j) {
      InternetAddress* member = internet_address_list_get_address(members, j);
      if (INTERNET_ADDRESS_IS_MAILBOX(member)) {
        return INTERNET_ADDRESS_MAILBOX(member);
      }
    }
  }
  return nullptr;
}

} // namespace

std::string IsoDateText(const common::MessageDate& date) {
  using namespace std::chrono;
  const sys_seconds local = date.utc + date.offset;
  const sys_days day = floor<days>(local);
  const year_month_day ymd(day);
  const hh_mm_ss time(local - day);
  const long offset = date.offset.count();
  const long offsetSize = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld%c%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()), offset < 0 ? '-' : '+', offsetSize / 60, offsetSize % 60);
  return text;
}

MessageFacts ReadMessageFacts(GMimeMessage* message) {
  MessageFacts facts;
  if (message == nullptr) {
    return facts;
  }
  facts.messageId = Text(g_mime_message_get_message_id(message));
  facts.subject = Text(g_mime_message_get_subject(message));
  // The raw header is read again rather than taking GMime's date, which
  // cannot tell a missing header from one that names no date.
  if (const auto raw = RawHeader(GMIME_OBJECT(message), "Date")) {
    facts.sent = ParseMessageDate(*raw);
    facts.dateUnreadable = !facts.sent.has_value();
    facts.date = facts.sent ? IsoDateText(*facts.sent) : std::string();
  }
  InternetAddressList* from = g_mime_message_get_from(message);
  if (from != nullptr && internet_address_list_length(from) > 0) {
    facts.from = Text(GCharPtr(internet_address_list_to_string(from, nullptr, FALSE)).get());
  }
  if (InternetAddressMailbox* mailbox = FirstMailbox(from)) {
    facts.fromAddress = Text(internet_address_mailbox_get_addr(mailbox));
    // GMime keeps the line breaks of a folded name; unfolding drops them.
    for (const char c : Text(internet_address_get_name(INTERNET_ADDRESS(mailbox)))) {
      if (c != '\r' && c != '\n') {
        facts.fromName += c;
      }
    }
  }
  return facts;
}

} // namespace pw::extract::mime
