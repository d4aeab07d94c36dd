// SPDX-License-Identifier: GPL-2.0-or-later
// Where the Linux window behaves as the Windows window does, through the
// real window: Enter adds video, a click on the empty list with no preset
// ticked beeps, Delete does nothing during a drag, the menu key opens the
// menu at the row's lower-left corner, the Russian menus of done and failed
// tasks, and the about box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/main_window.h"
#include "desktop/queue_view.h"
#include "tests/desktop/recorder.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"
#include "texts/texts.h"

namespace {

using ke_test::MakePreset;

QString Text(uint32_t id) { return QString::fromWCharArray(ResourceText(id)); }

struct t_Window {
  t_Window()
      : recorded(std::make_shared<ke_test::t_Recorded>()),
        window({MakePreset(L"fast").Suffix(L"_fast")}, std::make_unique<ke_test::t_RecordingServices>(recorded)) {
    window.ask = [](const QString&) { return true; };
    window.beep = [this] { ++beeps; };
    window.choose_files = [this](bool) {
      ++dialogs;
      return std::vector<std::wstring>{};
    };
    window.resize(600, 400);
    window.show();
  }
  void Queue(const std::string& states) {
    window.Engine().Access([&](t_Engine& engine) {
      for (size_t i = 0; i < states.size(); ++i) {
        engine.EnqueueSource(folder / (std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".avi"));
        if (states[i] == 'D') ke_test::SetTask(engine, i, t_TaskState::Done, 100);
        if (states[i] == 'E') ke_test::SetTask(engine, i, t_TaskState::Error, 10);
      }
    });
    window.Refresh();
  }
  ke_test::t_TempFolder folder;
  std::shared_ptr<ke_test::t_Recorded> recorded;
  t_MainWindow window;
  int beeps = 0;
  int dialogs = 0;
};

TEST(DesktopParity, EnterAddsVideoAndAClickWithNoPresetBeeps) {
  t_Window w;
  QTest::keyClick(&w.window.View(), Qt::Key_Return);
  EXPECT_EQ(w.dialogs, 1);
  QTest::mouseClick(w.window.View().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(w.dialogs, 2);
  EXPECT_EQ(w.beeps, 0);
  w.window.preset_boxes[0]->click();  // no preset ticked
  QTest::keyClick(&w.window.View(), Qt::Key_Enter);
  QTest::mouseClick(w.window.View().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(w.dialogs, 2);
  EXPECT_EQ(w.beeps, 1);
}

TEST(DesktopParity, DeleteDoesNothingWhileATaskIsDragged) {
  t_Window w;
  w.Queue("PPP");
  t_QueueView& view = w.window.View();
  auto centre = [&](int row) { return view.visualRect(w.window.Model().index(row, 1)).center(); };
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre(2));
  QMouseEvent move(QEvent::MouseMove, centre(0), view.viewport()->mapToGlobal(centre(0)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(view.viewport(), &move);
  ASSERT_EQ(view.drag_to, 0);
  QTest::keyClick(&view, Qt::Key_Delete);
  w.window.Refresh();
  EXPECT_EQ(w.window.Model().rowCount(), 3);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(0));
  view.selectRow(1);
  QTest::keyClick(&view, Qt::Key_Delete);
  w.window.Refresh();
  EXPECT_EQ(w.window.Model().rowCount(), 2);
}

TEST(DesktopParity, TheMenuKeyOpensTheMenuAtTheRowsLowerLeftCorner) {
  t_Window w;
  w.Queue("PPP");
  t_QueueView& view = w.window.View();
  view.selectRow(1);
  QPoint where;
  int row = -2;
  QObject::connect(&view, &t_QueueView::MenuRequested, [&](int r, QPoint at) {
    row = r;
    where = at;
  });
  // The window's own handler would open the menu; only the request is looked at.
  view.disconnect(&view, &t_QueueView::MenuRequested, &w.window, nullptr);
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), view.viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(view.viewport(), &key);
  EXPECT_EQ(row, 1);
  const QRect rect = view.visualRect(w.window.Model().index(1, 0));
  EXPECT_EQ(where, view.viewport()->mapToGlobal(rect.bottomLeft()));
}

// Run in both locales by CTest: the Russian menus of done and failed tasks
// also offer "Remove this and subsequent", in the Windows menu's words.
TEST(DesktopParity, TheRussianMenusOfFinishedTasksOfferRemoveThisAndSubsequent) {
  const bool russian = UserLanguage() == t_Language::Russian;
  t_Window w;
  w.Queue("DEP");
  for (int row : {0, 1}) {
    std::unique_ptr<QMenu> menu(w.window.MakeTaskMenu(row));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    EXPECT_EQ(texts.contains(Text(text_id::kRemoveSubsequent)), russian) << row;
  }
  if (russian) {
    EXPECT_EQ(Text(text_id::kRemoveSubsequent), QString("Убрать это и полседующие"));
  }
  // On a done row it removes that row and all after it, asking first (it takes the first row).
  std::unique_ptr<QMenu> menu(w.window.MakeTaskMenu(1));
  for (QAction* action : menu->actions())
    if (action->text() == Text(text_id::kRemoveSubsequent)) action->trigger();
  w.window.Refresh();
  EXPECT_EQ(w.window.Model().rowCount(), russian ? 1 : 3);
}

TEST(DesktopParity, TheAboutBoxHasTheDeveloperTheCreditsAndTheHomePage) {
  t_Window w;
  for (QAction* action : w.window.menuBar()->actions().front()->menu()->actions())
    if (action->text() == Text(text_id::kAbout)) action->trigger();
  auto* about = w.window.findChild<QDialog*>("about");
  ASSERT_NE(about, nullptr);
  QStringList texts;
  for (QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join("\n").contains("Developed by")) << texts.join("|").toStdString();
  auto* credits = about->findChild<QLabel*>("credits");
  auto* toggle = about->findChild<QPushButton*>("credits_toggle");
  ASSERT_TRUE(credits && toggle);
  EXPECT_FALSE(credits->isVisible());
  EXPECT_EQ(toggle->text(), Text(text_id::kShowCredits));
  toggle->click();
  EXPECT_TRUE(credits->isVisible());
  EXPECT_EQ(toggle->text(), Text(text_id::kHideCredits));
  const QStringList lines = credits->text().split('\n');
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith(QString::fromWCharArray(L"\u2606 "))) << line.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QString::fromWCharArray(L"\u2606 This software utilizes x264")));
  auto* homepage = about->findChild<QLabel*>("homepage");
  ASSERT_NE(homepage, nullptr);
  EXPECT_TRUE(homepage->text().contains(">Kivra Encoder homepage</a>"));
  emit homepage->linkActivated("https://elsewhere.example/");
  EXPECT_EQ(w.recorded->calls.filter("browse"), QStringList{"browse https://kivra-encoder.example.org/"});
  about->close();
}

}  // namespace
