// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace pw::test {

/// While it lives, no file of this process can grow (the soft file-size
/// limit is 0 and SIGXFSZ is ignored, so a write fails with EFBIG): the
/// failure of one file, where the folder itself stays writable.
class NoRoomToWrite {
public:
  NoRoomToWrite() {
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, m_previous.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoRoomToWrite() {
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
  }
  NoRoomToWrite(const NoRoomToWrite&) = delete;
  NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = SIG_DFL;
};

} // namespace pw::test
