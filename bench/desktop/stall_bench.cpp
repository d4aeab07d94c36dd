// SPDX-License-Identifier: GPL-2.0-or-later
// The window's event loop measured by a 10 ms timer whose lateness is
// recorded: the longest stall while (a) a folder of 10,000 clips in nested
// folders is added, (b) the engine is held in a long step (as when a task
// prepares its working folder on a slow disk), and a task prepares on a real
// slow disk where one is given, (c) the after-queue sound is played with no
// sound player installed; then the time a hand-over takes to be answered
// with 40,000 tasks queued, and the time 10,000 tasks of a journal take to
// be restored and shown.
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <sys/stat.h>

#include "desktop/instance_posix.h"
#include "desktop/journal.h"
#include "desktop/main_window.h"
#include "desktop/single_instance.h"
#include "desktop/dbus_services.h"
#include "desktop/services.h"
#include "sys/text.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"

namespace {

class t_QuietServices final : public t_DesktopServices {
 public:
  void ShowProgress(bool, double, bool) override {}
  void Notify(const QString&, const QString&) override {}
  void KeepAwake(bool) override {}
  void OpenFile(const QString&) override {}
  void OpenUrl(const QString&) override {}
  void ShowInFolder(const QString&) override {}
  bool PlayDoneSound() override { return false; }
  void InformationBeep() override {}
  void SuspendComputer() override {}
  void LogOffUser() override {}
  void PowerOff() override {}
};

// The longest lateness of a 10 ms timer while `busy` returns true. A figure
// is only as good as its ticks: a loop that never let the timer run would
// show no stall at all, so a run without one tick per 20 ms says so.
double LongestStall(const std::function<bool()>& busy) {
  QElapsedTimer clock;
  clock.start();
  qint64 expected = clock.elapsed() + 10;
  qint64 worst = 0;
  long ticks = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    worst = std::max(worst, clock.elapsed() - expected);
    expected = clock.elapsed() + 10;
    ++ticks;
  });
  timer.start(10);
  while (busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QCoreApplication::processEvents();
  if (ticks < clock.elapsed() / 20)
    std::printf("  (the timer ran only %ld times in %lld ms: the figure below is not a measure)\n", ticks,
                static_cast<long long>(clock.elapsed()));
  return static_cast<double>(worst);
}

