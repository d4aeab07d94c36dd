// SPDX-License-Identifier: GPL-2.0-or-later
// The window never waits for the engine: while the engine's thread is held
// in a long step, every command, menu, drag and refresh of the window
// returns at once, and the commands take effect once the step is over; the
// table changes row by row, keeping the selection and the scroll position;
// a folder search can be cancelled.
#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "desktop/main_window.h"
#include "desktop/queue_view.h"
#include "tests/desktop/recorder.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::MakePreset;

struct t_Window {
  t_Window()
      : recorded(std::make_shared<ke_test::t_Recorded>()),
        window({MakePreset(L"fast").Suffix(L"_fast")}, std::make_unique<ke_test::t_RecordingServices>(recorded)) {
    window.ask = [this](const QString&) {
      ++questions;
      return true;
    };
  }
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Searching(); }, 10000));
    window.Refresh();
  }
  std::vector<uint64_t> Serials() {
    std::vector<uint64_t> serials;
    for (const t_RowPointer& row : window.Model().Rows()) serials.push_back(row->serial);
    return serials;
  }
  ke_test::t_TempFolder folder;
  std::shared_ptr<ke_test::t_Recorded> recorded;
  t_MainWindow window;
  int questions = 0;
};

TEST(DesktopResponsive, TheWindowAnswersWhileTheEngineIsHeldInAStep) {
  t_Window w;
  w.window.Engine().Access([&](t_Engine& engine) {
    for (wchar_t c = L'a'; c < L'e'; ++c) engine.EnqueueSource(w.folder / (std::wstring(1, c) + L".avi"));
    ke_test::SetTask(engine, 0, t_TaskState::Done, 100);
  });
  w.window.Engine().Access([](t_Engine& engine) { engine.TogglePause(); });  // nothing runs
  w.window.Refresh();
  w.window.StartQueue();
  w.window.resize(600, 400);
  w.window.show();

  // Another thread holds the engine as a long step would (a working folder
  // copied to a slow disk).
  std::atomic<bool> holding{false}, release{false};
  std::thread step([&] {
    w.window.Engine().Access([&](t_Engine&) {
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Everything the user does returns while the step lasts.
  w.window.AddPaths({w.folder / L"new.avi"});
  w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(1));
  w.window.MoveTask(w.window.Model().SerialAt(3), w.window.Model().SerialAt(2));
  w.window.RetryTask(w.window.Model().SerialAt(0));
  w.window.preset_boxes[0]->click();
  w.window.preset_boxes[0]->click();
  std::unique_ptr<QMenu> menu(w.window.MakeTaskMenu(2));
  EXPECT_NE(menu, nullptr);
  EXPECT_EQ(w.window.View().reorder_target(3, 2), 2);
  QTest::qWait(300);  // the search ends, its result waits for the engine
  w.window.Refresh();
  EXPECT_FALSE(release.load());
  EXPECT_EQ(w.window.Model().rowCount(), 4);  // nothing was carried out yet

  release = true;
  step.join();
  // Once the step is over the commands are carried out in their order:
  // b removed, d moved before c, a retried, and new.avi queued (sent when
  // its search had ended, after the others).
  ASSERT_TRUE(QTest::qWaitFor([&] {
    w.window.Refresh();
    return w.window.Model().rowCount() == 5;
  }, 5000));
  std::vector<std::wstring> files;
  for (const t_RowPointer& row : w.window.Model().Rows()) files.push_back(row->file);
  EXPECT_EQ(files, (std::vector<std::wstring>{L"a_fast", L"d_fast", L"c_fast", L"a_fast", L"new_fast"}));
}

// Adding and removing keeps the selected task selected and the view where
// it was; moving a task keeps the selection on the task that moved.
TEST(DesktopResponsive, TheTableKeepsItsSelectionAndScrollThroughChanges) {
  t_Window w;
  w.window.Engine().Access([&](t_Engine& engine) {
    for (int i = 0; i < 200; ++i) engine.EnqueueSource(w.folder / (L"clip" + std::to_wstring(i) + L".avi"));
  });
  w.window.Refresh();
  w.window.resize(600, 400);
  w.window.show();
  t_QueueView& view = w.window.View();
  view.selectRow(120);
  view.scrollTo(w.window.Model().index(120, 0), QAbstractItemView::PositionAtCenter);
  const uint64_t selected = w.window.Model().SerialAt(120);
  const int scroll = view.verticalScrollBar()->value();

  w.window.AddPaths({w.folder / L"late.avi"});
  w.Settle();
  EXPECT_EQ(w.window.Model().rowCount(), 201);
  EXPECT_EQ(view.currentIndex().row(), 120);
  EXPECT_EQ(view.verticalScrollBar()->value(), scroll);

  w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(150));  // below: nothing moves
  w.window.Refresh();
  EXPECT_EQ(view.currentIndex().row(), 120);
  EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
  // Above: the selection follows its task.
  w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(10));
  w.window.Refresh();
  EXPECT_EQ(w.window.Model().SerialAt(view.currentIndex().row()), selected);
  EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view.selectionModel()->selectedRows()[0].row(), 119);

  w.window.MoveTask(w.window.Model().SerialAt(119), w.window.Model().SerialAt(5));
  w.window.Refresh();
  EXPECT_EQ(w.window.Model().SerialAt(5), selected);
  EXPECT_EQ(view.currentIndex().row(), 5);
}

// A folder search runs off the window's thread; cancelled, it queues nothing.
TEST(DesktopResponsive, AFolderSearchCanBeCancelled) {
  t_Window w;
  for (int i = 0; i < 20; ++i) {
    ke_test::MakeFolder(w.folder / (L"d" + std::to_wstring(i)));
    for (int j = 0; j < 20; ++j)
      ke_test::WriteFile(w.folder / (L"d" + std::to_wstring(i) + L"/c" + std::to_wstring(j) + L".avi"), "x");
  }
  w.window.AddPaths({w.folder.Path()});
  EXPECT_TRUE(w.window.Searching());
  w.window.CancelSearches();
  w.Settle();
  EXPECT_EQ(w.window.Model().rowCount(), 0);
  // Searched to the end, every clip is queued.
  w.window.AddPaths({w.folder.Path()});
  w.Settle();
  EXPECT_EQ(w.window.Model().rowCount(), 400);
}

}  // namespace
