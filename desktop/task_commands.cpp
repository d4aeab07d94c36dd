// SPDX-License-Identifier: GPL-2.0-or-later
// The row's menu and the queue's commands: play or locate a task's files,
// retry it, move it, and the removals with their questions. Each command
// names the task by the serial of the row the user acted on and is carried
// out by the engine's thread between two steps. The queue runs on while a
// question is open, so a removal acts after the answer only if the queue
// still holds what the user was asked about.
#include <QMenu>
#include <limits>
#include <memory>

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
  const std::vector<t_RowPointer>& rows = model_->Rows();
  const t_TaskMenu kind = TaskMenuFor(rows.size(), [&rows](size_t at) { return rows[at]->state; }, row);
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
  // The Russian menus offer it for done and failed tasks too, as the
  // Windows window's Russian menus do; the English ones for queued tasks only.
  if (kind == t_TaskMenu::Queued ||
      (UserLanguage() == t_Language::Russian && (kind == t_TaskMenu::Done || kind == t_TaskMenu::Failed)))
    add(text_id::kRemoveSubsequent, removal(t_RemoveCommand::RemoveSubsequent));
  add(text_id::kRemoveAll, removal(t_RemoveCommand::RemoveAll));
  return menu;
}

namespace {

// Where the task the user saw stands now; -1 for no row, and past the end
// for a task the queue no longer holds (the command then plans nothing).
int64_t RowNow(const t_Engine& engine, uint64_t serial) {
  if (serial == 0) return -1;
  const size_t index = engine.IndexOf(serial);
  return index < engine.Tasks().size() ? static_cast<int64_t>(index) : std::numeric_limits<int64_t>::max();
}

}  // namespace

void t_MainWindow::RemoveTasks(t_RemoveCommand command, int row) {
  const uint64_t serial = SerialAt(row);
  auto removal = std::make_shared<t_Removal>();
  engine_->Post(
      [removal, command, serial](t_Engine& engine) {
        *removal = PlanRemoval(engine, command, RowNow(engine, serial));
      },
      [this, removal] {
        if (removal->Empty()) return;
        if (removal->question != t_Question::None) {
          const uint32_t text = removal->question == t_Question::RemoveActive ? text_id::kRemoveActiveQuestion
                                                                               : text_id::kClearQueueQuestion;
          if (!ask(Text(text))) return;
        }
        // CarryOut changes nothing when the queue no longer holds what was asked about.
        engine_->Post([removal](t_Engine& engine) { CarryOut(engine, *removal); });
        Refresh();
      });
}

void t_MainWindow::RetryTask(int row) {
  const uint64_t serial = SerialAt(row);
  if (serial == 0) return;
  engine_->Post([serial](t_Engine& engine) { engine.Retry(serial); });
  Refresh();
}

void t_MainWindow::MoveTask(int from, int to) {
  const uint64_t moved = SerialAt(from), onto = SerialAt(to);
  if (moved == 0 || onto == 0) return;
  engine_->Post([moved, onto](t_Engine& engine) {
    const size_t from_now = engine.IndexOf(moved), to_now = engine.IndexOf(onto);
    if (from_now < engine.Tasks().size() && to_now < engine.Tasks().size())
      ::MoveTask(engine, static_cast<int32_t>(from_now), static_cast<int32_t>(to_now));
  });
  Refresh();
}

void t_MainWindow::WithTaskFile(uint64_t serial, std::function<std::wstring(const t_Task&)> pick,
                                std::function<void(const QString&)> use) {
  if (serial == 0) return;
  auto file = std::make_shared<std::wstring>();
  engine_->Post(
      [serial, file, pick = std::move(pick)](t_Engine& engine) {
        const size_t index = engine.IndexOf(serial);
        if (index < engine.Tasks().size()) *file = pick(engine.Tasks()[index]);
      },
      [file, use = std::move(use)] {
        if (!file->empty()) use(QString::fromStdWString(*file));
      });
}

void t_MainWindow::PlaySource(int row) {
  WithTaskFile(SerialAt(row), [](const t_Task& task) { return task.source_path; },
               [this](const QString& file) { services_->OpenFile(file); });
}

void t_MainWindow::PlayResult(int row) {
  WithTaskFile(
      SerialAt(row),
      [](const t_Task& task) {
        const auto result = ResultToPlay(task);
        return result ? *result : std::wstring();
      },
      [this](const QString& file) { services_->OpenFile(file); });
}

// Whether the result still exists is looked at by the engine's thread: a
// file on a slow disk never holds up the window.
void t_MainWindow::OpenContainingFolder(int row) {
  WithTaskFile(SerialAt(row), [](const t_Task& task) { return FileToSelect(task); },
               [this](const QString& file) { services_->ShowInFolder(file); });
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
