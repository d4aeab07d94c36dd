// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/folder_search.h"

#include "intake/sources.h"

// Expands paths into source files on one worker thread, started by the first search, and hands
// each result back through the Qt event queue of this object's thread. A job keeps the generation
// it was queued under; once the counter moves on, its search is told to stop and its result is
// dropped. The destructor moves the counter as well, so that a search under way does not hold up
// the join to its full length.
t_FolderSearch::t_FolderSearch(QObject* parent) : QObject(parent) {}

t_FolderSearch::~t_FolderSearch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    generation_.fetch_add(1);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void t_FolderSearch::Search(std::vector<std::wstring> paths, t_Done done) {
  ++pending_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({generation_.load(), std::move(paths), std::move(done)});
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
}

void t_FolderSearch::CancelAll() { generation_.fetch_add(1); }

void t_FolderSearch::Run() {
  for (;;) {
    t_Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (quit_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    found_.store(0);
    std::vector<std::wstring> sources;
    const t_KeepSearching keep_going = [this, &job](size_t found) {
      found_.store(found);
      return generation_.load() == job.generation;
    };
    for (const std::wstring& path : job.paths) {
      if (!ExpandPathWhile(path, sources, keep_going)) break;
    }
    // Delivered in order through the window's event queue; dropped with
    // this object when the window goes first.
    QMetaObject::invokeMethod(
        this,
        [this, generation = job.generation, done = std::move(job.done), sources = std::move(sources)]() mutable {
          // Counted down for a cancelled search too, or Busy() would stay true. The generation is
          // compared again because CancelAll may have run after the search ended.
          --pending_;
          if (generation_.load() == generation && done) done(std::move(sources));
        },
        Qt::QueuedConnection);
  }
}
