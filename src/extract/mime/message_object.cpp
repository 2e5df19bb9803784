// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/message_object.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "common/ascii_case.h"
#include "common/error.h"
#include "common/path_helpers.h"
#include "extract/decode/base64_lenient.h"
#include "extract/decode/charset.h"
#include "extract/mime/boundary_cutter.h"
#include "extract/mime/cid_references.h"
#include "extract/mime/decode_ahead.h"
#include "extract/mime/gmime_headers.h"
#include "extract/mime/header_decoding.h"
#include "extract/mime/gmime_ptr.h"
#include "extract/mime/message_facts.h"
#include "extract/mime/stream_reading.h"
#include "extract/mime/message_skeleton.h"
#include "extract/mime/message_source.h"
#include "extract/mime/plain_structure.h"
#include "extract/output/output_file.h"
#include "extract/mime/raw_locator.h"
#include "extract/mime/uuencoded_text.h"

namespace pw::extract::mime {

namespace {

/// The stream of a leaf part's body as GMime read it; null when it kept none.
GMimeStream* ContentStream(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  return content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
}

/// True when the rest of `stream` (may be null: false) holds only line
/// breaks and blanks, or nothing.
bool OnlyBlanks(GMimeStream* stream, const std::string& path) {
  return stream != nullptr &&
         EveryPiece(
             stream,
             [](std::string_view bytes) { return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos; }, path);
}

} // namespace

struct MessageObject::Impl {
  struct Attachment {
    GObjectPtr<GMimeObject> part;
    std::string fileName;
    std::vector<std::string> boundaries; ///< of the enclosing multiparts
    GObjectPtr<GMimeObject> parent;      ///< the multipart it is in, if any
    int indexInParent = 0;
    std::optional<decode::UuencodeBlock> uuencoded = std::nullopt; ///< a file uuencoded in the text of `part`
    std::size_t leaf = 0; ///< of `plain`, when the message was read plainly (`part` is then null)
  };

  /// A leaf's body as the parser's stream holds it, and its transfer encoding.
  struct Body {
    GMimeStream* raw = nullptr;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
  };

  std::string path;
  MessageObject::Reading reading = MessageObject::Reading::PlainWhenPossible;
  MessageSource source;
  DecodeAhead* decodedAhead = nullptr; ///< the caller's, when it gave one
  GObjectPtr<GMimeStream> stream;      ///< what the parser read
  GObjectPtr<GMimeMessage> message;
  std::vector<Attachment> attachments;
  bool nestedTooDeep = false; ///< a multipart lies below what GMime reads
  /// The structure of a plainly formed message, read without GMime's tree
  /// (`message` is then null), and the body of each of its leaves.
  std::optional<PlainStructure> plain;
  std::vector<GObjectPtr<GMimeStream>> plainBodies;
  /// The Content-IDs its HTML parts name, once asked for.
  mutable std::optional<std::unordered_set<std::string>> referencedIds;

  GObjectPtr<GMimeStream> FileBytes(GMimeStream* raw) const { return source.FileBytes(raw); }
  Body BodyOf(const Attachment& attachment) const;
  Body PlainBody(std::size_t leaf) const;
  /// The leaf of a plainly read message that attachment `index` comes from.
  const PlainLeaf& LeafOf(std::size_t index) const { return plain->leaves[attachments.at(index).leaf]; }
  void CollectUuencodedBlocks(const Attachment& text, Body body);
  ContentEnd SaveUuencoded(const Attachment& attachment, const std::function<void(std::string_view)>& write) const;
  std::optional<EncodedEnd> TakeDecodedAhead(GMimePart* part, output::OutputFile& out) const;
  bool RunsToEnd(GMimeStream* body, GMimeObject* part) const;
  bool HoldsOnlyBase64Text(GMimeStream* body) const;
  ContentEnd Judge(EncodedEnd end, GMimeContentEncoding encoding, GMimeStream* body, GMimeObject* part) const;

