// SPDX-License-Identifier: GPL-2.0-or-later
// A real clip encoded through the window: the drive started, woken by the
// tool set's ends, the title showing progress, the queue's end telling the
// desktop and running the "After encoding" choice once.
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/desktop/qt_print.h"

#include "desktop/main_window.h"
#include "tests/desktop/recorder.h"
#include "tests/encode/encode_fixture.h"
#include "texts/texts.h"

namespace {

// Both tests put a real t_MainWindow through a whole encode while a t_RecordingServices stands in
// for the desktop. Each switches on a preset, moves the presets into the window, queues one source
// and starts the queue. The waits poll through qWaitFor, which keeps Qt's event loop turning so
// the window can go on working. At the end each test probes the MP4 on disk, so the result is
// judged by its streams as well as by the status cell.
TEST(DesktopWindowEncode, EncodesAClipToAValidMp4AndRunsTheAfterAction) {
  ke_test::t_TempFolder folder;
  const std::wstring clip = folder / L"clip.avi";
  ke_test::MakeClip(clip, "96x64", true, "huffyuv");
  std::vector<t_Preset> presets = ke_test::BuiltInPresets();
  // The size stands for "not found": if no preset is named "preview", the assertion below ends the
  // test before the index is used.
  size_t chosen = presets.size();
  for (size_t i = 0; i < presets.size(); ++i)
    if (presets[i].name == L"preview") chosen = i;
  ASSERT_LT(chosen, presets.size());
  presets[chosen].on = true;
  // Copied now because the presets are moved into the window below, and the name of the output
  // file is built from this suffix at the end.
  const std::wstring suffix = presets[chosen].suffix;

  auto recorded = std::make_shared<ke_test::t_Recorded>();
  t_MainWindow window(std::move(presets), std::make_unique<ke_test::t_RecordingServices>(recorded));
  window.after_combo->setCurrentIndex(2);  // sleep: reaches the recorder only
  window.AddPaths({clip});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Searching(); }, 10000));
  window.Refresh();
  ASSERT_EQ(window.Model().rowCount(), 1);
  // Connected before the queue starts, because the percentages appear only in passing and the
  // title is plain again by the end.
  QStringList titles;
  QObject::connect(&window, &QWidget::windowTitleChanged, [&](const QString& title) { titles << title; });
  // Paused before it starts, the queue holds: nothing runs, nothing is kept awake.
  QTest::mouseClick(window.pause_button, Qt::LeftButton);
  window.StartQueue();
  // A fixed wait, since the checks below are for something that must not happen and so offer no
  // condition to wait for.
  QTest::qWait(600);
  EXPECT_EQ(window.windowTitle(), QString::fromWCharArray(ResourceText(text_id::kStatePaused)) + " Kivra Encoder");
  EXPECT_EQ(window.Model().data(window.Model().index(0, t_TaskModel::kStatusColumn), Qt::DisplayRole).toString(),
            QString::fromWCharArray(ResourceText(text_id::kStatePending)));
  EXPECT_FALSE(recorded->calls.contains("inhibit"));
  QTest::mouseClick(window.pause_button, Qt::LeftButton);
  // "suspend" is the last call expected, so once it is recorded the release and the notice must
  // already be in the list compared below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded->calls.contains("suspend"); }, 120000))
      << recorded->calls.join("\n").toStdString();

  EXPECT_EQ(window.Model().data(window.Model().index(0, t_TaskModel::kStatusColumn), Qt::DisplayRole).toString(),
            QString::fromWCharArray(ResourceText(text_id::kStateDone)));
  const auto probe = ke_test::Probe(folder / (L"clip" + suffix + L".mp4"));
  EXPECT_EQ(probe.at("video.codec_name"), "h264");
  EXPECT_EQ(probe.at("audio.codec_name"), "aac");
  // One title with a percentage is enough, such as "37% [1/1] Kivra Encoder"; which percentages
  // show up depends on the speed of the encode.
  EXPECT_TRUE(titles.filter(QRegularExpression("^\\d+% \\[1/1\\] Kivra Encoder$")).size() > 0) << titles.join("|").toStdString();
  EXPECT_EQ(window.windowTitle(), "Kivra Encoder");
  // Kept awake while it ran, let go at the end; one notice, one action.
  EXPECT_EQ(recorded->calls.filter(QRegularExpression("^(inhibit|release|suspend|notify)")),
            (QStringList{"inhibit", "release", "notify Kivra Encoder: " +
                                                   QString::fromWCharArray(ResourceText(text_id::kQueueDoneNotice)),
                         "suspend"}));
}

}  // namespace

namespace {

// An AviSynth script dropped on the window is queued and encoded, through
// the AviSynth+ scripts/setup builds.
TEST(DesktopWindowEncode, EncodesADroppedScript) {
  const std::string avisynth = KE_AVISYNTH_LIB_DIR;
  if (!QFileInfo::exists(QString::fromStdString(avisynth + "/libavisynth.so")))
    GTEST_SKIP() << "AviSynth+ is not built (no " << avisynth << "/libavisynth.so): scripts/setup builds it "
                 << "from avisynthplus-3.7.5.tar.gz, which it did not find";
  // The dynamic loader reads this variable when a program starts, so it affects processes launched
  // from here on, not this one. It has to be set before the queue starts, and it replaces any
  // earlier value.
  setenv("LD_LIBRARY_PATH", avisynth.c_str(), 1);
  ke_test::t_TempFolder folder;
  const std::wstring script = folder / L"bars.avs";
  // Trim(0, 9) keeps frames 0 to 9, ten in all, so the encode is short. ColorBars also supplies a
  // tone, which gives the audio check below something to find.
  ke_test::WriteFile(script, "ColorBars(width=96, height=64, pixel_type=\"YV12\").Trim(0, 9)\n");
  std::vector<t_Preset> presets = ke_test::BuiltInPresets();
  // Assigns every preset, switching the others off, so that the one dropped script makes a single
  // row.
  for (t_Preset& preset : presets) preset.on = preset.name == L"express";
  auto recorded = std::make_shared<ke_test::t_Recorded>();
  t_MainWindow window(std::move(presets), std::make_unique<ke_test::t_RecordingServices>(recorded));
  // The drag and drop events keep only a pointer to this object, so it must outlive both.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdWString(script))});
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&window, &enter);
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDropEvent drop(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&window, &drop);
  // The engine's thread queues it and the window shows its next snapshot.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().rowCount() == 1; }, 10000));
  window.StartQueue();
  const QString done = QString::fromWCharArray(ResourceText(text_id::kStateDone));
  const QString failed = QString::fromWCharArray(ResourceText(text_id::kStateError));
  auto status = [&] {
    return window.Model().data(window.Model().index(0, t_TaskModel::kStatusColumn), Qt::DisplayRole).toString();
  };
  // Waiting for either ending lets a failed encode stop the wait at once instead of using up the
  // two minutes; the next assertion tells the two apart.
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == done || status() == failed; }, 120000));
  ASSERT_EQ(status(), done);
  const auto probe = ke_test::Probe(folder / L"bars_express.mp4");
  EXPECT_EQ(probe.at("video.codec_name"), "h264");
  EXPECT_EQ(probe.at("video.width"), "96");
  EXPECT_EQ(probe.at("audio.codec_name"), "aac");
}

}  // namespace
