// SPDX-License-Identifier: GPL-2.0-or-later
// desktop_screenshots OUTPUT_PREFIX CLIP...: the real window with the
// configured presets encodes the clips; once the third task is a fifth of the way
// the window is pictured (OUTPUT_PREFIX-running.png), paused, and pictured
// again (OUTPUT_PREFIX-paused.png). The desktop's services are a recorder:
// nothing reaches the session. Run by scripts/desktop-screenshots under Xvfb.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "desktop/main_window.h"
#include "presets/config.h"
#include "tests/desktop/recorder.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: desktop_screenshots OUTPUT_PREFIX CLIP...\n");
    return 2;
  }
  std::vector<t_Preset> presets;
  t_ConfigReport report;
  if (!LoadPresets(presets, report)) return 1;
  auto recorded = std::make_shared<ke_test::t_Recorded>();
  t_MainWindow window(std::move(presets), std::make_unique<ke_test::t_RecordingServices>(recorded));
  window.resize(780, 330);
  window.show();
  std::vector<std::wstring> clips;
  for (int i = 2; i < argc; ++i) clips.push_back(QString::fromLocal8Bit(argv[i]).toStdWString());
  window.AddPaths(clips);
  window.StartQueue();
  // The third task (the first large clip) a fifth of the way: the first two
  // are done by then.
  const bool running = QTest::qWaitFor(
      [&] {
        const auto& rows = window.Model().Rows();
        const QString title = window.windowTitle();
        return rows.size() > 2 && rows[2]->state == t_TaskState::Processing &&
               title.section('%', 0, 0).toInt() >= 20;
      },
      300000);
  if (!running) {
    std::fprintf(stderr, "desktop_screenshots: the third task never got a fifth of the way\n");
    return 1;
  }
  QTest::qWait(300);
  const QString prefix = QString::fromLocal8Bit(argv[1]);
  if (!window.grab().save(prefix + "-running.png")) return 1;
  QTest::mouseClick(window.pause_button, Qt::LeftButton);
  QTest::qWait(400);
  if (!window.grab().save(prefix + "-paused.png")) return 1;
  return 0;
}
