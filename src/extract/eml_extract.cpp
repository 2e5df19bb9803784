#include "extract/eml_extract.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/path_helpers.h"
#include "common/statement_trap.h"
#include "extract/mime/decode_ahead.h"
#include "extract/mime/message_object.h"
#include "extract/output/output_file.h"
#include "extract/output/output_name.h"
#include "extract/rawtext/raw_text_parser.h"

namespace pw::extract {

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [&](char a, char b) {
           return lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b));
         }) != text.end();
}

/// The report for an attachment whose message file ends inside it.
std::string CutOffReport(const std::string& path, const std::string& name, std::uint64_t bytes,
                         const std::string& saved) {
  const std::string attachment = name.empty() ? "an attachment without a name" : "the attachment " + name;
  return "The message " + path + " ends inside " + attachment + "; only its first " + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes") + " could be saved to " + saved + ".";
}

} // namespace

bool NeedsRawTextParse(std::string_view text) {
  return ContainsIgnoringCase(text, "Multipart") && ContainsIgnoringCase(text, ": inline;");
}

void ExtractAttachmentFromEML(const std::string& path, common::Host& host, common::SessionState& state) {
  common::StatementTrap trap(kExtractAttachmentLocation);
  mime::MessageObject message;
  bool numbering = false;
  int ordinal = 0;
  std::size_t count = 0;

  // Long Base64 bodies of a large message are decoded into the output
  // folder while the file is read; the saves below take them from there.
  mime::DecodeAhead decodedAhead([&host] { return host.OutputFolderText(); });
  // A file that cannot be opened as a message cannot be read as raw text
  // either: it is reported once, here.
  if (!trap.Run(108, [&] { message.LoadFromFile(path, &decodedAhead); })) {
    return;
  }
  if (message.NestedTooDeep()) {
    // The parts above the cut are still saved below; the loss is reported.
    trap.Report(108, "The message " + path + " nests its parts more than " + std::to_string(mime::kDeepestNesting) +
                         " levels deep; the parts below that level cannot be read.",
                 path);
  }
  count = message.AttachmentCount();
  if (count > 0) {                                        // 112
    if (count > 1) {                                      // 114
      ordinal = 1;                                        // 116
      numbering = true;                                   // 118
    }
    const std::string base = common::StripExtension(common::FileNameFromPath(path));
    for (std::size_t index = 0; index < count; ++index) { // 120, 130
      const int line = numbering ? 124 : 126;
      trap.Run(line, [&] {
        const auto number = numbering ? std::optional<long long>(ordinal) : std::nullopt;
        const std::string wanted =
            common::JoinPath(host.OutputFolderText(), output::BuildAttachmentFileName(base, number, message.FileName(index)));
        output::OutputFile out(wanted);
        const mime::ContentEnd end = message.SaveContent(index, out);
        const std::string saved = out.Publish();
        ++state.savedFiles;
        state.savedBytes += out.size();
        if (end == mime::ContentEnd::CutOff) {
          // What was there is kept, and the loss of the rest reported.
          trap.Report(line, CutOffReport(path, message.FileName(index), out.size(), saved), path);
        }
      });
      ++ordinal;                                          // 128
    }
    return;
  }

  // The raw-text test reads the text the message object read whole, or
  // the file again when it read it otherwise (large, or lines skipped).
  std::optional<std::string_view> text = message.WholeText();
  std::string reread;
  if (!text) {
    trap.Run(132, [&] {
      common::FileContent content = common::ReadWholeFile(path);
      reread = std::move(content.bytes);
      text = reread;
    });
  }
  if (text && NeedsRawTextParse(*text)) {                 // 134, 136
    trap.Run(138, [&] {
      rawtext::RecordRawTextResult(path, rawtext::ParseTextAttachText(path, *text, host), state);
    });
  }
}

} // namespace pw::extract
