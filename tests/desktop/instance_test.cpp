// SPDX-License-Identifier: GPL-2.0-or-later
// One window per user: where the socket may live, the lock that decides, and
// the real program handing its paths to a window that is busy, that ends
// before it answers, or that several starts race to become.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/instance_posix.h"
#include "desktop/single_instance.h"
#include "sys/text.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Bytes(const std::wstring& path) { return mox::sys::ToSystemName(path); }

// A runtime folder as the system makes it: the user's own, closed to others.
struct t_Runtime {
  t_Runtime() {
    folder = Bytes(temp.Path()) + "run";
    mkdir(folder.c_str(), 0700);
  }
  ke_test::t_TempFolder temp;
  std::string folder;
  std::string Socket() const { return folder + "/kivra-encoder.socket"; }
  std::string Lock() const { return folder + "/kivra-encoder.lock"; }
};

// The program started as a user would, without a display of its own.
struct t_Start {
  t_Start(const t_Runtime& runtime, const QStringList& arguments, const std::string& runtime_folder = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_folder.empty() ? runtime.folder
                                                                                         : runtime_folder));
    environment.insert("XDG_STATE_HOME", QString::fromStdString(runtime.folder + "/state"));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(runtime.folder));
    process.start(KE_DESKTOP_PROGRAM, arguments);
    process.waitForStarted();
  }
  ~t_Start() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
  }
  QProcess process;
};

void PumpUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

TEST(DesktopInstance, TheSocketLivesOnlyInAFolderOfTheUsersOwn) {
  ke_test::t_TempFolder temp;
  const std::string base = Bytes(temp.Path());
  mkdir((base + "own").c_str(), 0700);
  mkdir((base + "open").c_str(), 0755);
  chmod((base + "open").c_str(), 0755);
  mkdir((base + "other").c_str(), 0700);
  const bool can_chown = chown((base + "other").c_str(), 1, 1) == 0;
  ke_test::WriteFile(temp / L"file", "x");
  symlink((base + "own").c_str(), (base + "link").c_str());
  struct t_Case {
    const char* name;
    const char* value;  // null: unset
    bool accepted;
  };
  const std::string own = base + "own", open = base + "open", other = base + "other", file = base + "file",
                    link = base + "link";
  const t_Case cases[] = {
      {"unset", nullptr, false},          {"empty", "", false},
      {"relative", "run", false},         {"the user's own", own.c_str(), true},
      {"open to others", open.c_str(), false}, {"a file", file.c_str(), false},
      {"a link to the user's folder", link.c_str(), false},
      {"another user's", other.c_str(), !can_chown},
  };
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  for (const t_Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.value == nullptr) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", test.value, 1);
    }
    std::string why;
    const std::string folder = UserRuntimeFolder(why);
    EXPECT_EQ(!folder.empty(), test.accepted) << why;
    EXPECT_EQ(why.empty(), test.accepted);
  }
  qputenv("XDG_RUNTIME_DIR", saved);

  // The program says why and stops: no window, no socket anywhere else.
  t_Runtime runtime;
  t_Start start(runtime, {"clip.avi"}, open);
  ASSERT_TRUE(start.process.waitForFinished(10000));
  EXPECT_EQ(start.process.exitCode(), 1);
  EXPECT_TRUE(start.process.readAllStandardError().contains("XDG_RUNTIME_DIR"));
}

TEST(DesktopInstance, TheLockHasOneHolderAtATime) {
  t_Runtime runtime;
  t_InstanceLock first, second;
  EXPECT_TRUE(first.TryTake(runtime.Lock()));
  EXPECT_FALSE(second.TryTake(runtime.Lock()));
  first = t_InstanceLock();
  EXPECT_TRUE(second.TryTake(runtime.Lock()));
}

TEST(DesktopInstance, HandOverMessagesKeepEveryByteAndRejectNonsense) {
  const std::vector<std::string> paths{"/a/clip.avi", std::string("/b/\xff\xfe.avi"), "", "line\nfeed"};
  const std::string message = EncodeHandOver(paths);
  std::vector<std::string> read;
  bool bad = false;
  for (size_t cut = 0; cut < message.size(); ++cut)
    EXPECT_FALSE(DecodeHandOver(message.substr(0, cut), read, bad) || bad) << cut;
  ASSERT_TRUE(DecodeHandOver(message, read, bad));
  EXPECT_EQ(read, paths);
  EXPECT_FALSE(DecodeHandOver(std::string("\xff\xff\xff\xff", 4), read, bad));
  EXPECT_TRUE(bad);
}

