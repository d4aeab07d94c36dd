// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's services against a private session bus (Debian's
// dbus-daemon, started by the test) on which a recorder of the tests' own
// owns the names of the notification server, logind, the session manager
// and the file manager: it records what it is asked and answers as they do.
// Nothing real is suspended or powered off.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/desktop/qt_print.h"
#include <poll.h>
#include <unistd.h>

#include <memory>

#include "desktop/dbus_services.h"

namespace {

// Every method call on its path, as "interface.member arguments"; Inhibit is
// answered with the writing end of a pipe, whose reading end tells when the
// caller let go of the lock.
class t_RecordingObject final : public QDBusVirtualObject {
 public:
  explicit t_RecordingObject(QStringList& calls) : calls_(calls) {}
  ~t_RecordingObject() override {
    for (int fd : lock_ends) close(fd);
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QStringList arguments;
    for (const QVariant& argument : message.arguments()) {
      if (argument.canConvert<QString>()) {
        arguments << argument.toString();
      } else if (argument.userType() == qMetaTypeId<QDBusArgument>()) {
        arguments << "[...]";
      } else {
        arguments << argument.typeName();
      }
    }
    calls_ << message.interface() + "." + message.member() + " " + arguments.join(",");
    if (message.member() == "Inhibit") {
      int ends[2];
      if (pipe(ends) != 0) return false;
      lock_ends.push_back(ends[0]);
      connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
      close(ends[1]);  // the reply carried its own copy
      return true;
    }
    if (message.member() == "Notify") {
      connection.send(message.createReply(QVariant::fromValue(7u)));
      return true;
    }
    connection.send(message.createReply());
    return true;
  }
  // True while some caller still holds the lock handed out `index`-th.
  bool LockHeld(size_t index) const {
    pollfd watch{lock_ends.at(index), POLLIN, 0};
    return poll(&watch, 1, 0) == 0;  // an ended pipe reads as hung up
  }
  std::vector<int> lock_ends;

 private:
  QStringList& calls_;
};

// Receives the launcher entry's signal.
class t_SignalRecorder final : public QObject {
  Q_OBJECT
 public:
  QStringList updates;
 public slots:
  void Update(const QString& app, const QVariantMap& properties) {
    updates << QString("%1 progress=%2 visible=%3 urgent=%4")
                   .arg(app)
                   .arg(properties.value("progress").toDouble())
                   .arg(properties.value("progress-visible").toBool())
                   .arg(properties.value("urgent").toBool());
  }
};

class DesktopBus : public testing::Test {
 protected:
  void SetUp() override {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(10000)) << "dbus-daemon could not be started (package dbus-daemon)";
    ASSERT_TRUE(daemon_.waitForReadyRead(10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
    QDBusConnection service = QDBusConnection::connectToBus(address_, "ke-recorder");
    ASSERT_TRUE(service.isConnected());
    for (const char* name : {"org.freedesktop.Notifications", "org.freedesktop.login1", "org.gnome.SessionManager",
                             "org.freedesktop.FileManager1", "org.kde.LogoutPrompt"})
      ASSERT_TRUE(service.registerService(name)) << name;
    for (const char* path : {"/org/freedesktop/Notifications", "/org/freedesktop/login1",
                             "/org/gnome/SessionManager", "/org/freedesktop/FileManager1", "/LogoutPrompt"}) {
      objects_.push_back(std::make_unique<t_RecordingObject>(calls));
      ASSERT_TRUE(service.registerVirtualObject(path, objects_.back().get()));
    }
    ASSERT_TRUE(service.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &signals_,
                                SLOT(Update(QString, QVariantMap))));
    service_ = std::make_unique<QDBusConnection>(service);
    QDBusConnection window = QDBusConnection::connectToBus(address_, "ke-window");
    ASSERT_TRUE(window.isConnected());
    services = std::make_unique<t_DbusServices>(window, window, QString());
  }
  void TearDown() override {
    services.reset();
    service_.reset();
    QDBusConnection::disconnectFromBus("ke-window");
    QDBusConnection::disconnectFromBus("ke-recorder");
    objects_.clear();
    daemon_.kill();
    daemon_.waitForFinished();
  }
  bool WaitForCalls(int count) {
    return QTest::qWaitFor([&] { return calls.size() >= count; }, 5000);
  }
  const t_RecordingObject& Login1() const { return *objects_[1]; }

