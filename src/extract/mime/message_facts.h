// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the message object tells of a message from its own headers.
// Private to extract/mime.

#include <string>

#include "common/message_date.h"
#include "extract/mime/gmime_ptr.h"
#include "extract/mime/message_object.h"

namespace pw::extract::mime {

/// The facts of `message` (may be null: all empty).
MessageFacts ReadMessageFacts(GMimeMessage* message);

/// `date` as ISO 8601 at the writer's offset ("2024-03-01T09:30:00+01:00").
std::string IsoDateText(const common::MessageDate& date);

} // namespace pw::extract::mime
