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
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>

#include "desktop/queue_view.h"
#include "pipeline/title.h"
#include "presets/selector.h"
#include "queue/task_texts.h"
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
  return QMessageBox::question(parent, Text(kProgramName), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

t_MainWindow::t_MainWindow(std::vector<t_Preset> presets, std::unique_ptr<t_DesktopServices> services)
    : services_(std::move(services)) {
  ask = [this](const QString& question) { return DefaultAsk(this, question); };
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
  UpdateAddButton();

  news_ = new QSocketNotifier(engine_->NewsDescriptor(), QSocketNotifier::Read, this);
  connect(news_, &QSocketNotifier::activated, this, [this] { NewsArrived(); });
  refresh_timer_.setSingleShot(true);
  connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
  since_refresh_.start();
  Refresh();
}

void t_MainWindow::StartQueue() { engine_->Start(); }

// The engine goes first: its thread stops the running tool and removes the
// workspace; then the services let the computer sleep again.
t_MainWindow::~t_MainWindow() {
  engine_.reset();
  services_->KeepAwake(false);
  services_->ShowProgress(false, 0, false);
}

void t_MainWindow::BuildControls(const std::vector<t_Preset>& presets) {
  auto* body = new QWidget(this);
  auto* layout = new QHBoxLayout(body);
  view_ = new t_QueueView(body);
  model_ = new t_TaskModel(view_);
  view_->setModel(model_);
  view_->empty_hint = Text(text_id::kEmptyListHint);
  view_->horizontalHeader()->setSectionResizeMode(t_TaskModel::kNumberColumn, QHeaderView::ResizeToContents);
  view_->horizontalHeader()->setSectionResizeMode(t_TaskModel::kFileColumn, QHeaderView::Stretch);
  view_->horizontalHeader()->setSectionResizeMode(t_TaskModel::kStatusColumn, QHeaderView::ResizeToContents);
  view_->setMinimumSize(420, 220);
  view_->reorder_target = [this](int from, int hit) {
    return engine_->Access([&](t_Engine& engine) { return static_cast<int>(ReorderTarget(engine, from, hit)); });
  };
  connect(view_, &t_QueueView::EmptyAreaClicked, this, [this] {
    if (any_preset_on_) AddVideo(false);
  });
  connect(view_, &t_QueueView::RowDoubleClicked, this, &t_MainWindow::RowDoubleClicked);
  connect(view_, &t_QueueView::DeletePressed, this,
          [this](int row) { RemoveTasks(t_RemoveCommand::Remove, row); });
  connect(view_, &t_QueueView::MoveRequested, this, &t_MainWindow::MoveTask);
  connect(view_, &t_QueueView::MenuRequested, this, [this](int row, QPoint where) {
    if (QMenu* menu = MakeTaskMenu(row)) {
      menu->exec(where);
      menu->deleteLater();
    }
  });
  layout->addWidget(view_, 1);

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
  layout->addLayout(side);
  setCentralWidget(body);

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

  drop_label = new QLabel(this);
  statusBar()->addWidget(drop_label, 1);
  setAcceptDrops(true);
  // The theme's icon where the program is installed, else the one it carries.
  QIcon carried;
  for (int size : {16, 32, 48, 256}) carried.addFile(QString(":/icons/kivra-encoder-%1.png").arg(size));
  setWindowIcon(QIcon::fromTheme("kivra-encoder", carried));
}

void t_MainWindow::PresetClicked(size_t index, bool on) {
  engine_->Access([&](t_Engine& engine) { engine.presets[index].on = on; });
  UpdateAddButton();
}

void t_MainWindow::UpdateAddButton() {
  any_preset_on_ = engine_->Access([](t_Engine& engine) { return AnyPresetOn(engine.presets); });
  add_button->setEnabled(any_preset_on_);
}

void t_MainWindow::AddVideo(bool folders) {
  if (!any_preset_on_) return;
  AddPaths(choose_files(folders));
}

size_t t_MainWindow::AddPaths(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return 0;
  const size_t made = engine_->Access([&](t_Engine& engine) { return engine.EnqueuePaths(paths); });
  Refresh();
  return made;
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
  struct t_View {
    std::vector<t_TaskRow> rows;
    std::wstring title;
    t_TaskbarUpdate taskbar;
    bool awake = false;
    bool paused = false;
    uint32_t progress = 0;
    std::wstring failed;  // the result name of a failed task
  };
  const t_View seen = engine_->Access([&](t_Engine& engine) {
    t_View view;
    view.rows = ReadRows(engine);
    view.title = QueueTitle(engine);
    view.taskbar = taskbar_.Refresh(engine);
    view.paused = engine.paused;
    view.awake = engine.AnyRunning() && !engine.paused;
    for (const uint64_t serial : engine.RunningSerials()) {
      const size_t index = engine.IndexOf(serial);
      if (index < engine.Tasks().size()) view.progress = engine.Tasks()[index].progress;
    }
    return view;
  });
  std::wstring failed;
  if (!failure_told_) {
    for (const t_TaskRow& row : seen.rows) {
      const int known = model_->RowOf(row.serial);
      const bool was_failed = known >= 0 && model_->Rows()[static_cast<size_t>(known)].state == t_TaskState::Error;
      if (row.state == t_TaskState::Error && !was_failed) {
        failed = row.file;
        break;
      }
    }
  }
  model_->SetRows(seen.rows);
  setWindowTitle(Text(seen.title));
  // The entry is told only what changed: each refresh would otherwise send
  // the same signal again.
  if (seen.taskbar.value || seen.taskbar.state) {
    const t_EntryShown entry{taskbar_.progress_shown, seen.progress, taskbar_.paused_shown};
    if (!(entry == entry_shown_)) {
      entry_shown_ = entry;
      services_->ShowProgress(entry.visible, entry.progress / 100.0, entry.paused);
    }
  }
  services_->KeepAwake(seen.awake);
  pause_button->setChecked(seen.paused);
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
  engine_->Access([](t_Engine& engine) { engine.TogglePause(); });
  Refresh();
}

void t_MainWindow::SetStayOnTop(bool on) {
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  show();  // changing the flags hides the window
}

uint64_t t_MainWindow::SerialAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= model_->Rows().size()) return 0;
  return model_->Rows()[static_cast<size_t>(row)].serial;
}

void t_MainWindow::closeEvent(QCloseEvent* event) {
  const bool running = engine_->Access([](t_Engine& engine) { return engine.AnyRunning(); });
  if (running && !ask(Text(text_id::kCloseQuestion))) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
}
