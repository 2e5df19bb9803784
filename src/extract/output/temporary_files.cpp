// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/temporary_files.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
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

/// A page of slots. States and paths apart: the states fit in one page of
/// memory, and a path's page is touched only once its slot is used
/// (together they would put a megabyte of slots in the resident memory of
/// every run).
struct SlotPage {
  std::atomic<int> states[TemporaryNames::kSlotsPerPage];
  char paths[TemporaryNames::kSlotsPerPage][PATH_MAX]; ///< empty: none
};

/// The first page is there from the start; the others are made when every
/// slot is taken (a parallel run on a file system without unnamed files
/// holds a batch of files per message) and kept until the process ends.
/// A page is made by an owner, never by the cleanup, which only reads.
constexpr int kPages = 256;
SlotPage g_firstPage;
std::atomic<SlotPage*> g_pages[kPages] = {&g_firstPage};
std::mutex g_making; ///< one page made at a time
std::atomic<bool> g_closing{false};

std::atomic<int>& StateOf(int slot) {
  return g_pages[slot / TemporaryNames::kSlotsPerPage].load()->states[slot % TemporaryNames::kSlotsPerPage];
}

char (&PathOf(int slot))[PATH_MAX] {
  return g_pages[slot / TemporaryNames::kSlotsPerPage].load()->paths[slot % TemporaryNames::kSlotsPerPage];
}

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

/// A free slot on `page`, taken (Busy); -1 when there is none.
int TakeSlotOn(int page, SlotPage& slots) {
  for (int i = 0; i < TemporaryNames::kSlotsPerPage; ++i) {
    int expected = kFree;
    if (slots.states[i].compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
      slots.paths[i][0] = '\0'; // a page made later starts with no paths set
      return page * TemporaryNames::kSlotsPerPage + i;
    }
  }
  return -1;
}

/// A free slot, taken (Busy), on a new page when the others are full; -1
/// when the table is at its end or the cleanup has begun.
int AcquireSlot() {
  for (int page = 0; page < kPages; ++page) {
    SlotPage* slots = g_pages[page].load();
    if (slots == nullptr) {
      const std::lock_guard lock(g_making);
      slots = g_pages[page].load();
      if (slots == nullptr) {
        auto made = std::make_unique_for_overwrite<SlotPage>();
        for (std::atomic<int>& state : made->states) {
          state.store(kFree, std::memory_order_relaxed);
        }
        // Never freed: a signal handler may read it until the process ends.
        slots = made.release();
        g_pages[page].store(slots); // seq_cst: with g_closing, see below
      }
    }
    // A cleanup that began before it could see the new page: it claimed
    // none of its slots, so none may be used.
    if (g_closing.load()) {
      return -1;
    }
    if (const int slot = TakeSlotOn(page, *slots); slot >= 0) {
      return slot;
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
  if (!StateOf(m_names.m_slot).compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
    WaitForTheEnd(); // claimed by the cleanup
  }
}

TemporaryNames::Edit::~Edit() {
  if (m_names.m_slot >= 0) {
    StateOf(m_names.m_slot).store(kHeld, std::memory_order_release);
  }
  ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

void TemporaryNames::Edit::SetTemporary(const std::string& path) {
  if (m_names.m_slot >= 0) {
    CopyPath(PathOf(m_names.m_slot), path);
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
  std::atomic<int>& state = StateOf(m_slot);
  int expected = kHeld;
  if (state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
    PathOf(m_slot)[0] = '\0';
    state.store(kFree, std::memory_order_release);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void TemporaryNames::swap(TemporaryNames& other) noexcept { std::swap(m_slot, other.m_slot); }

namespace {

/// Claims every slot of `slots` for good, removing the file of each held
/// one; waits for a slot being changed.
void ClaimPage(SlotPage& slots) {
  for (int i = 0; i < TemporaryNames::kSlotsPerPage; ++i) {
    for (;;) {
      int state = slots.states[i].load(std::memory_order_acquire);
      if (state == kClaimed) {
        break;
      }
      if (state == kBusy) {
        continue; // its owner finishes the change it began
      }
      if (slots.states[i].compare_exchange_weak(state, kClaimed, std::memory_order_acquire)) {
        // A slot never used was never Held: its path page stays untouched.
        if (state == kHeld && slots.paths[i][0] != '\0') {
          ::unlink(slots.paths[i]);
        }
        break;
      }
    }
  }
}

} // namespace

void RemoveTemporaryFiles() noexcept {
  if (g_closing.exchange(true)) {
    WaitForTheEnd(); // another thread is at it and ends the process
  }
  // g_closing is set (seq_cst) before the pages are read: a page made
  // after this read sees it, and its slots are never used.
  for (const std::atomic<SlotPage*>& page : g_pages) {
    SlotPage* slots = page.load();
    if (slots == nullptr) {
      break;
    }
    ClaimPage(*slots);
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
