// SPDX-License-Identifier: GPL-2.0-or-later
// The real window on the offscreen platform: its building, adding by drop,
// the row's commands and their questions, reordering, pause, the title, the
// close question and the Russian texts. The queue is set up through the
// engine's test access and the drive is not started, so that tasks stay in
// the states a test gives them.
#include <QBrush>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/desktop/qt_print.h"

#include "desktop/main_window.h"
#include "desktop/queue_view.h"
#include "tests/desktop/recorder.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/avi_builder.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"
#include "texts/texts.h"

namespace {

using ke_test::MakePreset;

QString Text(uint32_t id) { return QString::fromWCharArray(ResourceText(id)); }

struct t_Window {
  explicit t_Window(std::vector<t_Preset> presets = {MakePreset(L"fast").Hint(L"quick look").Suffix(L"_fast"),
                                                     MakePreset(L"best").Off().Suffix(L"_best")})
      : recorded(std::make_shared<ke_test::t_Recorded>()),
        window(std::move(presets), std::make_unique<ke_test::t_RecordingServices>(recorded)) {
    window.ask = [this](const QString& question) {
      questions << question;
      if (during_question) during_question();
      return answer;
    };
    window.choose_files = [this](bool folders) {
      chose_folders = folders;
      return chosen;
    };
  }
  // Letters of the tasks' sources, as in the queue tests: "a.avi" is a.
  void Queue(const std::string& states) {
    window.Engine().Access([&](t_Engine& engine) {
      for (size_t i = 0; i < states.size(); ++i) {
        engine.EnqueueSource(folder / (std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".avi"));
        const size_t last = engine.Tasks().size() - 1;
        switch (states[i]) {
          case 'D': ke_test::SetTask(engine, last, t_TaskState::Done, 100); break;
          case 'E': ke_test::SetTask(engine, last, t_TaskState::Error, 40); break;
          case 'R': ke_test::SetTask(engine, last, t_TaskState::Processing, 37); break;
          default: break;
        }
        if (states[i] == 'R') ke_test::SetRunning(engine, static_cast<int64_t>(last));
      }
      ke_test::SetQueueStarted(engine, true);
    });
    window.Refresh();
  }
  std::string Letters() {
    return window.Engine().Access([&](t_Engine& engine) {
      std::string letters;
      for (const t_Task& task : engine.Tasks()) letters += static_cast<char>(task.source_path[folder.Path().size()]);
      return letters;
    });
  }
  // Adds as the window does, and waits for the folder search to end.
  void Add(const std::vector<std::wstring>& paths) {
    window.AddPaths(paths);
    Settle();
  }
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Searching(); }, 10000));
    window.Refresh();
  }
  QString Cell(int row, int column) {
    return window.Model().data(window.Model().index(row, column), Qt::DisplayRole).toString();
  }

  ke_test::t_TempFolder folder;
  std::shared_ptr<ke_test::t_Recorded> recorded;
  t_MainWindow window;
  QStringList questions;
  bool answer = true;
  std::function<void()> during_question;
  std::vector<std::wstring> chosen;
  bool chose_folders = false;
};

