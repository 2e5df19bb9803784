// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/temporary_files.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace pw::extract::output {

namespace {

/// A slot's life: Free -> Busy (its owner changes files and record) ->
/// Held -> Busy ... -> Free. The cleanup turns Free and Held into Claimed
/// for good and waits for Busy to end: an owner is Busy only with the
/// cleanup signals held off on its thread, so it always gets to the end.
enum SlotState : int { kFree, kBusy, kHeld, kClaimed };

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free state");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// States and paths apart: the states fit in one page, and a path's page is
// touched only once its slot is used (together they would put a megabyte
// of slots in the resident memory of every run).
std::atomic<int> g_states[TemporaryNames::kSlots];
char g_paths[TemporaryNames::kSlots][PATH_MAX]; ///< empty: none
std::atomic<bool> g_closing{false};

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t CleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) {
    sigaddset(&set, signal);
  }
  return set;
}

/// The process is ending (another thread runs the cleanup and then exits):
/// this thread makes no file any more.
[[noreturn]] void WaitForTheEnd() {
  for (;;) {
    ::pause();
  }
}

void CopyPath(char (&to)[PATH_MAX], const std::string& path) {
  // A longer path cannot name a file: a system call refuses it first.
  if (path.size() >= PATH_MAX) {
    to[0] = '\0';
    return;
  }
  std::memcpy(to, path.c_str(), path.size() + 1);
}

int AcquireSlot() {
  for (int i = 0; i < TemporaryNames::kSlots; ++i) {
    int expected = kFree;
    if (g_states[i].compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
      return i;
    }
  }
  return -1;
}

extern "C" void RemoveAndExit(int signal) {
  RemoveTemporaryFiles();
  ::_exit(128 + signal);
}

} // namespace

TemporaryNames::Edit::Edit(TemporaryNames& names) : m_names(names) {
  const sigset_t held = CleanupSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
  if (m_names.m_slot < 0) {
    m_names.m_slot = AcquireSlot();
    if (m_names.m_slot < 0 && g_closing.load()) {
      WaitForTheEnd();
    }
    return;
  }
  int expected = kHeld;
  if (!g_states[m_names.m_slot].compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
    WaitForTheEnd(); // claimed by the cleanup
  }
}

TemporaryNames::Edit::~Edit() {
  if (m_names.m_slot >= 0) {
    g_states[m_names.m_slot].store(kHeld, std::memory_order_release);
  }
  ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

void TemporaryNames::Edit::SetTemporary(const std::string& path) {
  if (m_names.m_slot >= 0) {
    CopyPath(g_paths[m_names.m_slot], path);
  }
}

TemporaryNames::TemporaryNames() = default;

TemporaryNames::~TemporaryNames() {
  if (m_slot < 0) {
    return;
  }
  const sigset_t held = CleanupSignals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  std::atomic<int>& state = g_states[m_slot];
  int expected = kHeld;
  if (state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
    g_paths[m_slot][0] = '\0';
    state.store(kFree, std::memory_order_release);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void TemporaryNames::swap(TemporaryNames& other) noexcept { std::swap(m_slot, other.m_slot); }

void RemoveTemporaryFiles() noexcept {
  if (g_closing.exchange(true)) {
    WaitForTheEnd(); // another thread is at it and ends the process
  }
  for (int i = 0; i < TemporaryNames::kSlots; ++i) {
    for (;;) {
      int state = g_states[i].load(std::memory_order_acquire);
      if (state == kClaimed) {
        break;
      }
      if (state == kBusy) {
        continue; // its owner finishes the change it began
      }
      if (g_states[i].compare_exchange_weak(state, kClaimed, std::memory_order_acquire)) {
        // A slot never used was never Held: its path page stays untouched.
        if (state == kHeld && g_paths[i][0] != '\0') {
          ::unlink(g_paths[i]);
        }
        break;
      }
    }
  }
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveAndExit;
  action.sa_mask = CleanupSignals(); // one cleanup, whichever signal comes next
  for (const int signal : kCleanupSignals) {
    // A signal ignored from the start stays ignored (nohup, a background
    // job of a script): the program was asked not to end by it.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
}

} // namespace pw::extract::output
