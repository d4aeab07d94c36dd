// The row's menu and the queue's commands: play or locate a task's files,
// retry it, move it, and the removals with their questions. The queue runs on
// while a question is open, so a removal acts after the answer only if the
// queue still holds what the user was asked about.
#include <QMenu>

#include "desktop/main_window.h"
#include "desktop/queue_view.h"
#include "texts/texts.h"

namespace {

QString Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return QString::fromWCharArray(text ? text : L"");
}

}  // namespace

// The same menus as the Windows window's, by the row's state.
QMenu* t_MainWindow::MakeTaskMenu(int row) {
  const t_TaskMenu kind = engine_->Access([&](t_Engine& engine) { return TaskMenuFor(engine, row); });
  if (kind == t_TaskMenu::None) return nullptr;
  auto* menu = new QMenu(this);
  auto add = [&](uint32_t text, std::function<void()> command) {
    connect(menu->addAction(Text(text)), &QAction::triggered, this, std::move(command));
  };
  auto removal = [this, row](t_RemoveCommand command) { return [this, row, command] { RemoveTasks(command, row); }; };
  if (kind != t_TaskMenu::EmptyArea) {
    add(text_id::kPlaySource, [this, row] { PlaySource(row); });
    if (kind == t_TaskMenu::Done) add(text_id::kPlayResult, [this, row] { PlayResult(row); });
    add(text_id::kOpenFolder, [this, row] { OpenContainingFolder(row); });
    menu->addSeparator();
    if (kind != t_TaskMenu::Queued) {
      add(text_id::kRetry, [this, row] { RetryTask(row); });
      menu->addSeparator();
    }
    add(text_id::kRemove, removal(t_RemoveCommand::Remove));
  }
  add(text_id::kRemoveFinished, removal(t_RemoveCommand::RemoveFinished));
  if (kind == t_TaskMenu::Queued) add(text_id::kRemoveSubsequent, removal(t_RemoveCommand::RemoveSubsequent));
  add(text_id::kRemoveAll, removal(t_RemoveCommand::RemoveAll));
  return menu;
}

void t_MainWindow::RemoveTasks(t_RemoveCommand command, int row) {
  const t_Removal removal = engine_->Access([&](t_Engine& engine) { return PlanRemoval(engine, command, row); });
  if (removal.Empty()) return;
  if (removal.question != t_Question::None) {
    const uint32_t text = removal.question == t_Question::RemoveActive ? text_id::kRemoveActiveQuestion
                                                                        : text_id::kClearQueueQuestion;
    if (!ask(Text(text))) return;
  }
  // CarryOut changes nothing when the queue no longer holds what was asked about.
  engine_->Access([&](t_Engine& engine) { return CarryOut(engine, removal); });
  Refresh();
}

void t_MainWindow::RetryTask(int row) {
  if (engine_->Access([&](t_Engine& engine) { return ::RetryTask(engine, row); })) Refresh();
}

void t_MainWindow::MoveTask(int from, int to) {
  if (engine_->Access([&](t_Engine& engine) { return ::MoveTask(engine, from, to); })) Refresh();
}

namespace {

// The task's file to act on, read under the lock; empty when the row is gone.
template <class F>
std::wstring FileOf(t_EngineThread& engine_thread, uint64_t serial, F pick) {
  return engine_thread.Access([&](t_Engine& engine) {
    const size_t index = engine.IndexOf(serial);
    return index < engine.Tasks().size() ? pick(engine.Tasks()[index]) : std::wstring();
  });
}

}  // namespace

void t_MainWindow::PlaySource(int row) {
  const std::wstring file = FileOf(*engine_, SerialAt(row), [](const t_Task& task) { return task.source_path; });
  if (!file.empty()) services_->OpenFile(QString::fromStdWString(file));
}

void t_MainWindow::PlayResult(int row) {
  const std::wstring file = FileOf(*engine_, SerialAt(row), [](const t_Task& task) {
    const auto result = ResultToPlay(task);
    return result ? *result : std::wstring();
  });
  if (!file.empty()) services_->OpenFile(QString::fromStdWString(file));
}

void t_MainWindow::OpenContainingFolder(int row) {
  const std::wstring file = FileOf(*engine_, SerialAt(row), [](const t_Task& task) { return FileToSelect(task); });
  if (!file.empty()) services_->ShowInFolder(QString::fromStdWString(file));
}

void t_MainWindow::RowDoubleClicked(int row, Qt::KeyboardModifiers modifiers) {
  switch (DoubleClickAction((modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::AltModifier) != 0)) {
    case t_RowAction::OpenContainingFolder:
      OpenContainingFolder(row);
      break;
    case t_RowAction::PlaySource:
      PlaySource(row);
      break;
    case t_RowAction::PlayResult:
      PlayResult(row);
      break;
  }
}