TEST(DesktopWindow, ShowsThePresetsWithTheirHintsAndAddsOnlyWithAPresetTicked) {
  t_Window w;
  ASSERT_EQ(w.window.preset_boxes.size(), 2u);
  EXPECT_EQ(w.window.preset_boxes[0]->text(), "fast");
  EXPECT_EQ(w.window.preset_boxes[0]->toolTip(), "quick look");
  EXPECT_TRUE(w.window.preset_boxes[0]->isChecked());
  EXPECT_FALSE(w.window.preset_boxes[1]->isChecked());
  EXPECT_EQ(w.window.windowTitle(), "Kivra Encoder");
  EXPECT_EQ(w.window.after_combo->count(), 5);

  // The ticked presets make the tasks: one clip, then both presets.
  w.Add({w.folder / L"a.avi"});
  EXPECT_EQ(w.window.Model().rowCount(), 1);
  w.window.preset_boxes[1]->click();
  w.Add({w.folder / L"b.avi"});
  EXPECT_EQ(w.window.Model().rowCount(), 3);
  EXPECT_EQ(w.Cell(2, t_TaskModel::kFileColumn), "b_best");
  EXPECT_EQ(w.Cell(2, t_TaskModel::kNumberColumn), "3");
  EXPECT_EQ(w.Cell(0, t_TaskModel::kStatusColumn), Text(text_id::kStatePending));

  // No preset ticked: the button is off, and a click on the empty list opens nothing.
  w.window.preset_boxes[0]->click();
  w.window.preset_boxes[1]->click();
  EXPECT_FALSE(w.window.add_button->isEnabled());

  w.window.stay_on_top_action->trigger();
  EXPECT_TRUE(w.window.windowFlags() & Qt::WindowStaysOnTopHint);
  w.window.stay_on_top_action->trigger();
  EXPECT_FALSE(w.window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(DesktopWindow, AddVideoAndAClickOnTheEmptyListOpenTheDialog) {
  t_Window w;
  ke_test::WriteFile(w.folder / L"one.avi", ke_test::MakeAvi({}));
  ke_test::WriteFile(w.folder / L"notes.txt", "x");
  w.chosen = {w.folder / L"one.avi", w.folder / L"notes.txt"};
  QTest::mouseClick(w.window.View().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  w.Settle();
  EXPECT_EQ(w.window.Model().rowCount(), 1);  // the text file is not a clip
  EXPECT_FALSE(w.chose_folders);
  // A folder with Ctrl held, searched through.
  w.chosen = {w.folder.Path()};
  QTest::mouseClick(w.window.add_button, Qt::LeftButton, Qt::ControlModifier);
  w.Settle();
  EXPECT_TRUE(w.chose_folders);
  EXPECT_EQ(w.window.Model().rowCount(), 2);
}

// What a drag over the window is told, and what its drop queues.
TEST(DesktopWindow, DropsAreJudgedAsOnWindowsAndQueued) {
  struct t_Case {
    const char* name;
    std::vector<std::wstring> files;
    bool preset_on;
    uint32_t message;
    int rows_after_drop;
  };
  t_Window w;
  ke_test::t_AviShape mjpeg;
  mjpeg.compression = "MJPG";
  ke_test::WriteFile(w.folder / L"good.avi", ke_test::MakeAvi({}));
  ke_test::WriteFile(w.folder / L"lossy.avi", ke_test::MakeAvi(mjpeg));
  ke_test::WriteFile(w.folder / L"notes.txt", "x");
  const t_Case cases[] = {
      {"a supported clip", {w.folder / L"good.avi"}, true, text_id::kAddToQueue, 1},
      {"a clip of lossy video", {w.folder / L"lossy.avi"}, true, text_id::kFormatNotSupported, 0},
      {"a file of another kind", {w.folder / L"notes.txt"}, true, text_id::kFormatNotSupported, 0},
      {"no preset ticked", {w.folder / L"good.avi"}, false, text_id::kNoPresetSelected, 0},
      {"several files, taken unopened", {w.folder / L"good.avi", w.folder / L"notes.txt"}, true,
       text_id::kAddToQueue, 1},
  };
  for (const t_Case& test : cases) {
    SCOPED_TRACE(test.name);
    w.window.Engine().Access([](t_Engine& engine) { engine.Clear(); });
    w.window.Refresh();
    if (w.window.preset_boxes[0]->isChecked() != test.preset_on) w.window.preset_boxes[0]->click();
    QMimeData data;
    QList<QUrl> urls;
    for (const std::wstring& file : test.files) urls << QUrl::fromLocalFile(QString::fromStdWString(file));
    data.setUrls(urls);
    const QPoint where(50, 50);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w.window, &enter);
    EXPECT_EQ(w.window.drop_message, Text(test.message));
    EXPECT_EQ(enter.dropAction() == Qt::CopyAction, test.message == text_id::kAddToQueue);
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w.window, &drop);
    w.Settle();
    EXPECT_TRUE(w.window.drop_message.isEmpty());
    EXPECT_EQ(w.window.Model().rowCount(), test.rows_after_drop);
  }
}

// The menu holds the commands the row's state calls for.
TEST(DesktopWindow, TheRowMenuFitsTheRowsState) {
  t_Window w;
  w.Queue("DRE");
  auto texts = [&](int row) {
    QStringList list;
    std::unique_ptr<QMenu> menu(w.window.MakeTaskMenu(row));
    if (!menu) return list;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) list << action->text();
    return list;
  };
  // The Russian menus also offer "Remove this and subsequent" on a done task.
  QStringList done{Text(text_id::kPlaySource), Text(text_id::kPlayResult), Text(text_id::kOpenFolder),
                   Text(text_id::kRetry),      Text(text_id::kRemove),     Text(text_id::kRemoveFinished)};
  if (UserLanguage() == t_Language::Russian) done << Text(text_id::kRemoveSubsequent);
  done << Text(text_id::kRemoveAll);
  EXPECT_EQ(texts(0), done);
  EXPECT_EQ(texts(1), (QStringList{Text(text_id::kPlaySource), Text(text_id::kOpenFolder), Text(text_id::kRemove),
                                   Text(text_id::kRemoveFinished), Text(text_id::kRemoveSubsequent),
                                   Text(text_id::kRemoveAll)}));
  EXPECT_EQ(texts(-1), (QStringList{Text(text_id::kRemoveFinished), Text(text_id::kRemoveAll)}));
  t_Window empty;
  EXPECT_EQ(empty.window.MakeTaskMenu(-1), nullptr);
}