  QStringList calls;
  std::unique_ptr<t_DbusServices> services;
  std::unique_ptr<QDBusConnection> service_;
  t_SignalRecorder signals_;

 private:
  QProcess daemon_;
  QString address_;
  std::vector<std::unique_ptr<t_RecordingObject>> objects_;
};

TEST_F(DesktopBus, TheLauncherEntryHearsTheProgressAndThePause) {
  services->ShowProgress(true, 0.37, false);
  services->ShowProgress(true, 0.37, true);
  services->ShowProgress(false, 0, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signals_.updates.size() >= 3; }, 5000));
  EXPECT_EQ(signals_.updates, (QStringList{
                                  "application://kivra-encoder.desktop progress=0.37 visible=1 urgent=0",
                                  "application://kivra-encoder.desktop progress=0.37 visible=1 urgent=1",
                                  "application://kivra-encoder.desktop progress=0 visible=0 urgent=0",
                              }));
}

TEST_F(DesktopBus, NotificationsReachTheServer) {
  services->Notify("Kivra Encoder", "The queue is finished");
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(calls, QStringList{"org.freedesktop.Notifications.Notify Kivra Encoder,0,kivra-encoder,Kivra Encoder,"
                               "The queue is finished,,[...],-1"});
}

// One lock while kept awake, whatever the number of refreshes; let go when
// no longer wanted, and a late answer to an unwanted lock is let go at once.
TEST_F(DesktopBus, TheInhibitorLockIsTakenOnceAndReleased) {
  services->KeepAwake(true);
  services->KeepAwake(true);
  ASSERT_TRUE(WaitForCalls(1));
  QTest::qWait(100);
  EXPECT_EQ(calls, QStringList{"org.freedesktop.login1.Manager.Inhibit sleep:idle,Kivra Encoder,Encoding video,block"});
  ASSERT_EQ(Login1().lock_ends.size(), 1u);
  EXPECT_TRUE(Login1().LockHeld(0));
  services->KeepAwake(false);
  EXPECT_FALSE(Login1().LockHeld(0));

  services->KeepAwake(true);
  services->KeepAwake(false);  // before the answer
  ASSERT_TRUE(QTest::qWaitFor([&] { return Login1().lock_ends.size() == 2; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Login1().LockHeld(1); }, 5000));
}

// Each choice of "After encoding" reaches its service once, asked politely
// (logind's "interactive", the session manager's normal log-off).
TEST_F(DesktopBus, EachAfterQueueActionReachesItsServiceOnce) {
  const struct {
    int index;
    QString call;
  } cases[] = {
      {2, "org.freedesktop.login1.Manager.Suspend true"},
      {3, "org.gnome.SessionManager.Logout 0"},
      {4, "org.freedesktop.login1.Manager.PowerOff true"},
  };
  for (const auto& test : cases) {
    calls.clear();
    RunAfterAction(AfterActionAt(test.index), *services);
    ASSERT_TRUE(WaitForCalls(1)) << test.index;
    QTest::qWait(100);
    EXPECT_EQ(calls, QStringList{test.call});
  }
  calls.clear();
  RunAfterAction(AfterActionAt(0), *services);
  QTest::qWait(200);
  EXPECT_TRUE(calls.isEmpty());
}

// A desktop without GNOME's session manager is asked through Plasma's
// log-off prompt.
TEST_F(DesktopBus, LogOffFallsBackToTheNextSessionManager) {
  ASSERT_TRUE(service_->unregisterService("org.gnome.SessionManager"));
  services->LogOffUser();
  ASSERT_TRUE(WaitForCalls(1));
  QTest::qWait(100);
  EXPECT_EQ(calls, QStringList{"org.kde.LogoutPrompt.promptLogout "});
}

// Without a sound to play the program's beep stands in: a notification the
// server plays its own sound for.
TEST_F(DesktopBus, AFailedSoundBecomesTheNotificationSound) {
  RunAfterAction(AfterActionAt(1), *services);
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_TRUE(calls[0].startsWith("org.freedesktop.Notifications.Notify Kivra Encoder,0,")) << calls[0].toStdString();
}

TEST_F(DesktopBus, TheFileManagerSelectsTheFile) {
  services->ShowInFolder("/clips/a b.mp4");
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(calls, QStringList{"org.freedesktop.FileManager1.ShowItems file:///clips/a b.mp4,"});
}

}  // namespace

#include "dbus_test.moc"
