// SPDX-License-Identifier: GPL-2.0-or-later
// The queue's journal: its form read back whatever it holds, journals that
// are damaged, newer or name what is gone, the question at start through
// the real window, a journal that cannot be written, and the real program
// killed mid-encode, its queue restored and encoded from the beginning.
#include <QComboBox>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "desktop/journal.h"
#include "desktop/main_window.h"
#include "desktop/restore.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/desktop/recorder.h"
#include "tests/encode/encode_fixture.h"
#include "tests/support/preset_maker.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "texts/texts.h"

namespace {

using ke_test::MakePreset;

// The journal functions, `mkdir` and the environment take the system's byte form of a path, while
// entries and windows hold wide strings. The conversion has to be reversible, even for names that
// are not UTF-8.
std::string Bytes(const std::wstring& path) { return mox::sys::ToSystemName(path); }

t_JournalEntry Entry(const std::wstring& preset, const std::wstring& source, bool failed = false) {
  t_JournalEntry entry;
  entry.preset = preset;
  entry.source = source;
  entry.failed = failed;
  if (failed) {
    entry.error_code = t_TaskError::MakeAvisStartFailed;
    entry.error_detail = 0x46465648;
    entry.error_path = source;
    entry.error_found = L"FFVH";
  }
  return entry;
}

TEST(DesktopJournal, ReadsBackWhatItWroteAndTellsDamageFromAnEnd) {
  // The sources are chosen to collide with the journal's own marks: a tab and a line feed like
  // those between its fields and records, "12:34" like a length before its text, and a byte that
  // is not valid UTF-8.
  const std::vector<t_JournalEntry> entries{
      Entry(L"fast", L"/a/clip.avi"), Entry(L"best", L"/b/\ttab\nline.avi", true),
      Entry(L"fast", mox::sys::FromSystemName("/c/caf\xe9.avi")), Entry(L"fast", L"/d/12:34.avi")};
  const std::string whole = EncodeJournal(entries);
  t_JournalRead read = DecodeJournal(whole);
  EXPECT_FALSE(read.damaged);
  EXPECT_FALSE(read.newer);
  EXPECT_EQ(read.entries, entries);
  EXPECT_EQ(Bytes(read.entries[2].source), "/c/caf\xe9.avi");

  // The first entry is pending, so the first "failed" opens the second record. Cutting ten bytes
  // after it leaves one whole entry and a piece of the next, hence the expected count of 1.
  const size_t second = whole.find("failed");
  struct t_Case {
    const char* name;
    std::string bytes;
    size_t entries;
    bool damaged, newer;
  };
  // Searched from the back, where the closing count stands. The replacement has the same length,
  // so nothing but the number is wrong, and the four entries are still expected back.
  std::string wrong_count = whole;
  wrong_count.replace(wrong_count.rfind("end\t4"), 5, "end\t5");
  // The first 7 standing alone between tabs is the error code of the second entry. Reading stops
  // there, so one entry survives although two sound ones follow.
  std::string bad_number = whole;
  bad_number.replace(bad_number.find("\t7\t"), 3, "\tx\t");
  const t_Case cases[] = {
      {"empty", "", 0, true, false},
      {"not a journal", "hello\n", 0, true, false},
      {"the header alone", "kivra-encoder queue 1\n", 0, true, false},
      {"cut inside the second task", whole.substr(0, second + 10), 1, true, false},
      {"cut before the count", whole.substr(0, whole.size() - 3), 4, true, false},
      {"a count that does not match", wrong_count, 4, true, false},
      {"a letter for a number", bad_number, 1, true, false},
      {"bytes after the end", whole + "x", 4, true, false},
      {"a length past the end", "kivra-encoder queue 1\npending\t999999:x", 0, true, false},
      {"a newer version", "kivra-encoder queue 2\nsomething else\n", 0, false, true},
      {"zero bytes", std::string(64, '\0'), 0, true, false},
  };
  // Damage does not discard what was read before it: the entries already complete are returned
  // together with the flag. A newer version sets `newer` and leaves `damaged` false, so the two
  // can be told to the user differently.
  for (const t_Case& test : cases) {
    SCOPED_TRACE(test.name);
    read = DecodeJournal(test.bytes);
    EXPECT_EQ(read.entries.size(), test.entries);
    EXPECT_EQ(read.damaged, test.damaged);
    EXPECT_EQ(read.newer, test.newer);
  }
}

struct t_Window {
  t_Window()
      : recorded(std::make_shared<ke_test::t_Recorded>()),
        window({MakePreset(L"fast").Suffix(L"_fast"), MakePreset(L"best").Off().Suffix(L"_best")},
               std::make_unique<ke_test::t_RecordingServices>(recorded)) {
    // Answers yes at once to whatever the window asks, so that no question holds up the test.
    window.ask = [](const QString&) { return true; };
  }
  std::vector<t_Preset> Presets() {
    // The lambda returns by value, so the caller gets a copy of the presets and keeps no reference
    // into the engine after `Access` ends.
    return window.Engine().Access([](t_Engine& engine) { return engine.Presets(); });
  }
  // Has to stay declared before `window`: members are initialised in declaration order, and the
  // window's services are built from this pointer.
  std::shared_ptr<ke_test::t_Recorded> recorded;
  t_MainWindow window;
};

// What cannot be restored is named; the rest is asked about and queued, a
// failed task as failed; a No leaves no journal behind.
TEST(DesktopJournal, TheNextStartOffersTheUnfinishedTasks) {
  ke_test::t_TempFolder folder;
  ke_test::WriteFile(folder / L"a.avi", "x");
  ke_test::WriteFile(folder / L"b.avi", "x");
  const std::string path = Bytes(folder / L"state/kivra-encoder/queue");
  std::string error;
  // Of the four, the first and third can be restored. The second names a preset the window lacks,
  // and the fourth a file that was never created.
  const std::string whole = EncodeJournal({Entry(L"fast", folder / L"a.avi"), Entry(L"gone", folder / L"a.avi"),
                                           Entry(L"best", folder / L"b.avi", true),
                                           Entry(L"fast", folder / L"missing.avi")});
  // Two bytes less spoil the closing count but leave all four entries whole, so the damage warning
  // and the restoring are tested together.
  ASSERT_TRUE(WriteJournalFile(path, whole.substr(0, whole.size() - 2), error)) << error;  // cut short
  {
    t_Window w;
    QStringList questions, warnings;
    const size_t restored = OfferRestore(
        path, w.window, w.Presets(),
        [&](const QString& question) {
          questions << question;
          return true;
        },
        [&](const QString& warning) { warnings << warning; });
    EXPECT_EQ(restored, 2u);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("2")) << questions[0].toStdString();
    // One warning carries everything: the missing preset, the missing file and the damage. The
    // checks below look for each in the same text.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("gone")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QString::fromStdWString(folder / L"missing.avi"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QString::fromWCharArray(ResourceText(text_id::kJournalDamaged))));
    w.window.Refresh();
    ASSERT_EQ(w.window.Model().rowCount(), 2);
    // The name is the source's without its extension plus the preset's suffix: a.avi with "_fast"
    // gives a_fast.
    EXPECT_EQ(w.window.Model().Rows()[0]->file, L"a_fast");
    EXPECT_EQ(w.window.Model().Rows()[0]->state, t_TaskState::Pending);
    EXPECT_EQ(w.window.Model().Rows()[1]->state, t_TaskState::Error);
    EXPECT_EQ(w.window.Model().Rows()[1]->error_found, L"FFVH");

    // Kept from now on: the journal holds both again, whole.
    w.window.KeepJournal(path);
    // The file is read back directly below, so the write must have happened by then.
    w.window.FlushJournal();
    std::string bytes;
    bool missing = false;
    ASSERT_TRUE(ReadJournalFile(path, bytes, missing));
    const t_JournalRead read = DecodeJournal(bytes);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.entries.size(), 2u);
    // Removed from the queue, then closed: nothing is left to keep.
    w.window.RemoveTasks(t_RemoveCommand::RemoveAll, 0);
  }
  // Checked after the block because the window's destruction is part of the case: an emptied queue
  // must leave no file once the window is gone.
  EXPECT_FALSE(mox::sys::PathExists(mox::sys::FromSystemName(path)));

  // Declined: nothing is kept.
  ASSERT_TRUE(WriteJournalFile(path, EncodeJournal({Entry(L"fast", folder / L"a.avi")}), error));
  {
    t_Window w;
    EXPECT_EQ(OfferRestore(path, w.window, w.Presets(), [](const QString&) { return false; },
                           [](const QString&) {}),
              0u);
    w.window.Refresh();
    EXPECT_EQ(w.window.Model().rowCount(), 0);
  }
  EXPECT_FALSE(mox::sys::PathExists(mox::sys::FromSystemName(path)));

  // A newer version's journal is left for it; no question is asked.
  ASSERT_TRUE(WriteJournalFile(path, "kivra-encoder queue 9\n", error));
  {
    t_Window w;
    QStringList warnings;
    // The question would be answered yes, so a result of 0 cannot come from a refusal.
    EXPECT_EQ(OfferRestore(path, w.window, w.Presets(), [](const QString&) { return true; },
                           [&](const QString& warning) { warnings << warning; }),
              0u);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QString::fromWCharArray(ResourceText(text_id::kJournalNewer))));
  }
  EXPECT_TRUE(mox::sys::PathExists(mox::sys::FromSystemName(path)));
}