  void Parse(GObjectPtr<GMimeStream> input);
  void CollectPlain();
  ContentEnd SavePlainBody(std::size_t leaf, const ByteSink& sink) const;
  MessageFacts PlainFacts() const;
  RawLocator Locator() const { return RawLocator(stream.get(), message.get(), path); }
  void RecoverLostParts(GMimeObject* object);
  void Collect(GMimeObject* object, std::vector<std::string>& boundaries, GMimeObject* parent, int index);
  std::string SubjectOfEncodedMessage(GMimePart* part, const std::vector<std::string>& boundaries) const;
  ContentEnd SavePart(GMimePart* part, const std::vector<std::string>& boundaries, const ByteSink& sink) const;
  void SaveWholeMessage(const Attachment& attachment, const std::function<void(std::string_view)>& write) const;
  const std::unordered_set<std::string>& ReferencedIds() const;
  void AddHtmlReferences(GMimeObject* object, std::vector<std::string>& boundaries,
                         std::unordered_set<std::string>& ids) const;
  /// Adds the ids the HTML read by `save` names, unless it is larger than
  /// kLargestHtml; `raw` is its body as the parser read it.
  void AddHtmlReferences(GMimeStream* raw, const std::function<void(const ByteSink&)>& save,
                         std::unordered_set<std::string>& ids) const;
};

const std::unordered_set<std::string>& MessageObject::Impl::ReferencedIds() const {
  if (!referencedIds) {
    std::unordered_set<std::string> ids;
    if (plain) {
      for (std::size_t leaf = 0; leaf < plain->leaves.size(); ++leaf) {
        if (plain->leaves[leaf].contentType == "text/html") {
          AddHtmlReferences(
              plainBodies[leaf].get(), [this, leaf](const ByteSink& sink) { SavePlainBody(leaf, sink); }, ids);
        }
      }
    } else if (message) {
      std::vector<std::string> boundaries;
      AddHtmlReferences(g_mime_message_get_mime_part(message.get()), boundaries, ids);
    }
    referencedIds = std::move(ids);
  }
  return *referencedIds;
}

void MessageObject::Impl::AddHtmlReferences(GMimeObject* object, std::vector<std::string>& boundaries,
                                            std::unordered_set<std::string>& ids) const {
  // The HTML of an attached message shows that message's parts, not these:
  // only multiparts are gone into.
  if (object != nullptr && GMIME_IS_MULTIPART(object)) {
    if (boundaries.size() >= kDeepestNesting) {
      return; // GMime left it empty
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const char* boundary = g_mime_multipart_get_boundary(multipart);
    boundaries.emplace_back(boundary != nullptr ? boundary : "");
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      AddHtmlReferences(g_mime_multipart_get_part(multipart, i), boundaries, ids);
    }
    boundaries.pop_back();
    return;
  }
  GMimeContentType* type =
      object != nullptr && GMIME_IS_PART(object) ? g_mime_object_get_content_type(object) : nullptr;
  if (type == nullptr || !g_mime_content_type_is_type(type, "text", "html")) {
    return;
  }
  GMimePart* part = GMIME_PART(object);
  AddHtmlReferences(
      ContentStream(part), [&](const ByteSink& sink) { SavePart(part, boundaries, sink); }, ids);
}

void MessageObject::Impl::AddHtmlReferences(GMimeStream* raw, const std::function<void(const ByteSink&)>& save,
                                            std::unordered_set<std::string>& ids) const {
  if (raw != nullptr && g_mime_stream_length(raw) > static_cast<gint64>(kLargestHtml) * 4) {
    return; // too large decoded: no transfer encoding spends four bytes on one
  }
  std::string html;
  bool tooLarge = false;
  save([&](std::string_view bytes) {
    tooLarge = bytes.size() > kLargestHtml - html.size();
    if (!tooLarge) {
      html.append(bytes);
    }
    return !tooLarge;
  });
  if (!tooLarge) {
    AddCidReferences(html, ids);
  }
}

void MessageObject::Impl::RecoverLostParts(GMimeObject* object) {
  if (object == nullptr || !GMIME_IS_MULTIPART(object)) {
    return;
  }
  GMimeMultipart* multipart = GMIME_MULTIPART(object);
  const int count = g_mime_multipart_get_count(multipart);
  std::vector<gint64> kept; // where each child GMime kept begins
  for (int i = 0; i < count; ++i) {
    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
    RecoverLostParts(child);
    kept.push_back(FirstOffset(child));
    if (kept.back() < 0) {
      return; // a child without position: nothing to compare with
    }
  }
  const RawLocator locator = Locator();
  const auto spans = locator.ChildSpans(object);
  if (spans.size() <= static_cast<std::size_t>(count)) {
    return;
  }
  // GMime drops a part whose headers run into its body in some nestings:
  // each span that holds no kept child is read on its own and put back.
  int position = 0; // where the next child goes among those there now
  for (const auto& span : spans) {
    const bool holdsKept = std::any_of(
        kept.begin(), kept.end(), [&span](gint64 at) { return at >= span.start && (span.end < 0 || at <= span.end); });
    if (holdsKept) {
      ++position;
    } else if (auto part = locator.ReadLostPart(span)) {
      g_mime_multipart_insert(multipart, position++, GMIME_OBJECT(part.get()));
    }
  }
}

void MessageObject::Impl::Collect(GMimeObject* object, std::vector<std::string>& boundaries, GMimeObject* parent,
                                  int index) {
  if (object == nullptr) {
    return;
  }
  if (GMIME_IS_MULTIPART(object)) {
    if (boundaries.size() >= kDeepestNesting) {
      nestedTooDeep = true; // GMime left it empty, whatever it held
      return;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const char* boundary = g_mime_multipart_get_boundary(multipart);
    boundaries.emplace_back(boundary != nullptr ? boundary : "");
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      Collect(g_mime_multipart_get_part(multipart, i), boundaries, object, i);
    }
    boundaries.pop_back();
    return;
  }
  auto name = PartFileName(object);
  if (IsAttachedMessage(object)) {
    std::string subject;
    if (!name || name->empty()) {
      subject = GMIME_IS_MESSAGE_PART(object) ? SubjectOf(g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                                              : SubjectOfEncodedMessage(GMIME_PART(object), boundaries);
    }
    attachments.push_back({GObjectPtr<GMimeObject>::Borrow(object),
                           name && !name->empty() ? *std::move(name) : subject + ".eml", boundaries,
                           GObjectPtr<GMimeObject>::Borrow(parent), index});
  } else if (name || HasAttachmentDisposition(object)) {
    attachments.push_back(
        {GObjectPtr<GMimeObject>::Borrow(object), name ? *std::move(name) : std::string(), boundaries, {}, 0});
  } else if (IsPlainTextPart(object)) {
    const Attachment text{GObjectPtr<GMimeObject>::Borrow(object), {}, boundaries, {}, 0};
    CollectUuencodedBlocks(text, BodyOf(text));
  }
}

std::string MessageObject::Impl::SubjectOfEncodedMessage(GMimePart* part,
                                                         const std::vector<std::string>& boundaries) const {
  // GMime leaves a Base64 or quoted-printable attached message as an
  // ordinary part; its header block is decoded here to read the subject.
  constexpr std::size_t kHeadBytes = 64 * 1024;
  std::string head;
  SavePart(part, boundaries, [&](std::string_view bytes) {
    head.append(bytes.substr(0, kHeadBytes - std::min(kHeadBytes, head.size())));
    return head.size() < kHeadBytes;
  });
  auto memory = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(head.data(), head.size()));
  auto parser = GObjectPtr<GMimeParser>::Adopt(g_mime_parser_new_with_stream(memory.get()));
  auto inner = GObjectPtr<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), nullptr));
  return SubjectOf(inner.get());
}

