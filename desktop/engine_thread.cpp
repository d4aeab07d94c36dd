#include "desktop/engine_thread.h"

#include <chrono>

namespace {
// A drive with nothing to wait for sleeps until the window wants it; the
// deadline only bounds each sleep.
constexpr std::chrono::hours kLongSleep{1};
}  // namespace

t_EngineThread::t_EngineThread(std::vector<t_Preset> presets) : engine_(std::move(presets)) {
  engine_.events = this;
}

t_EngineThread::~t_EngineThread() {
  {
    const t_Hold hold(*this);
    quit_ = true;
    engine_.StopRunning();
  }
  released_.notify_all();
  drive_wake_.Notify();
  if (thread_.joinable()) thread_.join();
  engine_.events = nullptr;
}

// The tools are launched from this thread, which lives as long as the window:
// a tool dies with the thread that launched it.
void t_EngineThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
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
  owner.drive_wake_.Notify();  // what the window did may have given the drive work
}

void t_EngineThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    released_.wait(lock, [this] { return quit_ || waiting_.load() == 0; });
    if (quit_) return;
    const t_DriveResult result = engine_.Drive(std::chrono::steady_clock::now() + kLongSleep, &drive_wake_);
    if (result == t_DriveResult::NoWork) {
      lock.unlock();
      drive_wake_.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kLongSleep));
      drive_wake_.Take();
      lock.lock();
    }
  }
}

int t_EngineThread::NewsDescriptor() const { return static_cast<int>(news_wake_.Waitable()); }

t_EngineThread::t_News t_EngineThread::TakeNews() {
  news_wake_.Take();
  t_News news;
  news.changed = changed_.exchange(false);
  news.queue_ended = queue_ended_.exchange(false);
  return news;
}

// The engine's events come from the drive's thread or from inside Access:
// each only marks the news and wakes the window.
void t_EngineThread::TaskChanged(uint64_t) {
  changed_.store(true);
  news_wake_.Notify();
}

void t_EngineThread::RefreshTitle() {
  changed_.store(true);
  news_wake_.Notify();
}

void t_EngineThread::AfterQueue() {
  changed_.store(true);
  queue_ended_.store(true);
  news_wake_.Notify();
}
