// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/outlook/outlook_message.h"

#include <algorithm>
#include <cctype>
#include <chrono>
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
  return root;
}

/// Whether a root storage holds what every message has: a property stream,
/// property streams of its own or attachment storages.
bool LooksLikeMessage(const StorageReader& root) {
  return std::any_of(root.names().begin(), root.names().end(), [](const std::string& name) {
    return name == kPropertiesStream || StartsWith(name, kPropertyStreamPrefix) || StartsWith(name, kAttachmentPrefix);
  });
}

/// An attachment storage: its number and its index among the root's entries.
struct AttachmentStorage {
  std::uint32_t number;
  std::size_t index;
};

/// The attachment storages of `root`, in number order.
std::vector<AttachmentStorage> AttachmentStorages(const StorageReader& root) {
  std::vector<AttachmentStorage> found;
  for (std::size_t i = 0; i < root.names().size(); ++i) {
    if (const auto number = AttachmentNumber(root.names()[i])) {
      if (IsStorage(root.OpenAt(i).get())) {
        found.push_back({*number, i});
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return found;
}

/// The code page of the 8-bit strings of a message storage whose property
/// stream `properties` has a header of `headerSize` bytes; `fallback` when
/// it says nothing about it. The body's code page comes last: messages
/// written with a UTF-8 or another body still keep their strings in the
/// locale's.
std::uint32_t CodePage(std::string_view properties, std::size_t headerSize, std::uint32_t fallback) {
  if (const auto codePage = FindLongProperty(properties, headerSize, kMessageCodePage)) {
    return *codePage;
  }
  if (const auto locale = FindLongProperty(properties, headerSize, kMessageLocale)) {
    return CodePageOfLocale(*locale);
  }
  return FindLongProperty(properties, headerSize, kInternetCodePage).value_or(fallback);
}

/// String property `id` of `storage`, or empty when it has none or its
/// stream cannot be read: the facts read with this only describe what is
/// saved, and a damaged one must not cost the message its attachments.
std::string OptionalText(const StorageReader& storage, std::uint16_t id, std::uint32_t codePage) {
  try {
    return storage.ReadString(id, codePage).value_or("");
  } catch (const common::Error&) {
    return {};
  }
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

/// An id as a Message-ID or Content-ID header gives it, "<id>", with
/// spaces and the angle brackets taken off.
std::string BareId(std::string_view stored) {
  std::string_view id = TrimSpace(stored);
  if (!id.empty() && id.front() == '<') {
    id.remove_prefix(1);
  }
  if (!id.empty() && id.back() == '>') {
    id.remove_suffix(1);
  }
  return std::string(TrimSpace(id));
}

/// The time the message was sent, else the time it arrived.
std::optional<common::MessageDate> SentDate(std::string_view properties) {
  for (const std::uint16_t id : {kClientSubmitTime, kMessageDeliveryTime}) {
    if (const auto fileTime = FindFixedProperty(properties, kTopLevelHeaderSize, id, kTypeSystemTime)) {
      if (const auto utc = FileTimeToSeconds(*fileTime)) {
        return common::MessageDate{*utc, std::chrono::minutes(0)};
      }
    }
  }
  return std::nullopt;
}

std::string SenderName(const StorageReader& root, std::uint32_t codePage) {
  std::string name(TrimSpace(OptionalText(root, kSenderName, codePage)));
  return name.empty() ? std::string(TrimSpace(OptionalText(root, kSentRepresentingName, codePage))) : name;
}

/// The sender's SMTP address, the sender's before the represented one's.
/// An Exchange sender's e-mail address is an X.500 name ("/O=.../CN=..."),
/// which is why the address type is looked at.
std::string SenderAddress(const StorageReader& root, std::uint32_t codePage) {
  const auto text = [&](std::uint16_t id) { return std::string(TrimSpace(OptionalText(root, id, codePage))); };
  const auto smtp = [&](std::uint16_t typeId, std::uint16_t addressId) {
    return EqualsIgnoringAsciiCase(text(typeId), "SMTP") ? text(addressId) : std::string();
  };
  std::string address = text(kSenderSmtpAddress);
  if (address.empty()) {
    address = smtp(kSenderAddressType, kSenderEmailAddress);
  }
  if (address.empty()) {
    address = text(kSentRepresentingSmtpAddress);
  }
  if (address.empty()) {
    address = smtp(kSentRepresentingAddressType, kSentRepresentingEmailAddress);
  }
  return address;
}

/// The storage PR_ATTACH_DATA_OBJ of an attachment, or an empty owner.
GObjectOwner<GsfInput> DataObject(const StorageReader& attachment) {
  auto object = attachment.Open(PropertyStreamName(kAttachDataBinary, kTypeObject));
  return object && IsStorage(object.get()) ? std::move(object) : GObjectOwner<GsfInput>();
}

/// The stream PR_ATTACH_DATA_BIN of an attachment, or an empty owner.
GObjectOwner<GsfInput> DataStream(const StorageReader& attachment) {
  auto data = attachment.Open(PropertyStreamName(kAttachDataBinary, kTypeBinary));
  return data && !IsStorage(data.get()) ? std::move(data) : GObjectOwner<GsfInput>();
}

OutlookAttachment ReadAttachment(const StorageReader& storage, std::uint32_t number, std::uint32_t codePage,
                                 const std::string& path) {
  const auto text = [&](std::uint16_t id) { return storage.ReadString(id, codePage).value_or(""); };
  OutlookAttachment attachment;
  attachment.number = number;
  attachment.longFileName = text(kAttachLongFileName);
  attachment.fileName = text(kAttachFileName);
  attachment.displayName = text(kDisplayName);
  attachment.mimeTag = text(kAttachMimeTag);
  attachment.contentId = BareId(OptionalText(storage, kAttachContentId, codePage));
  const std::string properties = storage.ReadPropertyStream();
  attachment.method = FindLongProperty(properties, kAttachmentHeaderSize, kAttachMethod);
  attachment.hidden = FindBooleanProperty(properties, kAttachmentHeaderSize, kAttachmentHidden).value_or(false);
  if (const auto object = DataObject(storage)) {
    const StorageReader inner(AsStorage(object.get()), path);
    const bool message = attachment.method ? *attachment.method == kAttachEmbeddedMessage
                                           : static_cast<bool>(inner.Open(kPropertiesStream));
    attachment.kind = message ? AttachmentKind::EmbeddedMessage : AttachmentKind::EmbeddedObject;
    if (message) {
      attachment.embeddedSubject =
          inner.ReadString(kSubject, CodePage(inner.ReadPropertyStream(), kEmbeddedHeaderSize, codePage)).value_or("");
    }
  } else if (const auto data = DataStream(storage)) {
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
  /// The root's entries, listed once for every later look-up.
  std::optional<StorageReader> rootEntries;
  std::string subject;
  std::string messageId;
  std::optional<common::MessageDate> sent;
  std::string senderName;
  std::string senderAddress;
  std::vector<OutlookAttachment> attachments;
  /// The index among the root's entries of each attachment's storage.
  std::vector<std::size_t> storageIndexes;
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
  const StorageReader& root = impl->rootEntries.emplace(impl->root.get(), impl->path);
  if (!LooksLikeMessage(root)) {
    throw NotAMessage(path, "an OLE2 compound file without message properties");
  }
  const std::string properties = root.ReadPropertyStream();
  const std::uint32_t codePage = CodePage(properties, kTopLevelHeaderSize, kDefaultCodePage);
  impl->subject = root.ReadString(kSubject, codePage).value_or("");
  impl->messageId = BareId(OptionalText(root, kInternetMessageId, codePage));
  impl->sent = SentDate(properties);
  impl->senderName = SenderName(root, codePage);
  impl->senderAddress = SenderAddress(root, codePage);
  for (const auto& storage : AttachmentStorages(root)) {
    const auto child = root.OpenAt(storage.index);
    impl->attachments.push_back(
        ReadAttachment(StorageReader(AsStorage(child.get()), impl->path), storage.number, codePage, path));
    impl->storageIndexes.push_back(storage.index);
  }
  return OutlookMessage(std::move(impl));
}

const std::string& OutlookMessage::path() const { return m_impl->path; }
const std::string& OutlookMessage::subject() const { return m_impl->subject; }
const std::string& OutlookMessage::messageId() const { return m_impl->messageId; }
std::optional<common::MessageDate> OutlookMessage::sent() const { return m_impl->sent; }
const std::string& OutlookMessage::senderName() const { return m_impl->senderName; }
const std::string& OutlookMessage::senderAddress() const { return m_impl->senderAddress; }
const std::vector<OutlookAttachment>& OutlookMessage::attachments() const { return m_impl->attachments; }

void OutlookMessage::SaveAttachment(std::size_t index, const ByteSink& write) const {
  const std::string& path = m_impl->path;
  if (index >= m_impl->attachments.size()) {
    throw common::Error(path + ": no attachment number " + std::to_string(index + 1), path);
  }
  const OutlookAttachment& attachment = m_impl->attachments[index];
  const StorageReader& root = *m_impl->rootEntries;
  const auto storage = root.OpenAt(m_impl->storageIndexes[index]);
  if (!IsStorage(storage.get())) {
    throw common::Error(path + ": the storage of attachment " + std::to_string(index + 1) + " is gone", path);
  }
  const StorageReader attachmentStorage(AsStorage(storage.get()), path);
  const auto unreadable = [&] {
    return common::Error(path + ": the data of attachment " + std::to_string(index + 1) + " cannot be read", path);
  };
  switch (attachment.kind) {
  case AttachmentKind::File: {
    const auto data = DataStream(attachmentStorage);
    if (!data || gsf_input_seek(data.get(), 0, G_SEEK_SET)) {
      throw unreadable();
    }
    StreamRest(data.get(), write, path);
    return;
  }
  case AttachmentKind::EmbeddedMessage:
  case AttachmentKind::EmbeddedObject: {
    const auto object = DataObject(attachmentStorage);
    if (!object) {
      throw unreadable();
    }
    StandaloneFixes fixes;
    GObjectOwner<GsfInput> named;
    if (attachment.kind == AttachmentKind::EmbeddedMessage) {
      fixes.widenPropertyHeader = true;
      named = root.Open(kNamedPropertiesStorage);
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
