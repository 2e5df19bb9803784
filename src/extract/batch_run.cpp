// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/batch_run.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/error_report.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/silent_host.h"
#include "common/statement_trap.h"
#include "extract/busy_scope.h"
#include "extract/deferred_actions.h"
#include "extract/extraction_run.h"
#include "extract/mail_file.h"
#include "extract/output/output_file.h"

namespace pw::extract {

namespace {

/// The statements of the run, numbered as RunExtraction's.
constexpr int kCheckRows = 100;
constexpr int kNoRows = 102;
constexpr int kCheckFolder = 104;
constexpr int kNoFolder = 106;
constexpr int kClearList = 108;
constexpr int kExtractOne = 124;

/// A worker's window on the front end: the output folder as it was when
/// the run began; a message for the user is passed on with the rest of
/// the message's results; progress and cursor calls belong to the run, and
/// the list and the pickers are not for a run.
class WorkerHost final : public common::SilentHost {
public:
  WorkerHost(common::Host& host, std::string outputFolder) : SilentHost(std::move(outputFolder)), m_host(host) {}

  /// Where the messages of the message being extracted go.
  void SetActions(DeferredActions* actions) { m_actions = actions; }

  void ShowMessage(const std::string& text) override {
    m_actions->Add([&host = m_host, text] { host.ShowMessage(text); });
  }

private:
  common::Host& m_host;
  DeferredActions* m_actions = nullptr;
};

/// One message between its worker and whoever passes its results on: the
/// steps that pass them on, handed over in batches as the worker goes (a
/// mailbox of many messages is one message here), and its counts.
struct MessageOutcome {
  std::string path;
  std::optional<FileStamp> stamp;    ///< taken when the message is taken, before it is read
  common::SessionState state;        ///< this message's counts; the shared parts point at the run's
  DeferredActions filling;           ///< the worker's steps not yet handed over
  std::deque<DeferredActions> ready; ///< handed over, not yet run (under the pipeline's lock)
  bool finished = false;             ///< the worker is done with it (under the pipeline's lock)
  bool heard = false;                ///< the observer heard of it (by the committing worker)
};

/// Adds a step that makes `report` when it is passed on.
void AddReport(DeferredActions& actions, const common::FailureReport& report) {
  actions.Add([report] { common::ErrorReport(report.location, report.line, report.description, report.path); });
}

/// Adds what one message counted to the run's state.
void AddCounts(const common::SessionState& message, common::SessionState& run) {
  run.messagesRead += message.messagesRead;
  run.savedFiles += message.savedFiles;
  run.savedBytes += message.savedBytes;
  run.unrecognizedFilesList += message.unrecognizedFilesList;
}

/// Each unpublished file holds a descriptor until its message is
/// committed: the soft limit goes up to the hard one.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

/// Where a stopped run was: the message it stopped at and its number.
struct StopPoint {
  std::string path;
  std::uint64_t number = 0;
};

/// The messages between the feed and their commit, and the workers. There
/// is no committing thread: a worker that finds the oldest message not yet
/// committed has results ready (its own, finished or a batch of a mailbox,
/// or one that waited for it) passes them on, and goes on with the next
/// oldest while that one has results ready too. One worker at a time
/// commits (it holds m_committing), so the steps run in input order, and no
/// thread is woken per message: on two cores, a committing thread of its
/// own took a core from the workers at every message.
class Pipeline {
public:
  /// Batches of one message handed over and not yet run before its worker
  /// waits.
  static constexpr std::size_t kReadyBatches = 2;

  Pipeline(common::Host& host, common::SessionState& state, filelist::PathFeed& feed, const common::StatementTrap& trap,
           unsigned jobs, const MessageObserver& observer)
      : m_state(state), m_feed(feed), m_trap(trap), m_observer(observer),
        m_window(2 * static_cast<std::uint64_t>(jobs)) {
    const std::string outputFolder = host.OutputFolderText();
    for (unsigned i = 0; i < jobs; ++i) {
      m_hosts.push_back(std::make_unique<WorkerHost>(host, outputFolder));
    }
  }

