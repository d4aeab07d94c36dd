// SPDX-License-Identifier: GPL-2.0-or-later
// The real program on a private X server that dies mid-encode: the window
// loses its display, ends, and leaves no working folder and no tool behind,
// while its journal keeps the unfinished task for the next start.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "desktop/journal.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Bytes(const std::wstring& path) { return mox::sys::ToSystemName(path); }

// Processes whose command line names `text`.
int ProcessesNaming(const std::string& text) {
  const ke_test::t_CommandResult found = ke_test::RunCommand({"pgrep", "-f", "-c", text});
  return std::atoi(found.output.c_str());
}

TEST(DesktopDisplay, ALostDisplayEndsTheWindowAndRemovesItsWorkingFolder) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed: no private X server to take away";
  ke_test::t_TempFolder folder;
  // Long enough that the encoder still runs when the display goes.
  const std::wstring clip = folder / L"display lost.avi";
  const ke_test::t_CommandResult made =
      ke_test::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=640x480:rate=25:duration=60", "-c:v", "huffyuv", "file:" + Bytes(clip)});
  ASSERT_EQ(made.exit_code, 0) << made.output;

  QProcess server;
  server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
  ASSERT_TRUE(server.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.canReadLine(); }, 20000)) << "Xvfb gave no display";
  const QString display = ":" + QString::fromUtf8(server.readLine()).trimmed();

  const std::string run = Bytes(folder / L"run");
  mkdir(run.c_str(), 0700);
  const std::string state = Bytes(folder / L"state");
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(run));
  environment.insert("XDG_STATE_HOME", QString::fromStdString(state));
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(KE_DESKTOP_PROGRAM, {QString::fromStdWString(clip)});
  ASSERT_TRUE(program.waitForStarted());
  const std::wstring workspace = folder / L"TEMP Kivra Encoder";
  const std::string tool = Bytes(workspace) + "/x264";
  ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessesNaming(tool) > 0; }, 60000))
      << "no encoder started: " << program.readAll().toStdString();

  server.kill();
  server.waitForFinished();
  ASSERT_TRUE(program.waitForFinished(30000)) << "the window outlived its display";
  const std::string said = program.readAll().toStdString();
  EXPECT_FALSE(mox::sys::PathExists(workspace)) << said;
  EXPECT_EQ(ProcessesNaming(tool), 0) << said;
  // Not a normal end: the task stays in the journal, to be offered again.
  std::string bytes;
  bool missing = false;
  ASSERT_TRUE(ReadJournalFile(state + "/kivra-encoder/queue", bytes, missing)) << said;
  const t_JournalRead read = DecodeJournal(bytes);
  EXPECT_FALSE(read.damaged);
  ASSERT_FALSE(read.entries.empty()) << said;
  for (const t_JournalEntry& entry : read.entries) EXPECT_EQ(entry.source, clip);  // a task per preset ticked
}

}  // namespace