ContentEnd MessageObject::Impl::SavePart(GMimePart* part, const std::vector<std::string>& boundaries,
                                         const ByteSink& sink) const {
  GMimeStream* raw = ContentStream(part);
  if (raw != nullptr && g_mime_stream_length(raw) != 0) {
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(g_mime_part_get_content(part));
    return Judge(DecodeStream(FileBytes(raw).get(), encoding, sink, path), encoding, raw, GMIME_OBJECT(part));
  }
  // GMime keeps no body when the header block runs into it, or an empty
  // one when an empty line follows such a body: its lines went into the
  // header block.
  if (auto lost = Locator().LostBody(GMIME_OBJECT(part), boundaries)) {
    const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
    return Judge(DecodeStream(FileBytes(lost.get()).get(), encoding, sink, path), encoding, lost.get(),
                 GMIME_OBJECT(part));
  }
  return ContentEnd::Whole;
}

bool MessageObject::Impl::RunsToEnd(GMimeStream* body, GMimeObject* part) const {
  // GMime ends a body at the line break before the next delimiter line of
  // any multipart around it; without one, at the end of what it read.
  // What follows the body then is at most the line break added after the
  // file's last byte, or blank lines.
  if (body->bound_end < 0) {
    return true;
  }
  if (GMIME_IS_STREAM_MEM(body)) {
    // Read whole, or from the skeleton: the rest lies in the same buffer.
    return OnlyBlanks(Locator().Substream(body->bound_end, -1).get(), path);
  }
  // Parsed from the file: a piece of the file stream has the file's
  // offsets; a piece of the file joined with its added line break counts
  // from its own start, and the parser from the first byte not skipped.
  gint64 restFrom = body->bound_end;
  if (!GMIME_IS_STREAM_FS(body)) {
    const gint64 start = Locator().BodyStart(part);
    if (start < 0) {
      return false;
    }
    restFrom = source.skip() + start + g_mime_stream_length(body);
  }
  const gint64 fileSize = source.fileSize();
  if (source.file() == nullptr || fileSize == 0) {
    return false; // not a regular file: its end is not known
  }
  if (restFrom >= fileSize) {
    return restFrom <= fileSize + static_cast<gint64>(source.appended().size()); // at most the added line break follows
  }
  auto rest = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(source.file(), restFrom, fileSize));
  return rest && g_mime_stream_reset(rest.get()) == 0 && OnlyBlanks(rest.get(), path);
}