// A journal that cannot be written is told once, and the window goes on.
TEST(DesktopJournal, AJournalThatCannotBeWrittenIsToldOnce) {
  ke_test::t_TempFolder folder;
  // A plain file in the folder's place makes creating the path fail for any user, root included,
  // which removed permissions would not.
  ke_test::WriteFile(folder / L"state", "a file where the folder should be");
  std::vector<std::string> errors;
  {
    t_JournalWriter writer(Bytes(folder / L"state/kivra-encoder/queue"),
                           [&](const std::string& error) { errors.push_back(error); });
    // Offers one, then two, then three rows, so each list differs from the one before and there is
    // something new to write each time.
    for (int i = 1; i <= 3; ++i) {
      std::vector<t_RowPointer> rows;
      for (int j = 0; j < i; ++j) {
        t_TaskRow row;
        row.serial = static_cast<uint64_t>(j + 1);
        rows.push_back(std::make_shared<const t_TaskRow>(row));
      }
      writer.Offer(rows);
      writer.Flush();
    }
  }
  // Counted after the writer is destroyed, so a second report from its destructor would show up
  // here as well.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("folder"), std::string::npos) << errors[0];
}

// A journal that could not be written (here a file stands where its folder
// should be; a full disk or a read-only home fail the same way) says so in
// the window's status bar, and the queue is written once it can be,
// without waiting for the queue to change; the message then goes.
TEST(DesktopJournal, AQueueThatCouldNotBeKeptIsKeptOnceItCanBe) {
  ke_test::t_TempFolder folder;
  ke_test::WriteFile(folder / L"a.avi", "x");
  ke_test::WriteFile(folder / L"state", "a file where the folder should be");
  const std::string path = Bytes(folder / L"state/kivra-encoder/queue");
  t_Window w;
  w.window.KeepJournal(path);
  w.window.AddPaths({folder / L"a.avi"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.statusBar()->currentMessage().isEmpty(); }, 10000));
  const QString told = w.window.statusBar()->currentMessage();
  EXPECT_TRUE(told.contains(QString::fromStdString(path))) << told.toStdString();
  EXPECT_TRUE(told.contains("folder")) << told.toStdString();

  ASSERT_EQ(std::remove(Bytes(folder / L"state").c_str()), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mox::sys::PathExists(mox::sys::FromSystemName(path)); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.statusBar()->currentMessage().isEmpty(); }, 10000));
  std::string bytes;
  bool missing = false;
  ASSERT_TRUE(ReadJournalFile(path, bytes, missing));
  const t_JournalRead read = DecodeJournal(bytes);
  EXPECT_FALSE(read.damaged);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].source, folder / L"a.avi");
}

