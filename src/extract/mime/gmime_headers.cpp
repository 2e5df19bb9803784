// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/gmime_headers.h"

#include <algorithm>

#include "extract/mime/header_decoding.h"

namespace pw::extract::mime {

std::optional<std::string_view> RawHeader(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  if (headers == nullptr) {
    return std::nullopt;
  }
  GMimeHeader* header = g_mime_header_list_get_header(headers, name);
  if (header == nullptr) {
    return std::nullopt;
  }
  const char* raw = g_mime_header_get_raw_value(header);
  // A header whose raw value is null still counts as present and gives the empty text rather than
  // nothing, so callers can tell an empty header from a missing one.
  return std::string_view(raw != nullptr ? raw : "");
}

std::optional<std::string> PartFileName(GMimeObject* object) {
  // A missing header passes nothing, so the other header's parameter alone decides the name.
  return PartFileName(RawHeader(object, "Content-Disposition"), RawHeader(object, "Content-Type"));
}

bool HasAttachmentDisposition(GMimeObject* object) {
  const auto raw = RawHeader(object, "Content-Disposition");
  // A part without a Content-Disposition header is never an attachment by this test.
  return raw && IsAttachmentDisposition(*raw);
}

bool IsAttachedMessage(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type != nullptr && (g_mime_content_type_is_type(type, "message", "rfc822") ||
                             g_mime_content_type_is_type(type, "message", "global"));
}

std::string SubjectOf(GMimeMessage* message) {
  // A null message yields the empty subject without asking GMime for headers.
  const auto raw = message != nullptr ? RawHeader(GMIME_OBJECT(message), "Subject") : std::nullopt;
  return raw ? DecodeUnstructuredHeader(*raw) : std::string();
}

void RaiseToHeaderOffsets(GMimeObject* object, gint64& latest) {
  GMimeHeaderList* headers = object != nullptr ? g_mime_object_get_header_list(object) : nullptr;
  const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
  for (int i = 0; i < count; ++i) {
    // An offset GMime did not keep reads as -1, so it can raise only a `latest` below -1.
    latest = std::max(latest, g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, i)));
  }
}

gint64 FirstHeaderOffset(GMimeObject* object) {
  gint64 earliest = -1;
  GMimeHeaderList* headers = object != nullptr ? g_mime_object_get_header_list(object) : nullptr;
  const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
  for (int i = 0; i < count; ++i) {
    const gint64 offset = g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, i));
    // Negative offsets are skipped; `earliest` below zero means none found yet, e.g. offsets 120,
    // -1, 40 give 40.
    if (offset >= 0 && (earliest < 0 || offset < earliest)) {
      earliest = offset;
    }
  }
  return earliest;
}

gint64 ContentStart(GMimeObject* object) {
  if (object == nullptr || !GMIME_IS_PART(object)) {
    return -1;
  }
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
  GMimeStream* raw = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
  // The start bound of the content's stream is where the content begins in the parsed stream.
  return raw != nullptr ? raw->bound_start : -1;
}

gint64 FirstOffset(GMimeObject* object) {
  const gint64 earliest = FirstHeaderOffset(object);
  // Falls back to the content start only when no header kept an offset, so a part with neither
  // gives -1.
  return earliest >= 0 ? earliest : ContentStart(object);
}

} // namespace pw::extract::mime