// The test is the window: it holds the lock and listens, but its loop is
// busy for longer than any timeout a start might have had. The start waits,
// and the paths (a name that is not UTF-8, "dir/." as written) arrive once.
TEST(DesktopInstance, ABusyWindowReceivesTheHandOverExactlyOnce) {
  t_Runtime runtime;
  t_InstanceLock lock;
  ASSERT_TRUE(lock.TryTake(runtime.Lock()));
  std::vector<std::vector<std::wstring>> received;
  t_InstanceServer server(QString::fromStdString(runtime.Socket()),
                          [&](const std::vector<std::wstring>& paths) { received.push_back(paths); });
  ASSERT_TRUE(server.Listen());
  const std::string odd = "/x/caf\xe9.avi";  // Latin-1, not UTF-8
  t_Start start(runtime, {QString::fromLatin1("dir/."), QString::fromStdString("/y/plain.avi")});
  QThread::msleep(3500);  // busy: nothing is read meanwhile
  EXPECT_EQ(start.process.state(), QProcess::Running);
  PumpUntil([&] { return start.process.state() == QProcess::NotRunning; }, 10000);
  EXPECT_EQ(start.process.exitCode(), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (std::vector<std::wstring>{mox::sys::FromSystemName(runtime.folder) + L"/dir/.",
                                                    L"/y/plain.avi"}));

  // Raw bytes, as a file manager would pass them.
  received.clear();
  const std::string variable = "XDG_RUNTIME_DIR=" + runtime.folder;
  char* const arguments[] = {const_cast<char*>(KE_DESKTOP_PROGRAM), const_cast<char*>(odd.c_str()), nullptr};
  char* const environment[] = {const_cast<char*>(variable.c_str()), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    execve(KE_DESKTOP_PROGRAM, arguments, environment);
    _exit(127);
  }
  int status = -1;
  PumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(received.size(), 1u);
  ASSERT_EQ(received[0].size(), 1u);
  EXPECT_EQ(Bytes(received[0][0]), odd);
}

// Several starts at once with no window: one becomes it, the others hand
// their paths to it and end; a start waiting on a window that ends without
// answering becomes the window itself.
TEST(DesktopInstance, StartsRacingMakeOneWindow) {
  t_Runtime runtime;
  std::vector<std::unique_ptr<t_Start>> starts;
  for (int i = 0; i < 4; ++i) starts.push_back(std::make_unique<t_Start>(runtime, QStringList{}));
  PumpUntil([&] {
    int running = 0;
    for (auto& start : starts) running += start->process.state() != QProcess::NotRunning;
    return running <= 1;
  }, 20000);
  QThread::msleep(300);
  int windows = 0;
  for (auto& start : starts) {
    if (start->process.state() != QProcess::NotRunning) {
      ++windows;
      continue;
    }
    EXPECT_EQ(start->process.exitCode(), 0) << start->process.readAllStandardError().toStdString();
  }
  EXPECT_EQ(windows, 1);
  for (auto& start : starts) {
    if (start->process.state() == QProcess::NotRunning) continue;
    start->process.terminate();  // SIGTERM ends it as closing does
    ASSERT_TRUE(start->process.waitForFinished(10000));
    EXPECT_EQ(start->process.exitCode(), 0);
  }

  // A window that never answers and then ends: the waiting start takes over.
  {
    t_InstanceLock lock;
    ASSERT_TRUE(lock.TryTake(runtime.Lock()));
    auto silent = std::make_unique<t_InstanceServer>(QString::fromStdString(runtime.Socket()),
                                                     [](const std::vector<std::wstring>&) {});
    ASSERT_TRUE(silent->Listen());
    t_Start waiting(runtime, {});
    QThread::msleep(1000);
    EXPECT_EQ(waiting.process.state(), QProcess::Running);
    silent.reset();
    lock = t_InstanceLock();
    // It becomes the window: a later start hands over to it and ends.
    QThread::msleep(1500);
    t_Start later(runtime, {});
    ASSERT_TRUE(later.process.waitForFinished(10000));
    EXPECT_EQ(later.process.exitCode(), 0);
    EXPECT_EQ(waiting.process.state(), QProcess::Running);
    waiting.process.terminate();
    EXPECT_TRUE(waiting.process.waitForFinished(10000));
  }
}

}  // namespace
