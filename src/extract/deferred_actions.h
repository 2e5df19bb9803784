// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "common/host.h"

namespace pw::extract {

/// True on the thread that runs deferred steps while it runs them: a step
/// that extracts more (the attachments of an attached message) then does
/// its own steps at once.
inline bool& CommittingNow() {
  thread_local bool committing = false;
  return committing;
}

/// The steps of one message's extraction that must happen in input order
/// when messages are extracted side by side: publishing its files (a name
/// taken by an earlier message numbers a later one), its error reports, its
/// records and its lookups in the duplicate index. A worker decodes the
/// message into unnamed files and adds these steps here; the committer (one
/// worker at a time) runs them message after message, in the order the
/// worker added them. Used by one thread at a time.
class DeferredActions {
public:
  using Action = std::function<void()>;

  /// Unpublished files a list holds before it is handed to the committer
  /// (OnFull): each holds a descriptor until it is published, so a
  /// mailbox of many messages holds no more than this many at a time.
  static constexpr int kFilesPerBatch = 64;

  void Add(Action action) { m_actions.push_back(std::move(action)); }

  /// Adds a step that publishes a file; once the list holds
  /// kFilesPerBatch such steps, calls the OnFull handler.
  void AddFileStep(Action action) {
    Add(std::move(action));
    if (++m_files >= kFilesPerBatch && m_onFull) {
      m_files = 0;
      m_onFull();
    }
  }

  /// What to do when the list holds kFilesPerBatch files: hand the steps
  /// so far over (TakeAll) to be run while the worker goes on.
  void OnFull(std::function<void()> handler) { m_onFull = std::move(handler); }

  /// The steps so far, in a list of their own; this one is empty again.
  DeferredActions TakeAll() {
    DeferredActions taken;
    taken.m_actions = std::exchange(m_actions, {});
    m_files = 0;
    return taken;
  }

  bool empty() const { return m_actions.empty(); }

  /// Runs the steps in the order they were added. An exception (the output
  /// folder failed) passes on; the steps after it do not run.
  void RunAll() {
    struct Committing {
      Committing() { CommittingNow() = true; }
      ~Committing() { CommittingNow() = false; }
    } committing;
    for (Action& action : m_actions) {
      action();
    }
    m_actions.clear();
  }

private:
  std::vector<Action> m_actions;
  int m_files = 0;
  std::function<void()> m_onFull;
};

/// True when the steps that must happen in input order are to be kept in
/// `deferred` rather than done now.
inline bool Deferring(const DeferredActions* deferred) { return deferred != nullptr && !CommittingNow(); }

/// Does `action` now, or keeps it in `deferred` for the committer.
inline void AtCommit(DeferredActions* deferred, DeferredActions::Action action) {
  if (Deferring(deferred)) {
    deferred->Add(std::move(action));
  } else {
    action();
  }
}

/// AtCommit for the step that publishes a file.
inline void AtCommitFile(DeferredActions* deferred, DeferredActions::Action action) {
  if (Deferring(deferred)) {
    deferred->AddFileStep(std::move(action));
  } else {
    action();
  }
}

/// Counts one message read when its results are passed on: a run that stops
/// at a failed output folder counts what it passed on, not what its
/// workers had read ahead.
inline void CountMessageRead(common::SessionState& state) {
  AtCommit(state.deferred, [&state] { ++state.messagesRead; });
}

} // namespace pw::extract