// Removing the running task or clearing asks first; a No keeps everything,
// and a Yes acts only if the queue still holds what was asked about.
TEST(DesktopWindow, RemovalsAskAndActOnlyOnWhatWasAskedAbout) {
  {
    t_Window w;
    w.Queue("DRP");
    w.answer = false;
    w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(1));
    EXPECT_EQ(w.questions, QStringList{Text(text_id::kRemoveActiveQuestion)});
    EXPECT_EQ(w.Letters(), "abc");
    w.answer = true;
    w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(1));
    EXPECT_EQ(w.Letters(), "ac");
    EXPECT_EQ(w.window.Model().rowCount(), 2);
    // A task that is not running goes without a question (Delete on the row).
    w.window.View().selectRow(1);
    w.questions.clear();
    QTest::keyClick(&w.window.View(), Qt::Key_Delete);
    EXPECT_TRUE(w.questions.isEmpty());
    EXPECT_EQ(w.Letters(), "a");
  }
  {
    t_Window w;
    w.Queue("DRP");
    // The running task ends while the question is open: the Yes removes nothing.
    w.during_question = [&] {
      w.window.Engine().Access([](t_Engine& engine) {
        ke_test::SetTask(engine, 1, t_TaskState::Done, 100);
        ke_test::SetRunning(engine, -1);
      });
    };
    w.window.RemoveTasks(t_RemoveCommand::Remove, w.window.Model().SerialAt(1));
    EXPECT_EQ(w.questions.size(), 1);
    EXPECT_EQ(w.Letters(), "abc");
    w.window.RemoveTasks(t_RemoveCommand::RemoveAll, 0);
    EXPECT_EQ(w.questions.last(), Text(text_id::kClearQueueQuestion));
    EXPECT_EQ(w.Letters(), "");  // nothing ran or moved: the clearing stands
  }
}

TEST(DesktopWindow, RowCommandsReachTheDesktopWithTheRightFiles) {
  t_Window w;
  w.Queue("DE");
  const QString folder = QString::fromStdWString(w.folder.Path());
  w.window.Engine().Access([&](t_Engine& engine) {
    ke_test::TaskToSet(engine, 0).result_path = w.folder / L"a_fast.mp4";
  });
  ke_test::WriteFile(w.folder / L"a_fast.mp4", "mp4");
  w.window.RowDoubleClicked(0, {});
  w.window.RowDoubleClicked(0, Qt::AltModifier);
  w.window.RowDoubleClicked(0, Qt::ControlModifier | Qt::AltModifier);
  w.window.RowDoubleClicked(1, {});  // a failed task has no result to play
  w.window.RetryTask(w.window.Model().SerialAt(1));
  EXPECT_EQ(w.recorded->calls.filter(QRegularExpression("^(open|show) ")),
            (QStringList{"open " + folder + "a_fast.mp4", "open " + folder + "a.avi",
                         "show " + folder + "a_fast.mp4"}));
  EXPECT_EQ(w.Letters(), "abb");
  EXPECT_EQ(w.Cell(2, t_TaskModel::kStatusColumn), Text(text_id::kStatePending));

  // The tips are the shared ones: the clip, the result of a done task, the
  // failure of a failed one; every other row is tinted.
  auto tip = [&](int row) {
    return w.window.Model().data(w.window.Model().index(row, t_TaskModel::kFileColumn), Qt::ToolTipRole).toString();
  };
  EXPECT_TRUE(tip(0).contains(Text(text_id::kSourceLabel) + "\"" + folder + "a.avi\"")) << tip(0).toStdString();
  EXPECT_TRUE(tip(0).contains(Text(text_id::kResultLabel) + "\"" + folder + "a_fast.mp4\"")) << tip(0).toStdString();
  EXPECT_TRUE(tip(1).contains(Text(text_id::kErrorLabel))) << tip(1).toStdString();
  EXPECT_FALSE(tip(2).contains(Text(text_id::kErrorLabel))) << tip(2).toStdString();
  auto tint = [&](int row) {
    return w.window.Model().data(w.window.Model().index(row, 0), Qt::BackgroundRole).value<QBrush>().color();
  };
  EXPECT_NE(tint(0), tint(1));
  EXPECT_EQ(tint(0), tint(2));
}

