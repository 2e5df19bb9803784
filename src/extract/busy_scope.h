// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pw::extract {

/// Sets a run's busy flag and clears it when the run ends, whichever way
/// it ends.
class BusyScope {
public:
  explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyScope() { m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  bool& m_busy;
};

} // namespace pw::extract
