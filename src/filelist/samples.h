// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/host.h"

namespace pw::filelist {

/// The fixed key of the recorded sample list.
inline constexpr const char* kScrambleKey = "brisvale";
/// The question asked after the samples were loaded.
inline constexpr const char* kOpenSamplesQuestion =
    "Would you like this software to open the folder where these sample files are stored (so that you "
    "can view them before working with them)?";
/// Scrambles the bytes of `text` with `key`: each byte plus the byte of the
/// key at the same position (the key repeats), less 255 when the sum is above
/// 255. Every byte 1 to 255 comes back from UnscrambleText; a zero byte comes
/// back as 255. `letEventsRun`, when given, runs once per byte. Throws
/// common::Error for an empty key.
std::string ScrambleText(std::string_view text, std::string_view key, const std::function<void()>& letEventsRun = {});

/// Undoes ScrambleText: each byte less the key's byte, plus 255 when the
/// difference is below 1. Throws common::Error for an empty key.
std::string UnscrambleText(std::string_view text, std::string_view key, const std::function<void()>& letEventsRun = {});

/// The settings text that holds the scrambled bytes: one character per byte
/// (Latin-1 code points as UTF-8), so that every code 1 to 255 survives a
/// store of text values.
std::string SnapshotSettingText(std::string_view scrambled);

/// The scrambled bytes back from a settings text; a text that cannot come
/// from SnapshotSettingText gives the empty text (nothing recorded).
std::string ScrambledFromSettingText(std::string_view stored);

/// The sample folder beside the program: `programFolder`, a separator and
/// "Samples", with a separator at the end.
std::string SampleFolder(const std::string& programFolder);

/// Records the sample list under "Snapshot": the full paths of the files in
/// the sample folder (sorted by name), joined with "|", scrambled with
/// kScrambleKey. A missing or empty folder records the empty text. Errors go
/// to the caller.
void RecordSampleList(common::Host& host, const std::string& programFolder);

/// The first-start step of the window's load: records the sample list when
/// "Snapshot" is missing or empty. Errors go to the caller.
void RecordSampleListAtFirstStart(common::Host& host, const std::string& programFolder);

/// True when a row's text equals `path` exactly (letter case counts).
bool IsAlreadyListed(const common::Host& host, const std::string& path);

/// Appends each recorded sample that still exists and is not listed yet,
/// then asks kOpenSamplesQuestion and opens the sample folder on Yes. Errors
/// go to the caller.
void LoadSampleFiles(common::Host& host, const std::string& programFolder);

/// The "Load Sample/Example Files" command: LoadSampleFiles, an error of
/// which is reported (rows added before it stay, no question is asked).
void AddSampleFiles(common::Host& host, const std::string& programFolder);

} // namespace pw::filelist