std::vector<t_Preset> Presets() {
  t_Preset preset;
  preset.name = L"fast";
  preset.suffix = L"_fast";
  preset.on = true;
  return {preset};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ke_test::t_TempFolder folder;

  // (a) 10,000 clips in 100 folders of 10 folders of 10.
  for (int i = 0; i < 100; ++i) {
    const std::wstring outer = folder / (L"tree/o" + std::to_wstring(i));
    ke_test::MakeFolder(folder / L"tree");
    ke_test::MakeFolder(outer);
    for (int j = 0; j < 10; ++j) {
      const std::wstring inner = outer + L"/i" + std::to_wstring(j);
      ke_test::MakeFolder(inner);
      for (int k = 0; k < 10; ++k) ke_test::WriteFile(inner + L"/c" + std::to_wstring(k) + L".avi", "");
    }
  }
  {
    t_MainWindow window(Presets(), std::make_unique<t_QuietServices>());
    window.show();
    window.Engine().Access([](t_Engine& engine) { engine.TogglePause(); });
    window.StartQueue();
    QElapsedTimer took;
    took.start();
    window.AddPaths({folder / L"tree"});
    const double stall = LongestStall([&] {
      window.Refresh();
      return window.Searching() || window.Model().rowCount() < 10000;
    });
    std::printf("add 10,000 clips in nested folders: longest stall %.0f ms (all shown after %lld ms)\n", stall,
                static_cast<long long>(took.elapsed()));

    // (b) the engine held for 2 s, as by a step on a slow disk, while the
    // window refreshes, opens a menu, and sends commands.
    std::atomic<bool> done{false};
    std::thread step([&] {
      window.Engine().Access([&](t_Engine&) { std::this_thread::sleep_for(std::chrono::seconds(2)); });
      done = true;
    });
    const double held = LongestStall([&] {
      window.Refresh();
      window.RetryTask(window.Model().SerialAt(0));
      delete window.MakeTaskMenu(0);
      return !done.load();
    });
    step.join();
    std::printf("engine held 2 s in one step: longest stall %.0f ms\n", held);
  }

  // (b) on a real slow disk: a clip in KE_BENCH_SLOW_FOLDER (a slow file
  // system that bench/desktop/slow_disk.sh makes), whose task copies the
  // tool set into its working folder there, while the window refreshes and
  // opens the task's menu. The clip is two small frames: the task is mostly
  // its working folder.
  if (const char* slow = std::getenv("KE_BENCH_SLOW_FOLDER"); slow != nullptr && slow[0] != '\0') {
    const std::wstring clip = mox::sys::FromSystemName(slow) + L"/slow.avi";
    ke_test::WriteFile(clip, ke_test::MakeAvi({}));
    t_MainWindow window(Presets(), std::make_unique<t_QuietServices>());
    window.show();
    window.StartQueue();
    QElapsedTimer took;
    took.start();
    window.AddPaths({clip});
    const double stall = LongestStall([&] {
      window.Refresh();
      if (window.Model().rowCount() > 0) delete window.MakeTaskMenu(0);
      const std::vector<t_RowPointer>& rows = window.Model().Rows();
      const bool waiting = rows.empty() || rows[0]->state == t_TaskState::Pending ||
                           rows[0]->state == t_TaskState::Processing;
      return waiting && took.elapsed() < 120000;
    });
    const std::wstring status = window.Model().rowCount() > 0 ? window.Model().Rows()[0]->tip : L"";
    std::printf("a task preparing on a slow disk (%s): longest stall %.0f ms (the task ended after %lld ms: %s)\n",
                slow, stall, static_cast<long long>(took.elapsed()), mox::sys::ToSystemName(status).c_str());
  } else {
    std::printf("a task preparing on a slow disk: skipped, KE_BENCH_SLOW_FOLDER is not set "
                "(bench/desktop/slow_disk.sh makes a slow disk and sets it)\n");
  }

  // (c) the after-queue sound through the real services: no player
  // installed, then a player that hangs (a sound server that never answers).
  {
    const QString sound = QCoreApplication::applicationDirPath() + "/kivra-encoder-done.wav";
    const std::string hanging = mox::sys::ToSystemName(folder / L"hanging");
    ke_test::MakeFolder(folder / L"hanging");
    ke_test::WriteFile(folder / L"hanging/paplay", "#!/bin/sh\nsleep 20\n");
    chmod((hanging + "/paplay").c_str(), 0755);
    for (const std::string& path : {std::string("/nonexistent"), hanging}) {
      qputenv("PATH", QByteArray::fromStdString(path));
      t_DbusServices services(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), sound);
      QElapsedTimer took;
      took.start();
      bool played = false;
      const double stall = LongestStall([&] {
        if (!played) RunAfterAction(AfterActionAt(1), services);
        played = true;
        return took.elapsed() < 500;
      });
      std::printf("after-queue sound, %s: longest stall %.0f ms\n",
                  path == hanging ? "a player that hangs" : "no player", stall);
    }
  }

  // A hand-over answered with 40,000 tasks queued.
  {
    t_MainWindow window(Presets(), std::make_unique<t_QuietServices>());
    window.Engine().Access([&](t_Engine& engine) {
      engine.TogglePause();
      for (int i = 0; i < 40000; ++i) engine.EnqueueSource(folder / (L"q" + std::to_wstring(i) + L".avi"));
    });
    window.Refresh();
    window.show();
    window.StartQueue();
    const std::string socket = mox::sys::ToSystemName(folder / L"bench.socket");
    t_InstanceServer server(QString::fromStdString(socket),
                            [&](const std::vector<std::wstring>& paths) { window.AddPaths(paths); });
    server.Listen();
    // Each start hands over a clip that exists, so that each answer is
    // followed by a task added to the 40,000 (a new snapshot to show).
    std::vector<double> answers;
    double stall = 0, longest_refresh = 0;
    for (int i = 0; i < 20; ++i) {
      const std::wstring clip = folder / (L"h" + std::to_wstring(i) + L".avi");
      ke_test::WriteFile(clip, "");
      std::atomic<bool> answered{false};
      double ms = 0;
      std::thread start([&] {
        const auto begin = std::chrono::steady_clock::now();
        HandOverPaths(socket, {mox::sys::ToSystemName(clip)}, [] { return false; });
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        answered = true;
      });
      const int rows = window.Model().rowCount();
      stall = std::max(stall, LongestStall([&] {
        QElapsedTimer refresh;
        refresh.start();
        window.Refresh();
        longest_refresh = std::max(longest_refresh, refresh.nsecsElapsed() / 1e6);
        return !answered.load() || window.Model().rowCount() == rows;
      }));
      start.join();
      answers.push_back(ms);
    }
    std::sort(answers.begin(), answers.end());
    std::printf("hand-over with 40,000 tasks queued: median %.1f ms, longest %.1f ms (20 starts, each adding a task); "
                "longest stall %.0f ms, longest refresh %.1f ms\n",
                answers[10], answers.back(), stall, longest_refresh);
  }

  // 10,000 tasks of a journal restored and shown.
  {
    std::vector<t_JournalEntry> entries;
    for (int i = 0; i < 10000; ++i) {
      const std::wstring clip = folder / (L"r" + std::to_wstring(i) + L".avi");
      ke_test::WriteFile(clip, "");
      entries.push_back({false, L"fast", clip, t_TaskError::None, 0, L"", L""});
    }
    const std::string path = mox::sys::ToSystemName(folder / L"state/kivra-encoder/queue");
    std::string error;
    WriteJournalFile(path, EncodeJournal(entries), error);
    t_MainWindow window(Presets(), std::make_unique<t_QuietServices>());
    QElapsedTimer took;
    took.start();
    std::string bytes;
    bool missing = false;
    ReadJournalFile(path, bytes, missing);
    const t_JournalRead read = DecodeJournal(bytes);
    window.RestoreTasks(read.entries);
    window.Refresh();
    std::printf("restore 10,000 journal tasks: %lld ms to read and show (%d rows)\n",
                static_cast<long long>(took.elapsed()), window.Model().rowCount());
    QElapsedTimer write;
    write.start();
    WriteJournalFile(path, EncodeJournal(JournalEntries(window.Model().Rows())), error);
    std::printf("write a journal of 10,000 tasks: %lld ms\n", static_cast<long long>(write.elapsed()));
  }
  return 0;
}
