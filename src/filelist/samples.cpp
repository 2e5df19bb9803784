// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/samples.h"

#include "common/error.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/settings_keys.h"
#include "common/statement_trap.h"
#include "common/utf8.h"
#include "filelist/add_folder.h"

namespace pw::filelist {

namespace {

/// Runs `step` for every byte of `text` with the key byte of its position.
template <class Step>
std::string Transform(std::string_view text, std::string_view key, const std::function<void()>& letEventsRun,
                      Step step) {
  // The key is checked before the loop, so the `% key.size()` below never divides by zero.
  if (key.empty()) {
    throw common::Error("The scramble key is empty");
  }
  std::string out;
  out.reserve(text.size());
  std::size_t p = 0;
  for (char c : text) {
    if (letEventsRun) {
      letEventsRun();
    }
    // Example: text byte 200 with key byte 100 scrambles to 300 - 255 = 45; unscrambling gives 45
    // - 100 = -55, plus 255, which is 200 again.
    const int k = static_cast<unsigned char>(key[p]);
    // The key position advances once per text byte and wraps, so a three-byte key is applied as 0,
    // 1, 2, 0, 1, and so on.
    p = (p + 1) % key.size();
    out += static_cast<char>(step(static_cast<unsigned char>(c), k));
  }
  return out;
}

} // namespace

std::string ScrambleText(std::string_view text, std::string_view key, const std::function<void()>& letEventsRun) {
  return Transform(text, key, letEventsRun, [](int c, int k) {
    const int v = c + k;
    // The wrap is by 255, not 256, so sums from 256 to 510 land on 1 to 255.
    return v > 255 ? v - 255 : v;
  });
}

std::string UnscrambleText(std::string_view text, std::string_view key, const std::function<void()>& letEventsRun) {
  return Transform(text, key, letEventsRun, [](int d, int k) {
    const int v = d - k;
    // Differences below 1 are raised by 255, mirroring the wrap by 255 in ScrambleText.
    return v < 1 ? v + 255 : v;
  });
}

std::string SnapshotSettingText(std::string_view scrambled) { return common::Latin1ToUtf8(scrambled); }

std::string ScrambledFromSettingText(std::string_view stored) {
  // A setting that fails to convert becomes the empty text, which unscrambles to an empty list.
  return common::Utf8ToLatin1(stored).value_or(std::string());
}

std::string SampleFolder(const std::string& programFolder) {
  return common::JoinPath(programFolder, "Samples") + common::Separator();
}

void RecordSampleList(common::Host& host, const std::string& programFolder) {
  const std::string folder = SampleFolder(programFolder);
  std::string list;
  if (common::IsFolderPath(folder)) {
    // Names are prefixed with the folder, which ends in a separator, so every entry is a full
    // path.
    for (const std::string& name : GetFilesInFolder(folder, "*.*")) {
      list += folder + name + "|";
    }
  }
  if (!list.empty()) {
    // Drops the "|" the loop leaves after the last path.
    list.pop_back();
  }
  const std::string scrambled = ScrambleText(list, kScrambleKey, [&] { host.LetEventsRun(); });
  host.WriteSetting(common::kKeySnapshot, SnapshotSettingText(scrambled));
}

void RecordSampleListAtFirstStart(common::Host& host, const std::string& programFolder) {
  if (host.ReadSetting(common::kKeySnapshot, "").empty()) {
    RecordSampleList(host, programFolder);
  }
}

bool IsAlreadyListed(const common::Host& host, const std::string& path) {
  // A linear pass over rows 1 to RowCount, so each sample checked costs one scan of the whole
  // list.
  const int rows = host.RowCount();
  for (int row = 1; row <= rows; ++row) {
    if (host.RowText(row) == path) {
      return true;
    }
  }
  return false;
}

void LoadSampleFiles(common::Host& host, const std::string& programFolder) {
  const std::string scrambled = ScrambledFromSettingText(host.ReadSetting(common::kKeySnapshot, ""));
  const std::string list = UnscrambleText(scrambled, kScrambleKey, [&] { host.LetEventsRun(); });
  std::size_t start = 0;
  for (;;) {
    // Example: for "A|B", the first piece is "A" with the bar at 1, then start is 2; the second
    // piece is "B", and the missing bar ends the loop.
    const auto bar = list.find('|', start);
    const std::string piece = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (common::PathExists(piece) && !IsAlreadyListed(host, piece)) {
      host.AppendRow(piece);
    }
    if (bar == std::string::npos) {
      break;
    }
    start = bar + 1;
  }
  // The question is asked even when no sample was appended.
  if (host.AskYesNo(kOpenSamplesQuestion)) {
    host.OpenFolder(SampleFolder(programFolder));
  }
}

void AddSampleFiles(common::Host& host, const std::string& programFolder) {
  common::StatementTrap trap(common::kLoadSamplesLocation);
  // An exception from LoadSampleFiles is reported here at once, so the question at its end is
  // never reached.
  trap.Run(100, [&] { LoadSampleFiles(host, programFolder); });
}

} // namespace pw::filelist