bool MessageObject::Impl::HoldsOnlyBase64Text(GMimeStream* body) const {
  auto bytes = FileBytes(body);
  return g_mime_stream_reset(bytes.get()) == 0 &&
         EveryPiece(
             bytes.get(), [](std::string_view piece) { return decode::HoldsOnlyBase64Text(piece); }, path);
}

ContentEnd MessageObject::Impl::Judge(EncodedEnd end, GMimeContentEncoding encoding, GMimeStream* body,
                                      GMimeObject* part) const {
  // Text that stops short is a cut only where nothing follows it: before a
  // delimiter line it is a fault of the writer, and all there is. Base64
  // text with other bytes in it (a placeholder, text after the body) was
  // never whole groups to begin with. Rare, so the body is read again.
  if (end != EncodedEnd::CutShort || !RunsToEnd(body, part)) {
    return ContentEnd::Whole;
  }
  const bool judged = encoding != GMIME_CONTENT_ENCODING_BASE64 || HoldsOnlyBase64Text(body);
  return judged ? ContentEnd::CutOff : ContentEnd::Whole;
}

void MessageObject::Impl::SaveWholeMessage(const Attachment& attachment,
                                           const std::function<void(std::string_view)>& write) const {
  // The attached message is the part's body as it stands in the file, up
  // to the delimiter line of the multipart around it (GMime's own output
  // of a message changes line ends and header order).
  const RawLocator locator = Locator();
  const gint64 start =
      locator.AttachedMessageStart(attachment.part.get(), attachment.parent.get(), attachment.indexInParent);
  auto raw = start < 0 ? GObjectPtr<GMimeStream>() : locator.Substream(start, -1);
  if (raw) {
    raw = FileBytes(raw.get());
  }
  if (!raw) {
    throw common::Error("Cannot find the text of an attached message in " + path, path);
  }
  BoundaryCutter cutter(attachment.boundaries, write);
  CopyStream(
      raw.get(), [&cutter](std::string_view bytes) { return cutter.Feed(bytes); }, path);
  cutter.Finish();
}

