// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

namespace pw::cli {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// snprintf returns the length it wanted to write; clamping to 0..255 keeps truncated text to the
// buffer and gives an empty string on a negative return.
std::string Printf(const char* format, auto... values) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, values...);
  return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

// Zero elapsed seconds give a rate of 0 rather than a division by zero.
double PerSecond(double amount, double seconds) { return seconds > 0 ? amount / seconds : 0.0; }

} // namespace

std::string FormatProgressBar(const RunTally& tally, int barWidth) {
  // A total of 0 becomes 1 to avoid dividing by zero, and done is capped at the total so the bar
  // never overfills: 7 of 20 at width 30 gives 7*30/20 = 10 '#' and 20 '.'.
  const std::size_t total = std::max<std::size_t>(tally.messagesTotal, 1);
  const int filled = static_cast<int>(std::min(tally.messagesDone, total) * static_cast<std::size_t>(barWidth) / total);
  std::string bar = "\r[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(barWidth - filled), '.');
  bar += "] ";
  const double rate = PerSecond(static_cast<double>(tally.messagesDone), tally.seconds);
  bar += Printf("%zu/%zu%s messages, %.0f msg/s, %.1f MiB/s", tally.messagesDone, tally.messagesTotal,
                tally.totalKnown ? "" : "+ (still counting)", rate,
                PerSecond(static_cast<double>(tally.savedBytes) / kMiB, tally.seconds));
  // A time left is shown only when the total is final, the rate is positive and messages remain:
  // 125 seconds prints "2:05 left".
  if (tally.totalKnown && rate > 0 && tally.messagesTotal > tally.messagesDone) {
    const auto left = static_cast<long long>(static_cast<double>(tally.messagesTotal - tally.messagesDone) / rate);
    bar += Printf(", %lld:%02lld left", left / 60, left % 60);
  }
  return bar;
}

std::string FormatSummary(const RunTally& tally) {
  // Each count picks its own plural: 1 message but 0 or 2 messages.
  return Printf("%zu message%s read, %llu attachment%s saved (%.1f MiB) in %.2f s, %d error%s.\n", tally.messagesDone,
                tally.messagesDone == 1 ? "" : "s", static_cast<unsigned long long>(tally.savedFiles),
                tally.savedFiles == 1 ? "" : "s", static_cast<double>(tally.savedBytes) / kMiB, tally.seconds,
                tally.errors, tally.errors == 1 ? "" : "s");
}

} // namespace pw::cli
