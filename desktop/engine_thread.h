// SPDX-License-Identifier: GPL-2.0-or-later
// The engine on a thread of its own, so that the window never waits for it.
// The thread drives the engine (t_Engine::Drive): it sleeps while a tool
// works and wakes when the tool ends or writes, or when the window sends a
// command. The window never touches the engine: it reads a snapshot of what
// it shows (rows, title, progress), which the thread publishes after each
// step under a small lock of its own, and it sends commands (add, remove,
// retry, move, pause, the presets' ticks), which the thread carries out
// between two steps. A command's answer comes back to the window's thread.
// A step that takes long (a working folder copied to a slow disk) delays
// the commands, never the window.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "desktop/journal.h"
#include "desktop/task_model.h"
#include "pipeline/engine.h"
#include "process/wake_source.h"

// The rows of one publication, shared whole: taking a snapshot copies one
// pointer, not one per task.
using t_SharedRows = std::shared_ptr<const std::vector<t_RowPointer>>;

// What the window shows of the engine, as the thread last published it.
struct t_EngineSnapshot {
  uint64_t generation = 0;  // grows with every publication
  t_SharedRows rows = std::make_shared<const std::vector<t_RowPointer>>();
  std::wstring title;
  bool paused = false;
  bool any_running = false;
  bool task_active = false;  // the first running task, for the task bar
  uint32_t progress = 0;     // its progress
};

class t_EngineThread final : private t_EngineEvents {
 public:
  explicit t_EngineThread(std::vector<t_Preset> presets);
  // Stops the running tool (its workspace removed) and ends the thread.
  ~t_EngineThread() override;
  t_EngineThread(const t_EngineThread&) = delete;
  t_EngineThread& operator=(const t_EngineThread&) = delete;

  // Starts the drive; before it the engine stands still, and commands are
  // carried out at once on the caller's thread.
  void Start();
  // Stops the running tool (its workspace removed) and ends the thread; the
  // engine stands still from then on. Called again, does nothing.
  void Shutdown();

  // Hears of every snapshot's rows, with the engine held (set before Start).
  t_JournalWriter* journal = nullptr;

  // How an answer reaches the window's thread (set by the window).
  std::function<void(std::function<void()>)> to_window;

  // Carries out `work` on the engine between two steps; `answer` (may be
  // empty) then runs on the window's thread.
  void Post(std::function<void(t_Engine&)> work, std::function<void()> answer = {});

  // The last snapshot: a copy of a few words (the rows are shared whole).
  t_EngineSnapshot Snapshot() const;

  // For tests' set-up only: runs `work(engine)` with the drive held between
  // two steps, then publishes everything afresh. Never from the window.
  template <class F>
  auto Access(F&& work) {
    struct t_Republish {
      t_EngineThread& owner;
      ~t_Republish() { owner.PublishLocked(true); }
    };
    const t_Hold hold(*this);
    const t_Republish republish{*this};
    return work(engine_);
  }

  // Readable while the engine has news the window has not taken.
  int NewsDescriptor() const;
  struct t_News {
    bool changed = false;      // a new snapshot was published
    bool queue_ended = false;  // the queue ran dry: the after-queue action is due
  };
  t_News TakeNews();

 private:
  struct t_Hold {
    explicit t_Hold(t_EngineThread& owner);
    ~t_Hold();
    t_EngineThread& owner;
    std::unique_lock<std::mutex> lock;
  };
  struct t_Command {
    std::function<void(t_Engine&)> work;
    std::function<void()> answer;
  };
  void Run();
  // Carries out the commands waiting; returns their answers. Under mutex_.
  std::vector<std::function<void()>> RunCommands();
  // Publishes the snapshot; `everything` rebuilds every row. Under mutex_.
  void PublishLocked(bool everything);
  void TaskChanged(uint64_t serial) override;
  void RefreshTitle() override;
  void AfterQueue() override;

  t_Engine engine_;
  const mox::process::t_WakeSource drive_wake_;  // a command waits
  const mox::process::t_WakeSource news_wake_;   // the engine has news
  std::mutex mutex_;                             // the engine: held through each step
  std::condition_variable released_;
  std::atomic<int> waiting_{0};
  bool quit_ = false;       // under mutex_
  bool shut_down_ = false;  // under mutex_
  bool started_ = false;    // under mutex_
  bool ran_commands_ = false;  // under mutex_
  std::unordered_set<uint64_t> dirty_;  // rows to rebuild; under mutex_
  t_SharedRows rows_ = std::make_shared<const std::vector<t_RowPointer>>();  // last published; under mutex_

  std::mutex commands_mutex_;
  std::vector<t_Command> commands_;

  mutable std::mutex snapshot_mutex_;  // held only to copy the snapshot
  t_EngineSnapshot snapshot_;

  std::atomic<bool> changed_{false};
  std::atomic<bool> queue_ended_{false};
  std::thread thread_;
};
