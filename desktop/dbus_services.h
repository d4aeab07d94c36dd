// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's services over D-Bus: the launcher-entry interface that docks
// and task bars read, desktop notifications, logind (the inhibitor lock,
// suspend, power off) and the session manager (log off). Every request is a
// polite one: the user's session may still refuse or ask.
#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QStringList>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include "desktop/services.h"

class t_DbusServices final : public t_DesktopServices {
 public:
  // `session` carries the launcher entry, the notifications and the session
  // manager; `system` carries logind. Tests give both as one private bus.
  t_DbusServices(QDBusConnection session, QDBusConnection system, QString sound_path);

  void ShowProgress(bool visible, double fraction, bool paused) override;
  void Notify(const QString& summary, const QString& body) override;
  void KeepAwake(bool keep) override;
  void OpenFile(const QString& path) override;
  void OpenUrl(const QString& address) override;
  void ShowInFolder(const QString& path) override;

  bool PlayDoneSound() override;
  void InformationBeep() override;
  void SuspendComputer() override;
  void LogOffUser() override;
  void PowerOff() override;

 private:
  // Starts the first of `players`; the rest follow if it cannot play.
  void TryPlayer(QStringList players);
  // Calls each in turn on the session bus until one succeeds.
  void CallInTurn(QList<QDBusMessage> calls);

  QDBusConnection session_;
  QDBusConnection system_;
  QString sound_path_;
  QDBusUnixFileDescriptor inhibitor_;  // held while the computer must stay awake
  bool want_awake_ = false;
  bool asking_ = false;  // an Inhibit call awaits its answer
  QObject owner_;        // owns the pending calls' watchers
};

// The desktop file's name the launcher entry names: application://kivra-encoder.desktop
inline constexpr const char* kDesktopEntryUri = "application://kivra-encoder.desktop";