  ~Pipeline() { Stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// Extracts and commits every message of the feed, the calling thread
  /// one of the workers. When the output folder failed, rethrows that
  /// failure once every worker stopped, with `at` the message it stopped at.
  void Run(StopPoint& at) {
    for (std::size_t i = 1; i < m_hosts.size(); ++i) {
      try {
        m_workers.emplace_back([this, i] { Work(*m_hosts[i]); });
      } catch (const std::system_error&) {
        break; // fewer workers: slower, not wrong
      }
    }
    Work(*m_hosts[0]);
    for (std::thread& worker : m_workers) {
      worker.join(); // each ends once the feed has no more or the run stopped
    }
    m_workers.clear();
    if (m_failure) {
      at = m_at;
      AddCounts(m_failed->state, m_state); // its worker is done counting now
      std::rethrow_exception(m_failure);
    }
    for (const common::FailureReport& report : m_lastReports) {
      common::ErrorReport(report.location, report.line, report.description, report.path);
    }
  }

private:
  /// Lets the workers take no more messages and waits for them; what they
  /// decoded and was not committed is dropped, its files unnamed.
  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) {
      if (worker.joinable()) {
        worker.join();
      }
    }
    m_workers.clear();
    m_messages.clear();
  }

  void Work(WorkerHost& host) {
    for (;;) {
      std::shared_ptr<MessageOutcome> outcome = Take();
      if (!outcome) {
        return;
      }
      Extract(host, *outcome);
      std::unique_lock lock(m_mutex);
      if (!outcome->filling.empty()) {
        outcome->ready.push_back(outcome->filling.TakeAll());
      }
      outcome->finished = true;
      CommitWhatIsReady(lock);
    }
  }

