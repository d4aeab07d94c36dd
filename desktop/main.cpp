// kivra-encoder: the queue in a desktop window. Loads the presets as the
// other front-ends do, hands its paths to a window that already runs, or
// opens the window with them queued.
#include <QApplication>
#include <cstdio>
#include <QDBusConnection>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "desktop/dbus_services.h"
#include "desktop/help.h"
#include "desktop/main_window.h"
#include "desktop/single_instance.h"
#include "desktop/stop_signals.h"
#include "pipeline/title.h"
#include "presets/config.h"
#include "sys/paths.h"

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
  std::fprintf(stderr, "kivra-encoder: %s\n", QString::fromStdWString(text).toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInformationOption(argc, argv)) return *answered;
  std::vector<std::wstring> paths;
  QString socket_path;
  {
    // A later start hands its paths to the window that runs, and needs no
    // display of its own for that.
    const QCoreApplication probe(argc, argv);
    // A relative path is taken against the folder the program was started in.
    bool options_done = false;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
      if (!options_done && argument == "--") {
        options_done = true;
        continue;
      }
      paths.push_back(mox::sys::AbsolutePath(argument.toStdWString()));
    }
    socket_path = InstanceSocketPath();
    if (HandToRunningInstance(socket_path, paths)) return 0;
  }

  QApplication application(argc, argv);
  application.setApplicationName("kivra-encoder");
  application.setDesktopFileName("kivra-encoder");
  t_MainWindow* window = nullptr;
  t_InstanceServer server(socket_path, [&window](const std::vector<std::wstring>& handed) {
    if (window == nullptr) return;
    window->AddPaths(handed);
    window->raise();
    window->activateWindow();
  });
  if (!server.Listen()) {
    // Another window started meanwhile: it takes the paths.
    return HandToRunningInstance(socket_path, paths) ? 0 : 1;
  }

  std::vector<t_Preset> presets;
  t_ConfigReport report;
  const bool loaded = LoadPresets(presets, report);
  // A broken configuration beside the program is said where the program was
  // started from; the window then runs with the built-in presets.
  for (const std::wstring& warning : ConfigWarnings(report)) Say(L"warning: " + warning);
  if (!loaded) {
    QMessageBox::critical(nullptr, QString::fromWCharArray(kProgramName), "No preset could be loaded.");
    return kNoPresetExitCode;
  }
  t_MainWindow main_window(std::move(presets), std::make_unique<t_DbusServices>(QDBusConnection::sessionBus(),
                                                                                 QDBusConnection::systemBus(),
                                                                                 SoundPath()));
  window = &main_window;
  static const mox::process::t_WakeSource stop_wake;
  QSocketNotifier stop(static_cast<int>(stop_wake.Waitable()), QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &application, [] {
    stop_wake.Take();
    QCoreApplication::exit(0);  // without the close question: the signal has decided
  });
  InstallStopSignals(stop_wake);
  main_window.show();
  main_window.StartQueue();
  // As the command-line program does: a path that names nothing is said, the others are queued.
  std::vector<std::wstring> existing;
  for (const std::wstring& path : paths) {
    if (mox::sys::PathExists(path)) {
      existing.push_back(path);
    } else {
      Say(L"no such file or folder: " + path);
    }
  }
  main_window.AddPaths(existing);
  const int result = application.exec();
  window = nullptr;
  return result;
}
