// The engine on a thread of its own, so that the window never sleeps in the
// engine's waits. The thread drives the engine (t_Engine::Drive): it sleeps
// while a tool works and wakes when the tool ends or writes, or when the
// window wants the engine. The window reaches the engine only through Access,
// which holds the drive between two steps; the engine's news (a task
// changed, the title, the queue ran dry) reach the window through a second
// wake source, whose descriptor the window watches with a socket notifier.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "process/wake_source.h"

class t_EngineThread final : private t_EngineEvents {
 public:
  explicit t_EngineThread(std::vector<t_Preset> presets);
  // Stops the running tool (its workspace removed) and ends the thread.
  ~t_EngineThread() override;
  t_EngineThread(const t_EngineThread&) = delete;
  t_EngineThread& operator=(const t_EngineThread&) = delete;

  // Starts the drive; before it the engine stands still.
  void Start();

  // Runs `work(engine)` while the drive waits; returns what it returns.
  // Never call Access from inside `work`.
  template <class F>
  auto Access(F&& work) {
    const t_Hold hold(*this);
    return work(engine_);
  }

  // Readable while the engine has news the window has not taken.
  int NewsDescriptor() const;
  struct t_News {
    bool changed = false;      // a task, the title or the progress may have changed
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
  void Run();
  void TaskChanged(uint64_t serial) override;
  void RefreshTitle() override;
  void AfterQueue() override;

  t_Engine engine_;
  const mox::process::t_WakeSource drive_wake_;  // the window wants the engine
  const mox::process::t_WakeSource news_wake_;   // the engine has news
  std::mutex mutex_;
  std::condition_variable released_;
  std::atomic<int> waiting_{0};
  bool quit_ = false;  // under mutex_
  std::atomic<bool> changed_{false};
  std::atomic<bool> queue_ended_{false};
  std::thread thread_;
};
