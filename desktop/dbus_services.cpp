// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/dbus_services.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include "sys/version.h"

namespace {

const char kLogin1Service[] = "org.freedesktop.login1";
const char kLogin1Path[] = "/org/freedesktop/login1";
const char kLogin1Manager[] = "org.freedesktop.login1.Manager";
// A played sound that takes longer than this is cut short.
constexpr int kSoundMilliseconds = 15000;

}  // namespace

t_DbusServices::t_DbusServices(QDBusConnection session, QDBusConnection system, QString sound_path)
    : session_(std::move(session)), system_(std::move(system)), sound_path_(std::move(sound_path)) {}

// The interface has progress and "urgent" but no paused state: a paused
// queue waits for the user, so its entry asks for attention.
void t_DbusServices::ShowProgress(bool visible, double fraction, bool paused) {
  QDBusMessage signal =
      QDBusMessage::createSignal("/com/kivra/encoder", "com.canonical.Unity.LauncherEntry", "Update");
  QVariantMap properties;
  properties["progress"] = fraction;
  properties["progress-visible"] = visible;
  properties["urgent"] = visible && paused;
  signal << QString(kDesktopEntryUri) << properties;
  session_.send(signal);
}

void t_DbusServices::Notify(const QString& summary, const QString& body) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  QVariantMap hints;
  hints["desktop-entry"] = QString("kivra-encoder");
  call << QString::fromWCharArray(kProgramName) << 0u << QString("kivra-encoder") << summary << body
       << QStringList() << hints << -1;
  session_.asyncCall(call);
}

// The lock is the descriptor logind hands back; closing it releases the
// lock. The answer comes later (the window never waits on the bus); a lock
// that arrives after it is no longer wanted is closed at once.
void t_DbusServices::KeepAwake(bool keep) {
  want_awake_ = keep;
  if (!keep) {
    inhibitor_ = QDBusUnixFileDescriptor();
    return;
  }
  if (inhibitor_.isValid() || asking_) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, "Inhibit");
  call << QString("sleep:idle") << QString::fromWCharArray(kProgramName) << QString("Encoding video")
       << QString("block");
  asking_ = true;
  auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), &owner_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &owner_, [this, watcher] {
    watcher->deleteLater();
    asking_ = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isError()) return;  // no logind: the computer may sleep
    if (want_awake_) inhibitor_ = reply.value();
  });
}

void t_DbusServices::OpenFile(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void t_DbusServices::OpenUrl(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

// The file manager's own interface selects the file; without one the folder
// is opened.
void t_DbusServices::ShowInFolder(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), &owner_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &owner_, [watcher, path] {
    watcher->deleteLater();
    if (watcher->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  });
}

// The players Debian's desktops bring, tried in turn without waiting: each
// is started, and when it cannot play the sound the next is, and after the
// last the notification's sound stands in. The window goes on meanwhile.
bool t_DbusServices::PlayDoneSound() {
  if (sound_path_.isEmpty() || !QFileInfo::exists(sound_path_)) return false;
  QStringList players;
  for (const char* player : {"pw-play", "paplay", "aplay"}) {
    const QString program = QStandardPaths::findExecutable(player);
    if (!program.isEmpty()) players << program;
  }
  if (players.isEmpty()) return false;
  TryPlayer(players);
  return true;
}

void t_DbusServices::TryPlayer(QStringList players) {
  if (players.isEmpty()) {
    InformationBeep();
    return;
  }
  const QString program = players.takeFirst();
  auto* process = new QProcess(&owner_);
  auto* limit = new QTimer(process);
  limit->setSingleShot(true);
  // A player that hangs (a sound server that never answers) is given up.
  QObject::connect(limit, &QTimer::timeout, process, [process] { process->kill(); });
  auto ended = std::make_shared<bool>(false);
  auto next = [this, process, players, ended](bool played) {
    if (*ended) return;
    *ended = true;
    process->deleteLater();
    if (!played) TryPlayer(players);
  };
  QObject::connect(process, &QProcess::finished, &owner_, [next](int code, QProcess::ExitStatus status) {
    next(status == QProcess::NormalExit && code == 0);
  });
  QObject::connect(process, &QProcess::errorOccurred, &owner_, [next](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) next(false);
  });
  process->start(program, {sound_path_});
  limit->start(kSoundMilliseconds);
}

// The notification server plays its own sound for this one.
void t_DbusServices::InformationBeep() {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  QVariantMap hints;
  hints["sound-name"] = QString("complete");
  call << QString::fromWCharArray(kProgramName) << 0u << QString("kivra-encoder")
       << QString::fromWCharArray(kProgramName) << QString() << QStringList() << hints << 3000;
  session_.asyncCall(call);
  QApplication::beep();
}

// "interactive": the user may be asked for the right to do it.
void t_DbusServices::SuspendComputer() {
  QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, "Suspend");
  call << true;
  system_.asyncCall(call);
}

void t_DbusServices::PowerOff() {
  QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, "PowerOff");
  call << true;
  system_.asyncCall(call);
}

// The session managers asked in turn until one answers: GNOME's (mode 0,
// the normal log-off that lets programs object), then Plasma's and Xfce's
// prompts. Each shows the desktop's own question or log-off.
void t_DbusServices::LogOffUser() {
  QDBusMessage gnome = QDBusMessage::createMethodCall("org.gnome.SessionManager", "/org/gnome/SessionManager",
                                                      "org.gnome.SessionManager", "Logout");
  gnome << 0u;
  QDBusMessage plasma =
      QDBusMessage::createMethodCall("org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptLogout");
  QDBusMessage xfce = QDBusMessage::createMethodCall("org.xfce.SessionManager", "/org/xfce/SessionManager",
                                                     "org.xfce.Session.Manager", "Logout");
  xfce << true << true;
  CallInTurn({gnome, plasma, xfce});
}

void t_DbusServices::CallInTurn(QList<QDBusMessage> calls) {
  if (calls.isEmpty()) return;
  const QDBusMessage call = calls.takeFirst();
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), &owner_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &owner_, [this, watcher, calls] {
    watcher->deleteLater();
    if (watcher->isError()) CallInTurn(calls);
  });
}