// The journal on a full disk, then on a read-only home (a small tmpfs of
// its own, remounted read-only): the journal kept before stays whole, the
// window says what went wrong, the queue is kept once there is room, and a
// declined journal that cannot be removed says so rather than coming back
// in silence.
TEST(DesktopJournal, AFullDiskAndAReadOnlyHomeLoseNothingAndSaySo) {
  ke_test::t_SmallDisk disk(64);
  if (disk.Path().empty()) GTEST_SKIP() << disk.Why();
  ke_test::t_TempFolder folder;
  ke_test::WriteFile(folder / L"a.avi", "x");
  ke_test::WriteFile(folder / L"b.avi", "x");
  const std::string path = Bytes(disk.Path()) + "kivra-encoder/queue";
  const std::string kept_before = EncodeJournal({Entry(L"fast", folder / L"a.avi")});
  std::string error;
  ASSERT_TRUE(WriteJournalFile(path, kept_before, error)) << error;
  const std::wstring filler = disk.Path() + L"filler";
  {
    // Whatever room is left taken.
    FILE* fill = std::fopen(Bytes(filler).c_str(), "wb");
    ASSERT_NE(fill, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
    }
    std::fclose(fill);
  }
  const auto journal = [&] {
    std::string bytes;
    bool missing = false;
    return ReadJournalFile(path, bytes, missing) ? bytes : std::string();
  };
  {
    t_Window w;
    w.window.KeepJournal(path);
    w.window.AddPaths({folder / L"a.avi", folder / L"b.avi"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.statusBar()->currentMessage().isEmpty(); }, 10000));
    const QString told = w.window.statusBar()->currentMessage();
    EXPECT_TRUE(told.contains(QString::fromStdString(path))) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << told.toStdString();
    EXPECT_EQ(journal(), kept_before);
    EXPECT_FALSE(mox::sys::PathExists(mox::sys::FromSystemName(path + ".new")));

    ASSERT_EQ(std::remove(Bytes(filler).c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DecodeJournal(journal()).entries.size() == 2; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.statusBar()->currentMessage().isEmpty(); }, 10000));
  }
  // The window closed with its two tasks: the journal keeps them.
  const std::string kept = journal();
  ASSERT_EQ(DecodeJournal(kept).entries.size(), 2u);

  ASSERT_EQ(mount(nullptr, Bytes(disk.Path()).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  {
    t_Window w;
    QStringList warnings;
    EXPECT_EQ(OfferRestore(path, w.window, w.Presets(), [](const QString&) { return false; },
                           [&](const QString& warning) { warnings << warning; }),
              0u);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << warnings[0].toStdString();
    // Restored instead, with the home still read-only: the queue runs and
    // the window says the journal cannot follow it.
    EXPECT_EQ(OfferRestore(path, w.window, w.Presets(), [](const QString&) { return true; },
                           [&](const QString& warning) { warnings << warning; }),
              2u);
    w.window.KeepJournal(path);
    w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.statusBar()->currentMessage().isEmpty(); }, 10000));
    EXPECT_TRUE(w.window.statusBar()->currentMessage().contains(QString::fromLocal8Bit(std::strerror(EROFS))));
  }
  EXPECT_EQ(journal(), kept);
}