// A pending task dragged over another pending one lands in its place; the
// mark shows where while the drag lasts.
TEST(DesktopWindow, PendingTasksAreReorderedByDragging) {
  t_Window w;
  w.Queue("DPPP");
  w.window.resize(700, 400);
  w.window.show();
  t_QueueView& view = w.window.View();
  auto centre = [&](int row) { return view.visualRect(w.window.Model().index(row, 1)).center(); };
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre(3));
  QMouseEvent move(QEvent::MouseMove, centre(1), view.viewport()->mapToGlobal(centre(1)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(view.viewport(), &move);
  EXPECT_EQ(view.drag_from, 3);
  EXPECT_EQ(view.drag_to, 1);
  // Over the done task it would land nowhere.
  QMouseEvent over_done(QEvent::MouseMove, centre(0), view.viewport()->mapToGlobal(centre(0)), Qt::NoButton,
                        Qt::LeftButton, {});
  QApplication::sendEvent(view.viewport(), &over_done);
  EXPECT_EQ(view.drag_to, -1);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(1));
  EXPECT_EQ(w.Letters(), "adbc");
  EXPECT_EQ(view.drag_to, -1);
}

TEST(DesktopWindow, TheTitleAndTheTaskBarShowTheRunningTask) {
  t_Window w;
  w.Queue("DRP");
  EXPECT_EQ(w.window.windowTitle(), "37% [2/3] Kivra Encoder");
  EXPECT_EQ(w.Cell(1, t_TaskModel::kStatusColumn), Text(text_id::kStateProcessing) + " ( 37% )");
  EXPECT_EQ(w.recorded->calls, (QStringList{"progress 1 0.37 0", "inhibit"}));
  // The same again tells the desktop nothing new.
  w.window.Refresh();
  EXPECT_EQ(w.recorded->calls.size(), 2);
}

TEST(DesktopWindow, ClosingWhileATaskRunsAsksFirst) {
  t_Window w;
  w.Queue("RP");
  w.answer = false;
  QCloseEvent refused;
  QApplication::sendEvent(&w.window, &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_EQ(w.questions, QStringList{Text(text_id::kCloseQuestion)});
  w.answer = true;
  QCloseEvent accepted;
  QApplication::sendEvent(&w.window, &accepted);
  EXPECT_TRUE(accepted.isAccepted());

  t_Window idle;
  idle.Queue("DP");
  QCloseEvent quiet;
  QApplication::sendEvent(&idle.window, &quiet);
  EXPECT_TRUE(quiet.isAccepted());
  EXPECT_TRUE(idle.questions.isEmpty());
}

}  // namespace

namespace {

// Run twice by CTest: in the C locale and with LC_ALL=ru_RU.UTF-8.
TEST(DesktopWindow, SpeaksTheLanguageOfTheLocale) {
  const char* all = std::getenv("LC_ALL");
  const bool russian = all != nullptr && std::string(all).rfind("ru", 0) == 0;
  t_Window w;
  w.Queue("RP");
  EXPECT_EQ(w.window.add_button->text(), russian ? QString("Добавить клип...") : QString("Add video..."));
  EXPECT_EQ(w.window.pause_button->text(), russian ? QString("Пауза") : QString("Pause"));
  EXPECT_EQ(w.window.Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
            russian ? QString("№") : QString("#"));
  EXPECT_EQ(w.Cell(1, t_TaskModel::kStatusColumn), russian ? QString("ожидание") : QString("pending"));
  EXPECT_EQ(w.window.after_combo->itemText(4), russian ? QString("Выключить компьютер") : QString("Shut down"));
  std::unique_ptr<QMenu> menu(w.window.MakeTaskMenu(0));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().front()->text(),
            russian ? QString("Воспроизвести исходник") : QString("Play source"));
}

}  // namespace