MessageObject::Impl::Body MessageObject::Impl::PlainBody(std::size_t leaf) const {
  const std::string& encoding = plain->leaves[leaf].transferEncoding;
  return {plainBodies[leaf].get(),
          encoding.empty() ? GMIME_CONTENT_ENCODING_DEFAULT : g_mime_content_encoding_from_string(encoding.c_str())};
}

MessageObject::Impl::Body MessageObject::Impl::BodyOf(const Attachment& attachment) const {
  if (!attachment.part) {
    return PlainBody(attachment.leaf);
  }
  GMimePart* part = GMIME_PART(attachment.part.get());
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  return {ContentStream(part),
          content != nullptr ? g_mime_data_wrapper_get_encoding(content) : GMIME_CONTENT_ENCODING_DEFAULT};
}

void MessageObject::Impl::CollectUuencodedBlocks(const Attachment& text, Body body) {
  // A text without a name is no attachment, but files uuencoded into it
  // are, in its place.
  if (body.raw == nullptr || g_mime_stream_length(body.raw) == 0) {
    return;
  }
  for (auto& block : FindUuencodedBlocks(FileBytes(body.raw).get(), body.encoding, path)) {
    Attachment attachment = text;
    attachment.fileName = decode::Raw8BitToUtf8(block.name);
    attachment.uuencoded = std::move(block);
    attachments.push_back(std::move(attachment));
  }
}

ContentEnd MessageObject::Impl::SaveUuencoded(const Attachment& attachment,
                                              const std::function<void(std::string_view)>& write) const {
  const Body body = BodyOf(attachment);
  const EncodedEnd end = SaveUuencodedBlock(
      FileBytes(body.raw).get(), body.encoding, *attachment.uuencoded,
      [&write](std::string_view bytes) {
        write(bytes);
        return true;
      },
      path);
  return Judge(end, GMIME_CONTENT_ENCODING_UUENCODE, body.raw, attachment.part.get());
}

std::optional<EncodedEnd> MessageObject::Impl::TakeDecodedAhead(GMimePart* part, output::OutputFile& out) const {
  GMimeStream* raw = ContentStream(part);
  // A message read whole hands no runs on, whatever it is parsed from.
  if (decodedAhead == nullptr || raw == nullptr || source.heldWhole() || !source.InSkeleton(raw) ||
      g_mime_data_wrapper_get_encoding(g_mime_part_get_content(part)) != GMIME_CONTENT_ENCODING_BASE64) {
    return std::nullopt;
  }
  const auto [from, to] = source.SpanInFile(raw);
  return decodedAhead->Take(static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to), out);
}

MessageObject::MessageObject(Reading reading) : m_impl(std::make_unique<Impl>()) { m_impl->reading = reading; }

MessageObject::~MessageObject() = default;

void MessageObject::LoadFromFile(const std::string& path, DecodeAhead* decodeAhead) {
  LoadFromOpenedFile(common::OpenRegularFile(path), path, decodeAhead);
}

void MessageObject::LoadFromOpenedFile(common::OpenedFile file, const std::string& path, DecodeAhead* decodeAhead) {
  InitGMime();
  const Reading reading = m_impl->reading;
  m_impl = std::make_unique<Impl>();
  m_impl->path = path;
  m_impl->reading = reading;
  m_impl->decodedAhead = decodeAhead;
  m_impl->Parse(m_impl->source.Open(file.fd.release(), file.info, path, decodeAhead));
}

void MessageObject::LoadFromText(std::string_view text, const std::string& path) {
  InitGMime();
  const Reading reading = m_impl->reading;
  m_impl = std::make_unique<Impl>();
  m_impl->path = path;
  m_impl->reading = reading;
  m_impl->Parse(m_impl->source.OpenText(text));
}

