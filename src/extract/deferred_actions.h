#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace pw::extract {

/// The steps of one message's extraction that must happen in input order
/// when messages are extracted side by side: publishing its files (a name
/// taken by an earlier message numbers a later one), its error reports, its
/// records and its lookups in the duplicate index. A worker decodes the
/// message into unnamed files and adds these steps here; the run's one
/// committer runs them message after message, in the order the worker added
/// them. Not shared between threads while being filled.
class DeferredActions {
public:
  using Action = std::function<void()>;

  /// True while RunAll runs: a step that extracts more (the attachments of
  /// an attached message) then does its own steps at once.
  bool Running() const { return m_running; }

  void Add(Action action) { m_actions.push_back(std::move(action)); }

  /// Runs the steps in the order they were added. An exception (the output
  /// folder failed) passes on; the steps after it do not run.
  void RunAll() {
    m_running = true;
    for (Action& action : m_actions) {
      action();
    }
    m_actions.clear();
    m_running = false;
  }

private:
  std::vector<Action> m_actions;
  bool m_running = false;
};

/// True when the steps that must happen in input order are to be kept in
/// `deferred` rather than done now.
inline bool Deferring(const DeferredActions* deferred) { return deferred != nullptr && !deferred->Running(); }

/// Does `action` now, or keeps it in `deferred` for the committer.
inline void AtCommit(DeferredActions* deferred, DeferredActions::Action action) {
  if (Deferring(deferred)) {
    deferred->Add(std::move(action));
  } else {
    action();
  }
}

} // namespace pw::extract