// The real program killed with SIGKILL while it encodes: its journal holds
// the clip, and a window given it encodes the clip from the beginning (the
// working folder left behind is cleaned as any left-over one).
TEST(DesktopJournal, AQueueKilledMidEncodeIsRestoredAndFinished) {
  ke_test::t_TempFolder folder;
  const std::wstring clip = folder / L"clip.avi";
  ke_test::MakeClip(clip, "320x240", false, "huffyuv");
  const std::string run = Bytes(folder / L"run");
  // Closed to others because the program refuses a runtime folder that is open to them and would
  // exit before encoding.
  mkdir(run.c_str(), 0700);
  const std::string state = Bytes(folder / L"state");
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Its own runtime folder keeps the program from handing the clip to a window the user already
  // has open, and the dead bus address keeps it from the real desktop services.
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(run));
  environment.insert("XDG_STATE_HOME", QString::fromStdString(state));
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(KE_DESKTOP_PROGRAM, {QString::fromStdWString(clip)});
  ASSERT_TRUE(program.waitForStarted());
  const std::wstring workspace = folder / L"TEMP Kivra Encoder";
  const std::string journal = state + "/kivra-encoder/queue";
  // Both must exist before the kill: the working folder shows that encoding has begun, the journal
  // that there is a queue to restore.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return mox::sys::PathExists(workspace) && mox::sys::PathExists(mox::sys::FromSystemName(journal));
  }, 20000)) << program.readAllStandardError().toStdString();
  // SIGKILL cannot be caught, so the program gets no chance to tidy its journal or its working
  // folder.
  kill(static_cast<pid_t>(program.processId()), SIGKILL);
  program.waitForFinished();

  std::string bytes;
  bool missing = false;
  ASSERT_TRUE(ReadJournalFile(journal, bytes, missing));
  const t_JournalRead read = DecodeJournal(bytes);
  EXPECT_FALSE(read.damaged);
  ASSERT_GE(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].source, clip);
  EXPECT_FALSE(read.entries[0].failed);

  auto recorded = std::make_shared<ke_test::t_Recorded>();
  // Entries refer to presets by name, so the window needs the presets the program used; an entry
  // whose preset is not found would be dropped and the count below would fall short.
  const std::vector<t_Preset> presets = ke_test::BuiltInPresets();
  t_MainWindow window(presets, std::make_unique<ke_test::t_RecordingServices>(recorded));
  const size_t restored =
      OfferRestore(journal, window, presets, [](const QString&) { return true; }, [](const QString&) {});
  EXPECT_EQ(restored, read.entries.size());
  // Chosen before the start, since the action marks the end of the queue: the recorded "suspend"
  // is what the wait below watches for.
  window.after_combo->setCurrentIndex(2);  // sleep: reaches the recorder only
  window.StartQueue();
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded->calls.contains("suspend"); }, 120000))
      << recorded->calls.join("\n").toStdString();
  window.Refresh();
  for (const t_RowPointer& row : window.Model().Rows()) EXPECT_EQ(row->state, t_TaskState::Done) << row->file;
  EXPECT_FALSE(mox::sys::PathExists(workspace));
}

}  // namespace