  /// The next message of the feed once there is room in the window; null
  /// when the feed has no more or the run stops. The feed may block
  /// (standard input, a folder walk): it is read under a lock of its own,
  /// so commits go on meanwhile.
  std::shared_ptr<MessageOutcome> Take() {
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [&] { return m_stopping || m_feedDone || m_taken - m_committed < m_window; });
      if (m_stopping || m_feedDone) {
        return nullptr;
      }
    }
    // Numbers are given under the feed's lock, so they follow its order.
    const std::lock_guard feedLock(m_feedMutex);
    // What the feed reports (a folder it cannot read) is passed on before
    // the message it found next, as a one-job run reports it, and not
    // while another worker passes results on.
    std::vector<common::FailureReport> reports;
    std::optional<std::string> path;
    {
      const common::ThreadErrorReporter keep(
          [&reports](const common::FailureReport& report) { reports.push_back(report); });
      try {
        path = m_feed.Next();
      } catch (...) {
        path.reset(); // a feed that fails reports itself; the run ends there
      }
    }
    auto outcome = std::make_shared<MessageOutcome>();
    if (path && m_observer.wantsStamps) {
      // Before the message can be committed: its stamp is heard then.
      outcome->stamp = FileStamp::Of(*path);
    }
    const std::lock_guard lock(m_mutex);
    if (!path || m_stopping || m_feedDone) {
      if (!path && !m_stopping) {
        m_lastReports.insert(m_lastReports.end(), reports.begin(), reports.end());
      }
      m_feedDone = m_feedDone || !path;
      m_wake.notify_all(); // workers waiting for room take nothing more
      return nullptr;
    }
    for (const common::FailureReport& report : reports) {
      AddReport(outcome->filling, report);
    }
    outcome->path = std::move(*path);
    m_messages.emplace(++m_taken, outcome);
    return outcome;
  }

  /// Hands the steps so far of `outcome` on: run at once when it is the
  /// oldest message, else kept, waiting while kReadyBatches of them are.
  void HandOver(MessageOutcome& outcome) {
    {
      std::unique_lock lock(m_mutex);
      outcome.ready.push_back(outcome.filling.TakeAll());
      CommitWhatIsReady(lock);
      m_wake.wait(lock, [&] { return m_stopping || outcome.ready.size() < kReadyBatches; });
      if (!m_stopping) {
        return;
      }
    }
    // The run stopped: leave the message the way a failed output folder
    // does, the one failure every statement trap lets pass.
    throw common::OutputFolderFailure("The run stopped", {});
  }

  /// Passes on, in input order, every result ready from the oldest message
  /// not yet committed on, unless another worker is doing so already.
  /// Called and returns with `lock` held.
  void CommitWhatIsReady(std::unique_lock<std::mutex>& lock) {
    if (m_committing || m_stopping) {
      return;
    }
    m_committing = true;
    for (;;) {
      const std::uint64_t number = m_committed + 1;
      const auto found = m_messages.find(number);
      if (found == m_messages.end() || (found->second->ready.empty() && !found->second->finished)) {
        break;
      }
      const std::shared_ptr<MessageOutcome> message = found->second;
      std::optional<DeferredActions> batch;
      if (!message->ready.empty()) {
        batch = std::move(message->ready.front());
        message->ready.pop_front();
        m_wake.notify_all(); // its worker may wait to hand over more
      }
      const bool done = !batch && message->finished;
      lock.unlock();
      const bool passedOn = PassOn(number, message, batch);
      lock.lock();
      if (!passedOn) {
        m_stopping = true;
        m_wake.notify_all();
        break;
      }
      if (done) {
        m_messages.erase(number);
        m_committed = number;
        m_wake.notify_all(); // room in the window
      }
    }
    m_committing = false;
  }

  /// Runs one batch of message `number`'s results (none: its counts, once
  /// the batches ran), telling the observer first when it has not heard of
  /// the message yet. False when the output folder failed: the run stops.
  bool PassOn(std::uint64_t number, const std::shared_ptr<MessageOutcome>& message,
              std::optional<DeferredActions>& batch) {
    // Reports of these steps are in order: straight to the run's reporter,
    // also from a worker whose own message keeps its reports.
    const common::ThreadErrorReporter direct(nullptr);
    if (!message->heard) {
      message->heard = true;
      m_at = {message->path, number};
      if (m_observer.heard) {
        m_observer.heard(number, message->path, message->stamp);
      }
    }
    try {
      if (batch) {
        batch->RunAll();
      } else {
        AddCounts(message->state, m_state);
      }
    } catch (...) {
      // The output folder failed (or, unforeseen, something else did: the
      // run reports it). Run rethrows it once every worker stopped.
      m_failure = std::current_exception();
      m_failed = message;
      return false;
    }
    return true;
  }

  /// Extracts one message, keeping every step that must happen in input
  /// order (its reports too) in its outcome.
  void Extract(WorkerHost& host, MessageOutcome& outcome) {
    outcome.state.rules = m_state.rules;
    outcome.state.records = m_state.records;
    outcome.state.duplicates = m_state.duplicates;
    outcome.state.deferred = &outcome.filling;
    outcome.filling.OnFull([this, &outcome] { HandOver(outcome); });
    host.SetActions(&outcome.filling);
    DeferredActions& actions = outcome.filling;
    const common::ThreadErrorReporter reporter(
        [&actions](const common::FailureReport& report) { AddReport(actions, report); });
    try {
      m_trap.Run(kExtractOne, [&] { ExtractMailFile(outcome.path, host, outcome.state); });
    } catch (const common::OutputFolderFailure&) {
      // The run stops when this step is passed on: after what the message
      // did before the failure, as a one-job run would.
      actions.Add([failure = std::current_exception()] { std::rethrow_exception(failure); });
    }
    outcome.filling.OnFull(nullptr);
    host.SetActions(nullptr);
  }

  common::SessionState& m_state;
  filelist::PathFeed& m_feed;
  const common::StatementTrap& m_trap;
  const MessageObserver& m_observer;
  const std::uint64_t m_window; ///< messages taken but not committed, at most (give or take a worker each)

  std::mutex m_feedMutex; ///< held while the feed is read; before m_mutex when both are
  std::mutex m_mutex;
  std::condition_variable m_wake; ///< room in the window, a batch run, the feed ended, the run stopping
  std::uint64_t m_taken = 0;      ///< messages handed to workers
  std::uint64_t m_committed = 0;  ///< messages passed on
  bool m_feedDone = false;
  bool m_stopping = false;
  bool m_committing = false;                                           ///< a worker is passing results on
  std::map<std::uint64_t, std::shared_ptr<MessageOutcome>> m_messages; ///< taken, not yet committed
  std::vector<common::FailureReport> m_lastReports;                    ///< what the feed reported after its last path

  // Written by the committing worker only; read by Run once all stopped.
  StopPoint m_at;                           ///< the message whose results are being passed on, or failed
  std::shared_ptr<MessageOutcome> m_failed; ///< the message it failed in
  std::exception_ptr m_failure;             ///< the failure, rethrown by Run

  std::vector<std::unique_ptr<WorkerHost>> m_hosts; ///< one per job; the first is the calling thread's
  std::vector<std::thread> m_workers;               ///< the other jobs' threads
};

