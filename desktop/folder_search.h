// SPDX-License-Identifier: GPL-2.0-or-later
// The search through added folders, on a thread of its own so that a large
// tree never holds up the window: searches run one after another in the
// order they were asked for, their results come back to the window's thread
// in that order, the count found so far can be read meanwhile, and every
// search under way or waiting can be cancelled.
#pragma once
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class t_FolderSearch final : public QObject {
  Q_OBJECT
 public:
  using t_Done = std::function<void(std::vector<std::wstring> sources)>;
  explicit t_FolderSearch(QObject* parent = nullptr);
  // Cancels what is under way and waits for the thread.
  ~t_FolderSearch() override;

  // Searches `paths` (files are taken by name, folders searched through);
  // `done` then runs on the window's thread, unless the search was cancelled.
  void Search(std::vector<std::wstring> paths, t_Done done);
  // Drops every search under way or waiting: their `done` never runs.
  void CancelAll();
  // A search is under way or waiting, or its result not yet delivered.
  bool Busy() const { return pending_ > 0; }
  // Sources found so far by the search under way.
  size_t Found() const { return found_.load(); }

 private:
  struct t_Job {
    uint64_t generation;
    std::vector<std::wstring> paths;
    t_Done done;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<t_Job> jobs_;  // under mutex_
  bool quit_ = false;       // under mutex_
  std::atomic<uint64_t> generation_{0};
  std::atomic<size_t> found_{0};
  int pending_ = 0;  // on the window's thread
  std::thread thread_;
};
