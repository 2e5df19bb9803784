// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/eml_extract.h"

#include <algorithm>
#include <memory>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "extract/attachment_list.h"
#include "extract/attachment_saving.h"
#include "extract/deferred_actions.h"
#include "extract/duplicate_index.h"
#include "extract/manifest.h"
#include "extract/saving_rules.h"
#include "extract/mime/decode_ahead.h"
#include "extract/mime/message_object.h"
#include "extract/rawtext/raw_text_parser.h"
#include "extract/rawtext/text_search.h"

namespace pw::extract {

namespace {

/// Gives the files the raw-text scan recovered their records, and the
/// duplicate index their digests. The scan names them itself: the options
/// that choose and name attachments do not reach it.
void RecordRecoveredFiles(const std::string& path, std::uint64_t number, const mime::MessageFacts& facts,
                          const std::vector<rawtext::RecoveredFile>& files, common::SessionState& state) {
  for (const rawtext::RecoveredFile& file : files) {
    if (state.duplicates != nullptr) {
      state.duplicates->Add(file.size, file.sha256, file.saved);
    }
    if (state.records == nullptr) {
      continue;
    }
    ManifestRecord record;
    record.message = path;
    record.number = number;
    record.facts = facts;
    record.name = file.name;
    record.saved = file.saved;
    record.size = file.size;
    record.sha256 = file.sha256;
    record.isInline = true;
    record.note = "recovered from the message's raw text";
    state.records->Add(record);
  }
  if (state.records != nullptr && !files.empty()) {
    state.records->EndMessage();
  }
}

} // namespace

bool NeedsRawTextParse(std::string_view text) {
  return rawtext::FindNoCase(text, "multipart", 0) != rawtext::kNotFound &&
         rawtext::FindNoCase(text, ": inline;", 0) != rawtext::kNotFound;
}

void ExtractAttachmentFromEML(const std::string& path, common::Host& host, common::SessionState& state,
                              std::optional<common::OpenedFile> opened) {
  const std::string fileName = common::FileNameFromPath(path);
  ExtractMessage({path, common::StripExtension(fileName), fileName,
                  [&path, &opened](mime::MessageObject& message, mime::DecodeAhead* decodedAhead) {
                    if (opened) {
                      message.LoadFromOpenedFile(*std::exchange(opened, std::nullopt), path, decodedAhead);
                    } else {
                      message.LoadFromFile(path, decodedAhead);
                    }
                  },
                  true},
                 host, state);
}

void ExtractMessage(const MessageToExtract& input, common::Host& host, common::SessionState& state) {
  common::StatementTrap trap(common::kExtractAttachmentLocation);
  const std::string& path = input.path;
  mime::MessageObject message;
  CountMessageRead(state);

  // Long Base64 bodies of a large message are decoded into the output
  // folder while the file is read; the saves below take them from there.
  const bool hashes = state.rules != nullptr && state.rules->options().NeedsHashes();
  mime::DecodeAhead decodedAhead([&host] { return host.OutputFolderText(); }, hashes);
  // A file that cannot be opened as a message cannot be read as raw text
  // either: it is reported once, here.
  if (!trap.Run(108, [&] { input.load(message, &decodedAhead); })) {
    return;
  }
  if (message.NestedTooDeep()) {
    // The parts above the cut are still saved below; the loss is reported.
    trap.Report(108,
                "The message " + path + " nests its parts more than " + std::to_string(mime::kDeepestNesting) +
                    " levels deep; the parts below that level cannot be read.",
                path);
  }
  if (message.AttachmentCount() > 0) {
    AttachmentList list;
    trap.Run(110, [&] {
      const bool skipInline = state.rules != nullptr && state.rules->options().skipInline;
      list = ListMessageAttachments(message, path, trap, 110, input.storedAttachments, skipInline);
    });
    list.number = input.number;
    // Reading the headers costs a little per message: only when asked for.
    if (state.records != nullptr || (state.rules != nullptr && state.rules->NeedsFacts())) {
      list.facts = message.Facts();
    }
    SaveAttachments(list, path, input.baseName, host, state, trap);
    return;
  }

  // The raw-text test reads the text the message object read whole, or
  // the file again when it read it otherwise (large, or lines skipped); a
  // large message of a container is not read whole a second time.
  std::optional<std::string_view> text = message.WholeText();
  std::string reread;
  if (!text && input.ownFile) {
    trap.Run(132, [&] {
      common::FileContent content = common::ReadWholeFile(path);
      reread = std::move(content.bytes);
      text = reread;
    });
  }
  // The raw-text parser writes as it finds; a dry run does not write.
  const bool listOnly = state.rules != nullptr && state.rules->options().listOnly;
  if (text && !listOnly && NeedsRawTextParse(*text)) {
    trap.Run(138, [&] {
      auto result = std::make_shared<rawtext::RawTextResult>();
      rawtext::ScanTextAttachText(path, *text, host, input.shownName, input.baseName, result, state.deferred);
      const bool recorded = state.records != nullptr || state.duplicates != nullptr;
      // What the scan gave is known once its files have their names.
      AtCommit(state.deferred, [&state, trap, path, number = input.number,
                                facts = recorded ? message.Facts() : mime::MessageFacts(), result, recorded] {
        trap.Run(138, [&] {
          rawtext::RecordRawTextResult(path, *result, state);
          if (recorded) {
            RecordRecoveredFiles(path, number, facts, result->files, state);
          }
        });
      });
    });
  }
}

} // namespace pw::extract
