// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdio>
#include <algorithm>

#include "desktop/queue_view.h"
#include "presets/selector.h"
#include "queue/task_texts.h"
#include "sys/version.h"
#include "texts/texts.h"

namespace {

// The display is refreshed at most this often, however often the engine has news.
constexpr int kRefreshMilliseconds = 200;

QString Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return QString::fromWCharArray(text ? text : L"");
}

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }

bool DefaultAsk(QWidget* parent, const QString& question) {
  // Yes is the default, as in the Windows window's questions.
  return QMessageBox::question(parent, Text(kProgramName), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace

t_MainWindow::t_MainWindow(std::vector<t_Preset> presets, std::unique_ptr<t_DesktopServices> services)
    : services_(std::move(services)) {
  ask = [this](const QString& question) { return DefaultAsk(this, question); };
  beep = [] { QApplication::beep(); };
  choose_files = [this](bool folders) {
    std::vector<std::wstring> paths;
    if (folders) {
      const QString folder = QFileDialog::getExistingDirectory(this, Text(text_id::kAddFolder));
      if (!folder.isEmpty()) paths.push_back(folder.toStdWString());
      return paths;
    }
    const QString filters = Text(text_id::kAllSupportedFilter) + " (*.avi *.avs *.AVI *.AVS);;" +
                            Text(text_id::kAviFilter) + " (*.avi *.AVI);;" + Text(text_id::kScriptFilter) +
                            " (*.avs *.AVS)";
    for (const QString& file : QFileDialog::getOpenFileNames(this, Text(text_id::kAddVideo), QString(), filters))
      paths.push_back(file.toStdWString());
    return paths;
  };
  BuildControls(presets);
  engine_ = std::make_unique<t_EngineThread>(std::move(presets));
  engine_->to_window = [this](std::function<void()> answer) {
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
  };
  search_ = new t_FolderSearch(this);
  search_timer_.setInterval(100);
  connect(&search_timer_, &QTimer::timeout, this, [this] { ShowSearch(); });
  UpdateAddButton();

  news_ = new QSocketNotifier(engine_->NewsDescriptor(), QSocketNotifier::Read, this);
  connect(news_, &QSocketNotifier::activated, this, [this] { NewsArrived(); });
  refresh_timer_.setSingleShot(true);
  connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
  since_refresh_.start();
  Refresh();
}

void t_MainWindow::StartQueue() { engine_->Start(); }

void t_MainWindow::KeepJournal(const std::string& path) {
  if (path.empty() || journal_) return;
  journal_ = std::make_unique<t_JournalWriter>(path, [this, path](const std::string& error) {
    // From the writer's thread: told once until a write works again.
    const QString text = Text(text_id::kJournalUnwritable)
                             .replace("%1", QString::fromLocal8Bit(path.c_str()))
                             .replace("%2", QString::fromLocal8Bit(error.c_str()));
    std::fprintf(stderr, "kivra-encoder: %s\n", text.toUtf8().constData());
    QMetaObject::invokeMethod(this, [this, text] { statusBar()->showMessage(text); }, Qt::QueuedConnection);
  }, [this] {
    // A write worked again: the journal holds the queue as it stands.
    QMetaObject::invokeMethod(this, [this] { statusBar()->clearMessage(); }, Qt::QueuedConnection);
  });
  engine_->Post([this](t_Engine&) { engine_->journal = journal_.get(); });
}

void t_MainWindow::FlushJournal() {
  if (journal_) journal_->Flush();
}

void t_MainWindow::RestoreTasks(const std::vector<t_JournalEntry>& entries) {
  engine_->Post([entries](t_Engine& engine) {
    for (const t_JournalEntry& entry : entries) {
      const t_TaskFailure failure{entry.error_code, entry.error_detail, entry.error_path, entry.error_found};
      engine.Restore(entry.preset, entry.source, entry.failed ? &failure : nullptr);
    }
  });
  Refresh();
}

// The engine goes first: its thread stops the running tool and removes the
// workspace; then the services let the computer sleep again.
t_MainWindow::~t_MainWindow() {
  delete news_;  // it watches the engine's descriptor, which goes with the engine
  news_ = nullptr;
  const t_EngineSnapshot last = engine_->Snapshot();
  engine_.reset();
  // A normal end with nothing left to do leaves no journal.
  if (journal_) journal_->Close(JournalEntries(*last.rows).empty());
  services_->KeepAwake(false);
  services_->ShowProgress(false, 0, false);
}

void t_MainWindow::BuildControls(const std::vector<t_Preset>& presets) {
  auto* body = new QWidget(this);
  auto* layout = new QHBoxLayout(body);
  BuildQueueView(body);
  layout->addWidget(view_, 1);
  layout->addLayout(BuildSideColumn(body, presets));
  setCentralWidget(body);
  BuildMenu();
  BuildStatusBar();
  setAcceptDrops(true);
  // The theme's icon where the program is installed, else the one it carries.
  QIcon carried;
  for (int size : {16, 32, 48, 256}) carried.addFile(QString(":/icons/kivra-encoder-%1.png").arg(size));
  setWindowIcon(QIcon::fromTheme("kivra-encoder", carried));
}

// The list of tasks: its model, its columns, and what its clicks, keys,
// drags and menu do.
void t_MainWindow::BuildQueueView(QWidget* body) {
  view_ = new t_QueueView(body);
  model_ = new t_TaskModel(view_);
  view_->setModel(model_);
  view_->empty_hint = Text(text_id::kEmptyListHint);
  SizeQueueColumns();
  view_->setMinimumSize(420, 220);
  // The view's copy of the queue answers while a drag lasts.
  view_->reorder_target = [this](int from, int hit) {
    const std::vector<t_RowPointer>& rows = model_->Rows();
    const auto is_row = [&rows](int row) { return row >= 0 && static_cast<size_t>(row) < rows.size(); };
    if (!is_row(from) || !is_row(hit) || from == hit) return -1;
    return MayMoveOnto(rows[static_cast<size_t>(from)]->state, rows[static_cast<size_t>(hit)]->state) ? hit : -1;
  };
  // A click on the empty list adds video; with no preset ticked it beeps,
  // as on Windows.
  connect(view_, &t_QueueView::EmptyAreaClicked, this, [this] {
    if (any_preset_on_) {
      AddVideo(false);
    } else {
      beep();
    }
  });
  connect(view_, &t_QueueView::RowDoubleClicked, this, &t_MainWindow::RowDoubleClicked);
  connect(view_, &t_QueueView::DeletePressed, this,
          [this](int row) { RemoveTasks(t_RemoveCommand::Remove, SerialAt(row)); });
  connect(view_, &t_QueueView::MoveRequested, this,
          [this](int from, int to) { MoveTask(SerialAt(from), SerialAt(to)); });
  connect(view_, &t_QueueView::MenuRequested, this, [this](int row, QPoint where) {
    if (QMenu* menu = MakeTaskMenu(row)) {
      menu->exec(where);
      menu->deleteLater();
    }
  });
}

void t_MainWindow::SizeQueueColumns() {
  // The columns are sized from the widest text they can hold, not from their
  // rows: measuring every row of a long queue would hold up the window.
  const QFontMetrics metrics = view_->fontMetrics();
  int status_width = metrics.horizontalAdvance(Text(text_id::kStatusHeader));
  for (uint32_t id : {text_id::kStatePending, text_id::kStateDone, text_id::kStateError, text_id::kStatePaused})
    status_width = std::max(status_width, metrics.horizontalAdvance(Text(id)));
  status_width = std::max(status_width, metrics.horizontalAdvance(Text(text_id::kStateProcessing) + " ( 100% )"));
  view_->horizontalHeader()->setSectionResizeMode(t_TaskModel::kNumberColumn, QHeaderView::Fixed);
  view_->horizontalHeader()->setSectionResizeMode(t_TaskModel::kFileColumn, QHeaderView::Stretch);
  view_->horizontalHeader()->setSectionResizeMode(t_TaskModel::kStatusColumn, QHeaderView::Fixed);
  view_->horizontalHeader()->resizeSection(t_TaskModel::kNumberColumn, metrics.horizontalAdvance("000000") + 12);
  view_->horizontalHeader()->resizeSection(t_TaskModel::kStatusColumn, status_width + 16);
}

// The presets to tick, "Add video...", "Pause" and the "After encoding"
// choice, top to bottom.
QLayout* t_MainWindow::BuildSideColumn(QWidget* body, const std::vector<t_Preset>& presets) {
  auto* side = new QVBoxLayout;
  auto* group = new QGroupBox(Text(text_id::kPresetsGroup), body);
  auto* boxes = new QVBoxLayout(group);
  for (size_t i = 0; i < presets.size(); ++i) {
    auto* box = new QCheckBox(Text(presets[i].name), group);
    box->setChecked(presets[i].on);
    box->setToolTip(Text(presets[i].hint));
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) { PresetClicked(i, on); });
    boxes->addWidget(box);
    preset_boxes.push_back(box);
  }
  side->addWidget(group);
  add_button = new QPushButton(Text(text_id::kAddVideo), body);
  // With Ctrl held it chooses a folder, as on Windows.
  connect(add_button, &QPushButton::clicked, this,
          [this] { AddVideo((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0); });
  side->addWidget(add_button);
  // Enter starts "Add video...", the Windows dialog's default button.
  connect(view_, &t_QueueView::EnterPressed, this, [this] { EnterPressed(); });
  pause_button = new QPushButton(Text(text_id::kPause), body);
  pause_button->setCheckable(true);
  connect(pause_button, &QPushButton::clicked, this, [this] { TogglePause(); });
  side->addWidget(pause_button);
  side->addWidget(new QLabel(Text(text_id::kAfterEncodingLabel), body));
  after_combo = new QComboBox(body);
  for (uint32_t id : {text_id::kAfterDoNothing, text_id::kAfterPlaySound, text_id::kAfterSleep,
                      text_id::kAfterLogOff, text_id::kAfterShutDown})
    after_combo->addItem(Text(id));
  side->addWidget(after_combo);
  side->addStretch(1);
  return side;
}

void t_MainWindow::BuildMenu() {
  // The Windows window keeps these in its system menu; here they have a menu
  // of their own.
  QMenu* menu = menuBar()->addMenu(Text(kProgramName));
  QAction* add_folder = menu->addAction(Text(text_id::kAddFolder));
  connect(add_folder, &QAction::triggered, this, [this] {
    if (any_preset_on_) AddVideo(true);
  });
  stay_on_top_action = menu->addAction(Text(text_id::kStayOnTop));
  stay_on_top_action->setCheckable(true);
  connect(stay_on_top_action, &QAction::toggled, this, &t_MainWindow::SetStayOnTop);
  connect(menu->addAction(Text(text_id::kAbout)), &QAction::triggered, this, &t_MainWindow::ShowAbout);
}

// The status bar: the drop hint on the left, a folder search's progress and
// its "Cancel" on the right.
void t_MainWindow::BuildStatusBar() {
  drop_label = new QLabel(this);
  statusBar()->addWidget(drop_label, 1);
  search_label_ = new QLabel(this);
  cancel_search_ = new QPushButton(Text(text_id::kCancel), this);
  statusBar()->addPermanentWidget(search_label_);
  statusBar()->addPermanentWidget(cancel_search_);
  search_label_->hide();
  cancel_search_->hide();
  connect(cancel_search_, &QPushButton::clicked, this, &t_MainWindow::CancelSearches);
}

void t_MainWindow::PresetClicked(size_t index, bool on) {
  engine_->Post([index, on](t_Engine& engine) { engine.SetPresetOn(index, on); });
  UpdateAddButton();
}

void t_MainWindow::UpdateAddButton() {
  any_preset_on_ = false;
  for (const QCheckBox* box : preset_boxes) any_preset_on_ = any_preset_on_ || box->isChecked();
  add_button->setEnabled(any_preset_on_);
}

void t_MainWindow::AddVideo(bool folders) {
  if (!any_preset_on_) return;
  AddPaths(choose_files(folders));
}

// The search runs on its own thread; what it found is queued by the
// engine's thread between two steps, with the presets ticked then.
void t_MainWindow::AddPaths(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  search_->Search(paths, [this](std::vector<std::wstring> sources) {
    if (sources.empty()) return;
    engine_->Post([sources = std::move(sources)](t_Engine& engine) {
      for (const std::wstring& source : sources) engine.EnqueueSource(source);
    });
    Refresh();
  });
  if (!search_timer_.isActive()) search_timer_.start();
}

bool t_MainWindow::Searching() const { return search_->Busy(); }

void t_MainWindow::CancelSearches() {
  search_->CancelAll();
  ShowSearch();
}

// A search that takes a while says how many clips it has found, with a
// button to cancel it.
void t_MainWindow::ShowSearch() {
  const bool busy = search_->Busy();
  if (!busy) search_timer_.stop();
  search_label_->setText(Text(text_id::kSearching).replace("%1", QString::number(search_->Found())));
  search_label_->setVisible(busy);
  cancel_search_->setVisible(busy);
}

void t_MainWindow::NewsArrived() {
  const t_EngineThread::t_News news = engine_->TakeNews();
  if (news.queue_ended) {
    QueueEnded();
    return;
  }
  if (!news.changed) return;
  const qint64 since = since_refresh_.elapsed();
  if (since >= kRefreshMilliseconds) {
    Refresh();
  } else if (!refresh_timer_.isActive()) {
    refresh_timer_.start(static_cast<int>(kRefreshMilliseconds - since));
  }
}

void t_MainWindow::Refresh() {
  refresh_timer_.stop();
  since_refresh_.restart();
  t_EngineSnapshot seen = engine_->Snapshot();
  if (seen.generation == shown_.generation) return;  // nothing new was published
  const std::vector<t_RowPointer>& rows = *seen.rows;
  // Rows shared with the snapshot shown changed nothing (only the title or
  // the progress did).
  const bool rows_changed = seen.rows != shown_.rows;
  // A task that failed since the last look (changed in its place) is told
  // once per run of the queue.
  std::wstring failed;
  if (!failure_told_ && rows_changed) {
    const std::vector<t_RowPointer>& before = model_->Rows();
    for (size_t i = 0; i < rows.size() && i < before.size(); ++i) {
      const t_RowPointer& row = rows[i];
      if (row == before[i] || row->serial != before[i]->serial) continue;
      if (row->state == t_TaskState::Error && before[i]->state != t_TaskState::Error) {
        failed = row->file;
        break;
      }
    }
  }
  if (rows_changed) model_->SetRows(rows);
  setWindowTitle(Text(seen.title));
  const t_TaskbarUpdate taskbar = taskbar_.Refresh(seen.task_active, seen.progress, seen.paused);
  // The entry is told only what changed: each refresh would otherwise send
  // the same signal again.
  if (taskbar.value || taskbar.state) {
    const t_EntryShown entry{taskbar_.progress_shown, seen.progress, taskbar_.paused_shown};
    if (!(entry == entry_shown_)) {
      entry_shown_ = entry;
      services_->ShowProgress(entry.visible, entry.progress / 100.0, entry.paused);
    }
  }
  services_->KeepAwake(seen.any_running && !seen.paused);
  pause_button->setChecked(seen.paused);
  shown_ = std::move(seen);
  if (!failed.empty()) {
    failure_told_ = true;
    services_->Notify(Text(kProgramName), Text(text_id::kTaskFailedNotice).replace("%1", Text(failed)));
  }
}

// The engine has disarmed the action already; the choice is read now, as it
// may change while the queue runs.
void t_MainWindow::QueueEnded() {
  Refresh();
  taskbar_.QueueEnded();
  entry_shown_ = {};
  services_->ShowProgress(false, 0, false);
  services_->KeepAwake(false);
  failure_told_ = false;
  services_->Notify(Text(kProgramName), Text(text_id::kQueueDoneNotice));
  RunAfterAction(AfterActionAt(after_combo->currentIndex()), *services_);
}

void t_MainWindow::TogglePause() {
  engine_->Post([](t_Engine& engine) { engine.TogglePause(); });
  Refresh();
}

void t_MainWindow::EnterPressed() {
  if (view_->drag_from < 0 && any_preset_on_) AddVideo(false);
}

// Enter in a control that does not take it itself (a preset's box).
void t_MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    EnterPressed();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void t_MainWindow::SetStayOnTop(bool on) {
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  show();  // changing the flags hides the window
}

uint64_t t_MainWindow::SerialAt(int row) const { return model_->SerialAt(row); }

void t_MainWindow::closeEvent(QCloseEvent* event) {
  const bool running = engine_->Snapshot().any_running;
  if (running && !ask(Text(text_id::kCloseQuestion))) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
}