void MessageObject::Impl::Parse(GObjectPtr<GMimeStream> input) {
  // A message read whole whose form is plain is read without GMime's tree.
  if (reading == Reading::PlainWhenPossible && source.heldWhole() && input->bound_start == 0) {
    if (const auto text = InMemory(input.get(), 0)) {
      plain = ReadPlainStructure(*text);
    }
  }
  if (plain) {
    stream = std::move(input);
    CollectPlain();
    return;
  }
  auto parser = GObjectPtr<GMimeParser>::Adopt(g_mime_parser_new_with_stream(input.get()));
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  message = GObjectPtr<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), nullptr));
  stream = std::move(input);
  if (message) {
    RecoverLostParts(g_mime_message_get_mime_part(message.get()));
    std::vector<std::string> boundaries;
    Collect(g_mime_message_get_mime_part(message.get()), boundaries, nullptr, 0);
  }
}

void MessageObject::Impl::CollectPlain() {
  for (std::size_t index = 0; index < plain->leaves.size(); ++index) {
    const PlainLeaf& leaf = plain->leaves[index];
    plainBodies.push_back(GObjectPtr<GMimeStream>::Adopt(
        g_mime_stream_substream(stream.get(), static_cast<gint64>(leaf.bodyStart), static_cast<gint64>(leaf.bodyEnd))));
    Attachment attachment{{}, {}, leaf.boundaries, {}, 0, std::nullopt, index};
    auto name = PartFileName(leaf.dispositionValue, leaf.contentTypeValue);
    if (name || (leaf.dispositionValue && IsAttachmentDisposition(*leaf.dispositionValue))) {
      attachment.fileName = name ? *std::move(name) : std::string();
      attachments.push_back(std::move(attachment));
    } else if (leaf.contentType == "text/plain") {
      CollectUuencodedBlocks(attachment, BodyOf(attachment));
    }
  }
}

ContentEnd MessageObject::Impl::SavePlainBody(std::size_t leaf, const ByteSink& sink) const {
  const Body body = PlainBody(leaf);
  if (g_mime_stream_length(body.raw) == 0) {
    return ContentEnd::Whole;
  }
  return Judge(DecodeStream(FileBytes(body.raw).get(), body.encoding, sink, path), body.encoding, body.raw, nullptr);
}

MessageFacts MessageObject::Impl::PlainFacts() const {
  // Only the header block is given to GMime: the facts are read from it.
  const auto text = InMemory(stream.get(), 0);
  auto head = GObjectPtr<GMimeStream>::Adopt(
      g_mime_stream_mem_new_with_buffer(text->data(), std::min(text->size(), plain->headerEnd)));
  auto parser = GObjectPtr<GMimeParser>::Adopt(g_mime_parser_new_with_stream(head.get()));
  auto headers = GObjectPtr<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), nullptr));
  return ReadMessageFacts(headers.get());
}

bool MessageObject::ReadPlainly() const { return m_impl->plain.has_value(); }

std::optional<std::string_view> MessageObject::WholeText() const { return m_impl->source.WholeText(); }

std::size_t MessageObject::AttachmentCount() const { return m_impl->attachments.size(); }

bool MessageObject::NestedTooDeep() const { return m_impl->nestedTooDeep; }

const std::string& MessageObject::FileName(std::size_t index) const { return m_impl->attachments.at(index).fileName; }

namespace {

/// The part number of `target` below `node`, whose own number is `number`
/// (empty for the message's top part when it is a multipart); empty when
/// `target` is not below it.
std::string FindPartNumber(GMimeObject* node, GMimeObject* target, const std::string& number) {
  if (node == target) {
    return number.empty() ? "1" : number;
  }
  if (node == nullptr || !GMIME_IS_MULTIPART(node)) {
    return {};
  }
  GMimeMultipart* multipart = GMIME_MULTIPART(node);
  for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
    const std::string child = (number.empty() ? "" : number + ".") + std::to_string(i + 1);
    if (auto found = FindPartNumber(g_mime_multipart_get_part(multipart, i), target, child); !found.empty()) {
      return found;
    }
  }
  return {};
}

} // namespace

