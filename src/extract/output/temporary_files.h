// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>

#include <string>

namespace pw::extract::output {

/// The hidden temporary file an output file holds in its folder before it
/// is published. Each live holder has a slot in a fixed table that
/// RemoveTemporaryFiles reads, so that an interrupted program can remove
/// the files from a signal handler (no allocation, no lock).
///
/// Every change of the files on disk goes through Edit: the change and the
/// slot's record of it happen with the cleanup signals held off on this
/// thread, so a handler (on any thread) sees either the files before the
/// change or after it, never a file that its slot does not name. A change
/// that makes and fills a file in one Edit (the reservation of a final name
/// on a file system without hard links) therefore needs no record at all.
class TemporaryNames {
public:
  /// The cleanup signals are held off on this thread while one lives, and
  /// the slot is marked as being changed (a handler on another thread waits
  /// for it). Once the program has begun removing its temporary files, the
  /// thread making one never returns from here: no new file is made while
  /// the process ends.
  class Edit {
  public:
    explicit Edit(TemporaryNames& names);
    ~Edit();
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    /// Records the hidden temporary file (empty: none).
    void SetTemporary(const std::string& path);

  private:
    TemporaryNames& m_names;
    sigset_t m_before{};
  };

  /// Takes no slot yet: the first Edit does. Slots come in pages of
  /// kSlotsPerPage, a new page when the others are full, up to 65,536
  /// slots; past that the files work as before but an interruption may
  /// leave them.
  TemporaryNames();
  /// Frees the slot; the files themselves are the owner's business.
  ~TemporaryNames();
  TemporaryNames(const TemporaryNames&) = delete;
  TemporaryNames& operator=(const TemporaryNames&) = delete;

  /// Slots made at a time.
  static constexpr int kSlotsPerPage = 256;

  void swap(TemporaryNames& other) noexcept;

private:
  int m_slot = -1;
};

/// Removes every temporary file recorded now, and
/// from then on lets no thread make a new one. Async-signal-safe; for the
/// end of the process (signal handler, immediate exit), never undone.
void RemoveTemporaryFiles() noexcept;

/// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files and end the
/// process with 128 + the signal's number (130, 143, 129). A signal that
/// is ignored when this is called (nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();

} // namespace pw::extract::output
