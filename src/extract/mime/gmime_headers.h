// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the message object reads from the headers of GMime's parts, from
// their raw values so that our own decoding applies. Private to extract/mime.

#include <optional>
#include <string>
#include <string_view>

#include "extract/mime/gmime_ptr.h"

namespace pw::extract::mime {

/// The raw value of the first header `name` of `object` (owned by GMime,
/// valid while the object lives); nothing when it has none.
std::optional<std::string_view> RawHeader(GMimeObject* object, const char* name);

/// The part's own file name, decoded: the disposition's `filename`, else
/// (when absent or empty) the content type's `name`. The empty text when
/// both are empty or one is empty and the other absent; nothing when it
/// has neither.
std::optional<std::string> PartFileName(GMimeObject* object);

/// True when the part's disposition is "attachment" (ignoring case).
bool HasAttachmentDisposition(GMimeObject* object);

/// True for message/rfc822 and message/global: parsed by GMime into a
/// message part, or left as a plain part when it carries a transfer encoding.
bool IsAttachedMessage(GMimeObject* object);

/// The decoded subject of `message`; the empty text without one.
std::string SubjectOf(GMimeMessage* message);

/// Raises `latest` to the stream offset of every header of `object` that
/// GMime knows the offset of (a null object adds nothing).
void RaiseToHeaderOffsets(GMimeObject* object, gint64& latest);

/// Where `object` begins in the stream it was parsed from: its first
/// header, or without headers the start of its content; -1 when unknown.
gint64 FirstOffset(GMimeObject* object);

/// The smallest stream position GMime kept for a header of `object` (none
/// for a null object): -1 when it kept none.
gint64 FirstHeaderOffset(GMimeObject* object);

/// Where the content of `object`, a leaf part, starts in the stream GMime
/// read: -1 for anything else or when it kept no position.
gint64 ContentStart(GMimeObject* object);

} // namespace pw::extract::mime