std::string MessageObject::PartNumber(std::size_t index) const {
  const auto& attachment = m_impl->attachments.at(index);
  if (attachment.uuencoded) {
    return {};
  }
  if (m_impl->plain) {
    return m_impl->LeafOf(index).partNumber;
  }
  if (!m_impl->message) {
    return {};
  }
  return FindPartNumber(g_mime_message_get_mime_part(m_impl->message.get()), attachment.part.get(), "");
}

std::string MessageObject::ContentType(std::size_t index) const {
  if (m_impl->plain) {
    return m_impl->LeafOf(index).contentType;
  }
  GMimeContentType* type = g_mime_object_get_content_type(m_impl->attachments.at(index).part.get());
  if (type == nullptr) {
    return {};
  }
  auto text = GCharPtr(g_mime_content_type_get_mime_type(type));
  std::string lower = text ? text.get() : "";
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return g_ascii_tolower(c); });
  return lower;
}

bool MessageObject::IsInline(std::size_t index) const {
  if (m_impl->plain) {
    return common::EqualsIgnoringAsciiCase(m_impl->LeafOf(index).disposition, "inline");
  }
  const char* disposition = g_mime_object_get_disposition(m_impl->attachments.at(index).part.get());
  return disposition != nullptr && g_ascii_strcasecmp(disposition, "inline") == 0;
}

MessageFacts MessageObject::Facts() const {
  return m_impl->plain ? m_impl->PlainFacts() : ReadMessageFacts(m_impl->message.get());
}

bool MessageObject::IsReferencedFromHtml(std::size_t index) const {
  const auto& attachment = m_impl->attachments.at(index);
  GMimeObject* object = attachment.part.get();
  if (attachment.uuencoded || (object != nullptr && (GMIME_IS_MESSAGE_PART(object) || IsAttachedMessage(object)))) {
    return false;
  }
  const auto raw = object != nullptr ? RawHeader(object, "Content-ID") : m_impl->LeafOf(index).contentIdValue;
  const std::string id = raw ? ContentIdOf(*raw) : std::string();
  return !id.empty() && m_impl->ReferencedIds().count(id) > 0;
}

ContentEnd MessageObject::SaveContent(std::size_t index, output::OutputFile& out) const {
  const auto& attachment = m_impl->attachments.at(index);
  if (GMIME_IS_PART(attachment.part.get()) && !attachment.uuencoded) {
    GMimePart* part = GMIME_PART(attachment.part.get());
    if (const auto end = m_impl->TakeDecodedAhead(part, out)) {
      return m_impl->Judge(*end, GMIME_CONTENT_ENCODING_BASE64, ContentStream(part), attachment.part.get());
    }
  }
  return ReadContent(index, [&out](std::string_view bytes) { out.Write(bytes); });
}

ContentEnd MessageObject::ReadContent(std::size_t index, const std::function<void(std::string_view)>& write) const {
  const auto& attachment = m_impl->attachments.at(index);
  GMimeObject* object = attachment.part.get();
  // A uuencoded file lies in the text of a leaf part, however it was read.
  if (attachment.uuencoded) {
    return m_impl->SaveUuencoded(attachment, write);
  }
  const ByteSink sink = [&write](std::string_view bytes) {
    write(bytes);
    return true;
  };
  if (m_impl->plain) {
    return m_impl->SavePlainBody(attachment.leaf, sink);
  }
  if (GMIME_IS_MESSAGE_PART(object)) {
    m_impl->SaveWholeMessage(attachment, write);
    return ContentEnd::Whole;
  }
  if (!GMIME_IS_PART(object)) {
    return ContentEnd::Whole;
  }
  return m_impl->SavePart(GMIME_PART(object), attachment.boundaries, sink);
}

} // namespace pw::extract::mime
