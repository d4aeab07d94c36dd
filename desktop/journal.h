// SPDX-License-Identifier: GPL-2.0-or-later
// The window's queue journal: the tasks not yet done (pending, running and
// failed ones, each with its preset), kept in the user's state folder on
// every change so that a window killed, crashed or cut off by a power loss
// can offer them again at the next start. The text form is versioned, holds
// any bytes a name may have (each text is its length and then its bytes),
// and ends with a line that counts the tasks, so that a journal cut short
// or damaged is told apart from a complete one.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "desktop/task_model.h"

// One task of the journal.
struct t_JournalEntry {
  bool failed = false;  // else pending (a running task starts again)
  std::wstring preset;  // the preset's name
  std::wstring source;
  t_TaskError error_code = t_TaskError::None;  // kept as its number
  uint32_t error_detail = 0;
  std::wstring error_path;
  std::wstring error_found;
  bool operator==(const t_JournalEntry& other) const {
    return failed == other.failed && preset == other.preset && source == other.source &&
           error_code == other.error_code && error_detail == other.error_detail &&
           error_path == other.error_path && error_found == other.error_found;
  }
};

// The journal's form as this version writes it.
inline constexpr int kJournalVersion = 1;

std::string EncodeJournal(const std::vector<t_JournalEntry>& entries);

struct t_JournalRead {
  std::vector<t_JournalEntry> entries;  // what could be read, in order
  bool damaged = false;  // not the form written, or cut short: the rest was skipped
  bool newer = false;    // written by a newer version: nothing was read
};
t_JournalRead DecodeJournal(const std::string& bytes);

// The entries the rows of a snapshot stand for: every task not done.
std::vector<t_JournalEntry> JournalEntries(const std::vector<t_RowPointer>& rows);

// Where the journal lives: $XDG_STATE_HOME/kivra-encoder/queue (else
// ~/.local/state/...); empty when neither folder is known.
std::string JournalPath();
// Reads the whole file; false when it cannot be read (missing: `missing`).
bool ReadJournalFile(const std::string& path, std::string& bytes, bool& missing);
// Writes the file whole or not at all: a new file beside it, flushed to
// the disk, renamed over the old one. Makes the folder (the user's alone)
// when missing. False with `error` saying why.
bool WriteJournalFile(const std::string& path, const std::string& bytes, std::string& error);
// Removes the journal; a missing one is no error. False with `error`
// saying why it stays.
bool RemoveJournalFile(const std::string& path, std::string& error);

// Writes the journal on a thread of its own whenever the queue's tasks or
// their states change; only the latest queue is written. `failed` (on the
// writer's thread) hears of the first write that fails after one that
// worked, so a full disk is told once rather than at every change. A queue
// that could not be written is tried again every few seconds until it can
// (room made on the disk, the folder writable again), and `recovered` hears
// of the first write that works after a failure.
class t_JournalWriter {
 public:
  t_JournalWriter(std::string path, std::function<void(const std::string& error)> failed,
                  std::function<void()> recovered = {});
  // Writes what is still waiting, then ends the thread.
  ~t_JournalWriter();
  t_JournalWriter(const t_JournalWriter&) = delete;
  t_JournalWriter& operator=(const t_JournalWriter&) = delete;

  // The rows of a new snapshot; cheap when nothing the journal keeps changed.
  void Offer(const std::vector<t_RowPointer>& rows);
  // Writes what is waiting and returns once it is on the disk (or failed).
  void Flush();
  // Ends the journal: with nothing left to do it is removed, so that a
  // normal end with an empty queue leaves none. No writes follow.
  void Close(bool queue_empty);

 private:
  void Run();
  // Tries again now the queue whose write failed.
  void Retry();
  const std::string path_;
  const std::function<void(const std::string&)> failed_;
  const std::function<void()> recovered_;
  std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::vector<t_RowPointer> waiting_;  // under mutex_
  std::vector<t_RowPointer> unwritten_;  // the queue whose write failed; under mutex_
  bool has_waiting_ = false;           // under mutex_
  bool writing_ = false;               // under mutex_
  bool quit_ = false;                  // under mutex_
  bool closed_ = false;                // under mutex_
  std::vector<std::pair<uint64_t, t_TaskState>> last_;  // what was last offered
  bool last_failed_ = false;  // under mutex_
  std::thread thread_;
};
