// kivra-encoder: the queue in a desktop window. Loads the presets as the
// other front-ends do, hands its paths to a window that already runs, or
// opens the window with them queued.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "desktop/dbus_services.h"
#include "desktop/main_window.h"
#include "desktop/single_instance.h"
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::wstring> paths;
  QString socket_path;
  {
    // A later start hands its paths to the window that runs, and needs no
    // display of its own for that.
    const QCoreApplication probe(argc, argv);
    // A relative path is taken against the folder the program was started in.
    for (const QString& argument : QCoreApplication::arguments().mid(1))
      paths.push_back(mox::sys::AbsolutePath(argument.toStdWString()));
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
  if (!LoadPresets(presets, report)) {
    QMessageBox::critical(nullptr, QString::fromWCharArray(kProgramName), "No preset could be loaded.");
    return kNoPresetExitCode;
  }
  t_MainWindow main_window(std::move(presets), std::make_unique<t_DbusServices>(QDBusConnection::sessionBus(),
                                                                                 QDBusConnection::systemBus(),
                                                                                 SoundPath()));
  window = &main_window;
  main_window.show();
  main_window.StartQueue();
  main_window.AddPaths(paths);
  const int result = application.exec();
  window = nullptr;
  return result;
}
