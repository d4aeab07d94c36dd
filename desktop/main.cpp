// SPDX-License-Identifier: GPL-2.0-or-later
// kivra-encoder: the queue in a desktop window. Loads the presets as the
// other front-ends do, hands its paths to a window that already runs, or
// opens the window with them queued.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <QDBusConnection>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "desktop/dbus_services.h"
#include "desktop/help.h"
#include "desktop/instance_posix.h"
#include "desktop/main_window.h"
#include "desktop/restore.h"
#include "desktop/single_instance.h"
#include "presets/config.h"
#include "process/stop_signals.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/version.h"

namespace {

// The program's sound: beside the program in the build, under share/ once installed.
QString SoundPath() {
  const QString beside = QApplication::applicationDirPath() + "/kivra-encoder-done.wav";
  if (QFileInfo::exists(beside)) return beside;
  const QString installed = QApplication::applicationDirPath() + "/../share/kivra-encoder/done.wav";
  if (QFileInfo::exists(installed)) return installed;
  return QStandardPaths::locate(QStandardPaths::GenericDataLocation, "kivra-encoder/done.wav");
}

// A line on standard error; texts from outside (file names, the
// configuration's names) cannot act on the terminal: control characters are
// shown as "?".
void Say(std::wstring text) {
  for (wchar_t& c : text)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = L'?';
  std::fprintf(stderr, "kivra-encoder: %s\n", mox::sys::ToUtf8(text).c_str());
}

// A relative path gets the starting folder put before it and nothing else:
// the name and folder rules judge the path as it was written ("dir/.",
// "clip.avi."), and the system resolves it when it is opened.
std::wstring AnchoredPath(const std::wstring& path) {
  if (path.empty() || path[0] == L'/') return path;
  std::wstring folder = mox::sys::AbsolutePath(L".");
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  return folder + path;
}

// The window ends by exit() when its display connection is lost (Qt's own
// reaction): the engine is stopped from here, so that the running tool ends
// and its working folder goes as with any other end.
t_MainWindow* g_window = nullptr;
void StopEngineAtExit() {
  if (g_window != nullptr) g_window->StopEngine();
}

// The paths of the command line, as the system's bytes: a name that is not
// UTF-8 stays itself. `names` holds each as the bytes handed to a running
// window.
void ReadPaths(int argc, char** argv, std::vector<std::wstring>& paths, std::vector<std::string>& names) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    if (!options_done && std::string(argv[i]) == "--") {
      options_done = true;
      continue;
    }
    paths.push_back(AnchoredPath(mox::sys::FromSystemName(argv[i])));
    names.push_back(mox::sys::ToSystemName(paths.back()));
  }
}

// The lock decides: its holder is the window, every other start hands its
// paths over, waiting as long as the window is busy. A later start needs no
// display for that. True when the paths were handed over (this start is
// done); false once `lock` is held.
bool HandedOverToRunningWindow(t_InstanceLock& lock, const std::string& lock_path, const std::string& socket_path,
                               const std::vector<std::string>& names) {
  bool told_waiting = false;
  for (int attempt = 0; !lock.TryTake(lock_path); ++attempt) {
    if (HandOverPaths(socket_path, names, [&] { return lock.TryTake(lock_path); }) == t_HandOver::Taken) return true;
    if (lock.Held()) break;
    // The window holds the lock but listens not yet (it is starting) or
    // has stopped listening (it is ending): try again shortly.
    if (attempt == 100 && !told_waiting) {
      Say(L"waiting for the running window to take the paths");
      told_waiting = true;
    }
    usleep(50 * 1000);
  }
  return false;
}

// The presets as the other front-ends load them. A broken configuration
// beside the program is said where the program was started from; the window
// then runs with the built-in presets. False, said in a message box, when no
// preset could be had.
bool LoadPresetsOrSay(std::vector<t_Preset>& presets) {
  t_ConfigReport report;
  const bool loaded = LoadPresets(presets, report);
  for (const std::wstring& warning : ConfigWarnings(report)) Say(L"warning: " + warning);
  if (!loaded) QMessageBox::critical(nullptr, QString::fromWCharArray(kProgramName), "No preset could be loaded.");
  return loaded;
}