/// One message after the other on this thread: RunExtraction's loop.
void RunInline(common::Host& host, common::SessionState& state, filelist::PathFeed& feed,
               const common::StatementTrap& trap, const MessageObserver& observer, StopPoint& at,
               std::optional<std::string> first) {
  for (std::optional<std::string> path = std::move(first); path; path = feed.Next()) {
    ++at.number;
    at.path = *path;
    if (observer.heard) {
      observer.heard(at.number, at.path, observer.wantsStamps ? FileStamp::Of(at.path) : std::nullopt);
    }
    trap.Run(kExtractOne, [&] { ExtractMailFile(at.path, host, state); });
  }
}

/// The feed's first path goes first; the others come from the feed.
class FeedAfter final : public filelist::PathFeed {
public:
  FeedAfter(std::string first, filelist::PathFeed& rest) : m_first(std::move(first)), m_rest(rest) {}
  std::optional<std::string> Next() override {
    if (m_first) {
      return std::exchange(m_first, std::nullopt);
    }
    return m_rest.Next();
  }
  std::uint64_t FoundSoFar() const override { return m_rest.FoundSoFar(); }
  bool TotalKnown() const override { return m_rest.TotalKnown(); }

private:
  std::optional<std::string> m_first;
  filelist::PathFeed& m_rest;
};

/// `jobs` workers, the calling thread one of them, committing in turn.
void RunParallel(common::Host& host, common::SessionState& state, filelist::PathFeed& feed,
                 const common::StatementTrap& trap, unsigned jobs, const MessageObserver& observer, StopPoint& at) {
  RaiseDescriptorLimit();
  Pipeline pipeline(host, state, feed, trap, jobs, observer);
  pipeline.Run(at);
}

} // namespace

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) {
      return static_cast<unsigned>(count);
    }
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

void RunBatch(common::Host& host, common::SessionState& state, filelist::PathFeed& feed, unsigned jobs,
              const MessageObserver& observer) {
  if (state.extractionBusy) {
    return;
  }
  const BusyScope busy(state.extractionBusy);
  common::StatementTrap trap(common::kExtractionRunLocation);
  std::optional<std::string> first;
  trap.Run(kCheckRows, [&] { first = feed.Next(); });
  if (!first) {
    trap.Run(kNoRows, [&] { host.ShowMessage(kNoFilesMessage); });
    return;
  }
  bool isFolder = false;
  trap.Run(kCheckFolder, [&] { isFolder = common::IsFolderPath(host.OutputFolderText()); });
  if (!isFolder) {
    trap.Run(kNoFolder, [&] { host.ShowMessage(kNoFolderMessage); });
    return;
  }
  trap.Run(kClearList, [&] { state.unrecognizedFilesList.clear(); });

  StopPoint at;
  bool stopped = false;
  try {
    if (jobs <= 1) {
      RunInline(host, state, feed, trap, observer, at, std::move(first));
    } else {
      FeedAfter whole(std::move(*first), feed);
      RunParallel(host, state, whole, trap, jobs, observer, at);
    }
  } catch (const common::OutputFolderFailure& failure) {
    // Every later attachment would fail the same way: one report, no "Done.".
    const auto total = static_cast<int>(std::max<std::uint64_t>(feed.FoundSoFar(), at.number));
    const int notProcessed = total - static_cast<int>(at.number) + 1;
    trap.Report(kExtractOne, BuildFolderFailureText(failure.what(), at.path, notProcessed, total), failure.path());
    stopped = true;
  } catch (const std::exception& error) {
    // The feed failed, or something no statement trap expects (no memory).
    trap.Report(kExtractOne, error.what());
    stopped = true;
  }
  FinishRun(host, state, trap, stopped);
}

} // namespace pw::extract
