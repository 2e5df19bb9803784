#include "extract/outlook/outlook_message.h"

#include <algorithm>
#include <utility>

#include "common/error.h"
#include "extract/outlook/code_pages.h"
#include "extract/outlook/compound_storage.h"
#include "extract/outlook/gobject_owner.h"
#include "extract/outlook/mapi_properties.h"
#include "extract/outlook/storage_file.h"

namespace pw::extract::outlook {

namespace {

constexpr unsigned char kOle2Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

common::Error NotAMessage(const std::string& path, const std::string& reason) {
  return common::Error(path + ": not an Outlook message: " + reason, path);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

/// Whether a root storage holds what every message has: a property stream,
/// property streams of its own or attachment storages.
bool LooksLikeMessage(GsfInfile* root) {
  const int count = gsf_infile_num_children(root);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(root, i);
    if (name != nullptr && (std::string_view(name) == kPropertiesStream || StartsWith(name, kPropertyStreamPrefix) ||
                            StartsWith(name, kAttachmentPrefix))) {
      return true;
    }
  }
  return false;
}

GObjectOwner<GsfInfile> OpenCompoundFile(GsfInput* input, const std::string& path) {
  if (gsf_input_size(input) < static_cast<gsf_off_t>(sizeof kOle2Signature)) {
    throw NotAMessage(path, "the file is too short for an OLE2 compound file");
  }
  const guint8* start = gsf_input_read(input, sizeof kOle2Signature, nullptr);
  if (start == nullptr || !std::equal(std::begin(kOle2Signature), std::end(kOle2Signature), start)) {
    throw NotAMessage(path, "no OLE2 compound file (its first bytes are not D0 CF 11 E0 A1 B1 1A E1)");
  }
  if (gsf_input_seek(input, 0, G_SEEK_SET)) {
    throw common::Error(path + ": cannot read the file", path);
  }
  GError* error = nullptr;
  GObjectOwner<GsfInfile> root(gsf_infile_msole_new(input, &error));
  GErrorOwner owned(error);
  if (!root) {
    throw NotAMessage(path, "a damaged OLE2 compound file (" + ErrorText(owned, "unreadable") + ")");
  }
  if (!LooksLikeMessage(root.get())) {
    throw NotAMessage(path, "an OLE2 compound file without message properties");
  }
  return root;
}

/// The attachment storages of `root` as (number, name), in number order.
std::vector<std::pair<std::uint32_t, std::string>> AttachmentStorages(GsfInfile* root, const std::string& path) {
  std::vector<std::pair<std::uint32_t, std::string>> found;
  const int count = gsf_infile_num_children(root);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(root, i);
    const auto number = name != nullptr ? AttachmentNumber(name) : std::nullopt;
    if (!number) {
      continue;
    }
    GObjectOwner<GsfInput> child(gsf_infile_child_by_index(root, i));
    if (!child) {
      throw common::Error(path + ": the attachment storage " + name + " cannot be opened", path);
    }
    if (IsStorage(child.get())) {
      found.emplace_back(*number, name);
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

/// The code page of the 8-bit strings of a message storage whose property
/// stream has a header of `headerSize` bytes; `fallback` when it says
/// nothing about it. The body's code page comes last: messages written with
/// a UTF-8 or another body still keep their strings in the locale's.
std::uint32_t CodePage(GsfInfile* message, std::size_t headerSize, std::uint32_t fallback, const std::string& path) {
  if (const auto codePage = ReadLongProperty(message, headerSize, kMessageCodePage, path)) {
    return *codePage;
  }
  if (const auto locale = ReadLongProperty(message, headerSize, kMessageLocale, path)) {
    return CodePageOfLocale(*locale);
  }
  return ReadLongProperty(message, headerSize, kInternetCodePage, path).value_or(fallback);
}

/// The storage PR_ATTACH_DATA_OBJ of an attachment, or an empty owner.
GObjectOwner<GsfInput> DataObject(GsfInfile* attachment, const std::string& path) {
  auto object = OpenChild(attachment, PropertyStreamName(kAttachDataBinary, kTypeObject), path);
  return object && IsStorage(object.get()) ? std::move(object) : GObjectOwner<GsfInput>();
}

/// The stream PR_ATTACH_DATA_BIN of an attachment, or an empty owner.
GObjectOwner<GsfInput> DataStream(GsfInfile* attachment, const std::string& path) {
  auto data = OpenChild(attachment, PropertyStreamName(kAttachDataBinary, kTypeBinary), path);
  return data && !IsStorage(data.get()) ? std::move(data) : GObjectOwner<GsfInput>();
}

OutlookAttachment ReadAttachment(GsfInfile* storage, std::uint32_t number, std::uint32_t codePage,
                                 const std::string& path) {
  const auto text = [&](std::uint16_t id) { return ReadStringProperty(storage, id, codePage, path).value_or(""); };
  OutlookAttachment attachment;
  attachment.number = number;
  attachment.longFileName = text(kAttachLongFileName);
  attachment.fileName = text(kAttachFileName);
  attachment.displayName = text(kDisplayName);
  attachment.mimeTag = text(kAttachMimeTag);
  attachment.method = ReadLongProperty(storage, kAttachmentHeaderSize, kAttachMethod, path);
  if (const auto object = DataObject(storage, path)) {
    GsfInfile* inner = AsStorage(object.get());
    const bool message = attachment.method ? *attachment.method == kAttachEmbeddedMessage
                                           : static_cast<bool>(OpenChild(inner, kPropertiesStream, path));
    attachment.kind = message ? AttachmentKind::EmbeddedMessage : AttachmentKind::EmbeddedObject;
    if (message) {
      const std::uint32_t innerCodePage = CodePage(inner, kEmbeddedHeaderSize, codePage, path);
      attachment.embeddedSubject = ReadStringProperty(inner, kSubject, innerCodePage, path).value_or("");
    }
  } else if (const auto data = DataStream(storage, path)) {
    attachment.kind = AttachmentKind::File;
    attachment.size = StreamSize(data.get());
  }
  return attachment;
}

} // namespace

const std::string& OutlookAttachment::BestName() const {
  if (!longFileName.empty()) {
    return longFileName;
  }
  return fileName.empty() ? displayName : fileName;
}

struct OutlookMessage::Impl {
  std::string path;
  GObjectOwner<GsfInput> input;
  GObjectOwner<GsfInfile> root;
  std::string subject;
  std::vector<OutlookAttachment> attachments;
  /// The storage name of each attachment, in the same order.
  std::vector<std::string> storageNames;
};

OutlookMessage::OutlookMessage(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
OutlookMessage::OutlookMessage(OutlookMessage&&) noexcept = default;
OutlookMessage& OutlookMessage::operator=(OutlookMessage&&) noexcept = default;
OutlookMessage::~OutlookMessage() = default;

OutlookMessage OutlookMessage::Open(const std::string& path) {
  InitGsf();
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  GError* error = nullptr;
  impl->input.reset(gsf_input_stdio_new(path.c_str(), &error));
  GErrorOwner owned(error);
  if (!impl->input) {
    throw common::Error(path + ": cannot open the file: " + ErrorText(owned, "unknown error"), path);
  }
  impl->root = OpenCompoundFile(impl->input.get(), path);
  const std::uint32_t codePage = CodePage(impl->root.get(), kTopLevelHeaderSize, kDefaultCodePage, path);
  impl->subject = ReadStringProperty(impl->root.get(), kSubject, codePage, path).value_or("");
  for (auto& [number, name] : AttachmentStorages(impl->root.get(), path)) {
    const auto storage = OpenChild(impl->root.get(), name, path);
    impl->attachments.push_back(ReadAttachment(AsStorage(storage.get()), number, codePage, path));
    impl->storageNames.push_back(std::move(name));
  }
  return OutlookMessage(std::move(impl));
}

const std::string& OutlookMessage::path() const { return m_impl->path; }
const std::string& OutlookMessage::subject() const { return m_impl->subject; }
const std::vector<OutlookAttachment>& OutlookMessage::attachments() const { return m_impl->attachments; }

void OutlookMessage::SaveAttachment(std::size_t index, const ByteSink& write) const {
  const std::string& path = m_impl->path;
  if (index >= m_impl->attachments.size()) {
    throw common::Error(path + ": no attachment number " + std::to_string(index + 1), path);
  }
  const OutlookAttachment& attachment = m_impl->attachments[index];
  const auto storage = OpenChild(m_impl->root.get(), m_impl->storageNames[index], path);
  GsfInfile* attachmentStorage = AsStorage(storage.get());
  if (attachmentStorage == nullptr) {
    throw common::Error(path + ": the attachment storage " + m_impl->storageNames[index] + " is gone", path);
  }
  switch (attachment.kind) {
  case AttachmentKind::File: {
    const auto data = DataStream(attachmentStorage, path);
    if (!data || gsf_input_seek(data.get(), 0, G_SEEK_SET)) {
      throw common::Error(path + ": the data of attachment " + std::to_string(index + 1) + " cannot be read", path);
    }
    StreamRest(data.get(), write, path);
    return;
  }
  case AttachmentKind::EmbeddedMessage:
  case AttachmentKind::EmbeddedObject: {
    const auto object = DataObject(attachmentStorage, path);
    if (!object) {
      throw common::Error(path + ": the data of attachment " + std::to_string(index + 1) + " cannot be read", path);
    }
    StandaloneFixes fixes;
    GObjectOwner<GsfInput> named;
    if (attachment.kind == AttachmentKind::EmbeddedMessage) {
      fixes.widenPropertyHeader = true;
      named = OpenChild(m_impl->root.get(), kNamedPropertiesStorage, path);
      fixes.namedProperties = AsStorage(named.get());
    }
    // Each directory entry takes 128 bytes of the file: a saved tree larger
    // than the whole file shares entries, and cannot be right.
    const std::uint64_t fileSize = StreamSize(m_impl->input.get());
    WriteStorageAsFile(AsStorage(object.get()), fixes, 2 * fileSize + 1024 * 1024, fileSize / 128 + 16, write, path);
    return;
  }
  case AttachmentKind::NoData:
    break;
  }
  throw common::Error(path + ": attachment " + std::to_string(index + 1) +
                          " has no data in the message (attached by reference or empty)",
                      path);
}

} // namespace pw::extract::outlook
