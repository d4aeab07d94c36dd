// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/engine_thread.h"

#include <chrono>
#include <unordered_map>

#include "pipeline/title.h"

namespace {
// A drive with nothing to wait for sleeps until the window wants it; the
// deadline only bounds each sleep.
constexpr std::chrono::hours kLongSleep{1};
}  // namespace

t_EngineThread::t_EngineThread(std::vector<t_Preset> presets) : engine_(std::move(presets), false, this) {
  std::lock_guard<std::mutex> lock(mutex_);
  PublishLocked(true);
}

t_EngineThread::~t_EngineThread() { Shutdown(); }

void t_EngineThread::Shutdown() {
  {
    const t_Hold hold(*this);
    if (shut_down_) return;
    shut_down_ = true;
    quit_ = true;
    engine_.StopRunning();
  }
  released_.notify_all();
  drive_wake_.Notify();
  if (thread_.joinable()) thread_.join();
}

// The tools are launched from this thread, which lives as long as the window:
// a tool dies with the thread that launched it.
void t_EngineThread::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_ || shut_down_) return;
  started_ = true;
  thread_ = std::thread([this] { Run(); });
}

t_EngineThread::t_Hold::t_Hold(t_EngineThread& owner_) : owner(owner_) {
  owner.waiting_.fetch_add(1);
  owner.drive_wake_.Notify();  // a sleeping drive returns between two steps
  lock = std::unique_lock<std::mutex>(owner.mutex_);
}

t_EngineThread::t_Hold::~t_Hold() {
  owner.waiting_.fetch_sub(1);
  lock.unlock();
  owner.released_.notify_all();
  owner.drive_wake_.Notify();  // what was done may have given the drive work
}

void t_EngineThread::Post(std::function<void(t_Engine&)> work, std::function<void()> answer) {
  {
    std::lock_guard<std::mutex> lock(commands_mutex_);
    commands_.push_back({std::move(work), std::move(answer)});
  }
  // Before the drive starts (and after it ended) nothing else runs the
  // engine: the command is carried out here and now, and its answer given
  // once the engine is let go (an answer may send another command).
  std::vector<std::function<void()>> answers;
  {
    std::unique_lock<std::mutex> engine_lock(mutex_, std::defer_lock);
    if (engine_lock.try_lock() && (!started_ || shut_down_)) answers = RunCommands();
  }
  if (!started_) {
    for (auto& given : answers) given();
    return;
  }
  drive_wake_.Notify();
}

std::vector<std::function<void()>> t_EngineThread::RunCommands() {
  std::vector<t_Command> commands;
  {
    std::lock_guard<std::mutex> lock(commands_mutex_);
    commands.swap(commands_);
  }
  std::vector<std::function<void()>> answers;
  if (commands.empty()) return answers;
  for (t_Command& command : commands) {
    if (command.work && !shut_down_) command.work(engine_);
    if (command.answer) answers.push_back(std::move(command.answer));
  }
  // A command may add, remove, move or pause anything: the running tasks'
  // rows are made afresh, new tasks' rows made, the others kept.
  for (const uint64_t serial : engine_.RunningSerials()) dirty_.insert(serial);
  PublishLocked(false);
  ran_commands_ = true;
  return answers;
}

void t_EngineThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    released_.wait(lock, [this] { return quit_ || waiting_.load() == 0; });
    if (quit_) return;
    ran_commands_ = false;
    std::vector<std::function<void()>> answers = RunCommands();
    if (to_window)
      for (auto& answer : answers) to_window(std::move(answer));
    if (ran_commands_) continue;
    const t_DriveResult result = engine_.Drive(std::chrono::steady_clock::now() + kLongSleep, &drive_wake_);
    if (!dirty_.empty()) PublishLocked(false);
    if (result == t_DriveResult::NoWork) {
      lock.unlock();
      // Nothing to drive: sleep until a command or the window's access.
      {
        std::lock_guard<std::mutex> commands_lock(commands_mutex_);
        if (!commands_.empty()) drive_wake_.Notify();
      }
      drive_wake_.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kLongSleep));
      drive_wake_.Take();
      lock.lock();
    }
  }
}

// Rows are shared between publications: a row that did not change is the
// same object, so that the window tells changed rows by their address and a
// publication costs one pass over the serials, not the texts of every task.
// A publication where no row changed shares the last one's rows whole.
void t_EngineThread::PublishLocked(bool everything) {
  const std::vector<t_Task>& tasks = engine_.Tasks();
  const std::vector<t_RowPointer>& last = *rows_;
  // The tasks published last, in their order, at the front of the queue:
  // the common cases, a step of a running task and tasks added at the end.
  bool in_front = !everything && last.size() <= tasks.size();
  for (size_t i = 0; in_front && i < last.size(); ++i) in_front = last[i]->serial == tasks[i].serial;
  if (in_front && last.size() == tasks.size() && dirty_.empty()) {
    // Nothing the rows show changed: the same rows again.
  } else {
    std::vector<t_RowPointer> rows;
    rows.reserve(tasks.size());
    if (in_front) {
      const size_t kept = last.size();
      for (size_t i = 0; i < kept; ++i)
        rows.push_back(dirty_.count(tasks[i].serial) != 0 ? MakeRow(tasks[i]) : last[i]);
      for (size_t i = kept; i < tasks.size(); ++i) rows.push_back(MakeRow(tasks[i]));
    } else {
      std::unordered_map<uint64_t, t_RowPointer> old;
      if (!everything) {
        old.reserve(last.size());
        for (const t_RowPointer& row : last) old.emplace(row->serial, row);
      }
      for (const t_Task& task : tasks) {
        const auto found = old.find(task.serial);
        rows.push_back(found != old.end() && dirty_.count(task.serial) == 0 ? found->second : MakeRow(task));
      }
    }
    rows_ = std::make_shared<const std::vector<t_RowPointer>>(std::move(rows));
  }
  dirty_.clear();
  if (journal != nullptr) journal->Offer(*rows_);
  t_EngineSnapshot snapshot;
  snapshot.rows = rows_;
  snapshot.title = QueueTitle(engine_);
  snapshot.paused = engine_.Paused();
  snapshot.any_running = engine_.AnyRunning();
  const std::vector<uint64_t> running = engine_.RunningSerials();
  if (!running.empty()) {
    const size_t index = engine_.IndexOf(running.front());
    if (index < tasks.size()) {
      snapshot.task_active = true;
      snapshot.progress = tasks[index].progress;
    }
  }
  {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    snapshot.generation = snapshot_.generation + 1;
    snapshot_ = std::move(snapshot);
  }
  changed_.store(true);
  news_wake_.Notify();
}

t_EngineSnapshot t_EngineThread::Snapshot() const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return snapshot_;
}

int t_EngineThread::NewsDescriptor() const { return static_cast<int>(news_wake_.Waitable()); }

t_EngineThread::t_News t_EngineThread::TakeNews() {
  news_wake_.Take();
  t_News news;
  news.changed = changed_.exchange(false);
  news.queue_ended = queue_ended_.exchange(false);
  return news;
}

// The engine's events come from the drive's thread (or a command), with the
// engine held: each marks what to publish.
void t_EngineThread::TaskChanged(uint64_t serial) { dirty_.insert(serial); }

// After each step of the drive (the tasks all in place again).
void t_EngineThread::RefreshTitle() { PublishLocked(false); }

void t_EngineThread::AfterQueue() {
  PublishLocked(false);
  queue_ended_.store(true);
  news_wake_.Notify();
}