// From now on a stop signal ends the event loop without the close question:
// the signal has decided. The returned notifier watches the wake source.
std::unique_ptr<QSocketNotifier> EndOnStopSignals(QApplication& application) {
  static const mox::process::t_WakeSource stop_wake;
  auto stop = std::make_unique<QSocketNotifier>(static_cast<int>(stop_wake.Waitable()), QSocketNotifier::Read);
  QObject::connect(stop.get(), &QSocketNotifier::activated, &application, [] {
    stop_wake.Take();
    QCoreApplication::exit(0);
  });
  mox::process::InstallStopSignals(stop_wake);
  return stop;
}

// The queue is kept in the user's state folder; what a window that did not
// end normally left there is offered again.
void RestoreAndKeepJournal(t_MainWindow& main_window, const std::vector<t_Preset>& presets) {
  const std::string journal_path = JournalPath();
  OfferRestore(
      journal_path, main_window, presets,
      [&main_window](const QString& question) {
        return QMessageBox::question(&main_window, QString::fromWCharArray(kProgramName), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
      },
      [&main_window](const QString& warning) {
        for (const QString& line : warning.split('\n')) Say(line.toStdWString());
        QMessageBox::warning(&main_window, QString::fromWCharArray(kProgramName), warning);
      });
  main_window.KeepJournal(journal_path);
}

// As the command-line program does: a path that names nothing is said, the
// others are queued, then the paths handed over before the window existed.
void QueueStartPaths(t_MainWindow& main_window, const std::vector<std::wstring>& paths,
                     std::vector<std::wstring>& early) {
  std::vector<std::wstring> existing;
  for (const std::wstring& path : paths) {
    if (mox::sys::PathExists(path)) {
      existing.push_back(path);
    } else {
      Say(L"no such file or folder: " + path);
    }
  }
  existing.insert(existing.end(), early.begin(), early.end());
  early.clear();
  main_window.AddPaths(existing);
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInformationOption(argc, argv)) return *answered;
  std::vector<std::wstring> paths;
  std::vector<std::string> names;
  ReadPaths(argc, argv, paths, names);
  std::string why;
  const std::string runtime = UserRuntimeFolder(why);
  if (runtime.empty()) {
    Say(mox::sys::FromSystemName(why));
    return 1;
  }
  const std::string socket_path = runtime + "/kivra-encoder.socket";
  const std::string lock_path = runtime + "/kivra-encoder.lock";
  t_InstanceLock lock;
  if (HandedOverToRunningWindow(lock, lock_path, socket_path, names)) return 0;

  QApplication application(argc, argv);
  application.setApplicationName("kivra-encoder");
  application.setDesktopFileName("kivra-encoder");
  t_MainWindow* window = nullptr;
  // Paths handed over before the window exists wait for it.
  std::vector<std::wstring> early;
  t_InstanceServer server(QString::fromStdWString(mox::sys::FromSystemName(socket_path)),
                          [&window, &early](const std::vector<std::wstring>& handed) {
    if (window == nullptr) {
      early.insert(early.end(), handed.begin(), handed.end());
      return;
    }
    window->AddPaths(handed);
    window->raise();
    window->activateWindow();
  });
  if (!server.Listen()) {
    Say(L"cannot listen on " + mox::sys::FromSystemName(socket_path) + L": later starts cannot reach this window");
  }

  std::vector<t_Preset> presets;
  if (!LoadPresetsOrSay(presets)) return kNoPresetExitCode;
  const std::vector<t_Preset> loaded_presets = presets;
  t_MainWindow main_window(std::move(presets), std::make_unique<t_DbusServices>(QDBusConnection::sessionBus(),
                                                                                 QDBusConnection::systemBus(),
                                                                                 SoundPath()));
  window = &main_window;
  g_window = &main_window;
  std::atexit(StopEngineAtExit);
  const std::unique_ptr<QSocketNotifier> stop = EndOnStopSignals(application);
  main_window.show();
  RestoreAndKeepJournal(main_window, loaded_presets);
  main_window.StartQueue();
  QueueStartPaths(main_window, paths, early);
  const int result = application.exec();
  window = nullptr;
  g_window = nullptr;
  return result;
}
