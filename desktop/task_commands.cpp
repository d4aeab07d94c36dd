// SPDX-License-Identifier: GPL-2.0-or-later
// The row's menu and the queue's commands: play or locate a task's files,
// retry it, move it, and the removals with their questions. Each command
// names the task by its serial, taken from the row the user acted on as the
// view signalled it, and is carried out by the engine's thread between two
// steps. The queue runs on while a question is open, so a removal acts after
// the answer only if the queue still holds what the user was asked about.
#include <QMenu>
#include <memory>
#include <optional>

#include "desktop/main_window.h"
#include "desktop/queue_view.h"
#include "texts/texts.h"

namespace {

QString Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return QString::fromWCharArray(text ? text : L"");
}

}  // namespace

// The same menus as the Windows window's, by the task's state.
QMenu* t_MainWindow::MakeTaskMenu(int row) {
  const std::vector<t_RowPointer>& rows = model_->Rows();
  const bool on_task = row >= 0 && static_cast<size_t>(row) < rows.size();
  const t_TaskMenu kind =
      TaskMenuFor(rows.size(), on_task ? std::optional(rows[static_cast<size_t>(row)]->state) : std::nullopt);
  if (kind == t_TaskMenu::None) return nullptr;
  // The rows may change while the menu is open: its commands keep the task.
  const uint64_t serial = SerialAt(row);
  auto* menu = new QMenu(this);
  auto add = [&](uint32_t text, std::function<void()> command) {
    connect(menu->addAction(Text(text)), &QAction::triggered, this, std::move(command));
  };
  auto removal = [this, serial](t_RemoveCommand command) {
    return [this, serial, command] { RemoveTasks(command, serial); };
  };
  if (kind != t_TaskMenu::EmptyArea) {
    add(text_id::kPlaySource, [this, serial] { PlaySource(serial); });
    if (kind == t_TaskMenu::Done) add(text_id::kPlayResult, [this, serial] { PlayResult(serial); });
    add(text_id::kOpenFolder, [this, serial] { OpenContainingFolder(serial); });
    menu->addSeparator();
    if (kind != t_TaskMenu::Queued) {
      add(text_id::kRetry, [this, serial] { RetryTask(serial); });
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

void t_MainWindow::RemoveTasks(t_RemoveCommand command, uint64_t serial) {
  auto removal = std::make_shared<t_Removal>();
  engine_->Post([removal, command, serial](t_Engine& engine) { *removal = PlanRemoval(engine, command, serial); },
                [this, removal] {
                  if (removal->Empty()) return;
                  if (removal->question != t_Question::None) {
                    const uint32_t text = removal->question == t_Question::RemoveActive
                                              ? text_id::kRemoveActiveQuestion
                                              : text_id::kClearQueueQuestion;
                    if (!ask(Text(text))) return;
                  }
                  // CarryOut changes nothing when the queue no longer holds what was asked about.
                  engine_->Post([removal](t_Engine& engine) { CarryOut(engine, *removal); });
                  Refresh();
                });
}

void t_MainWindow::RetryTask(uint64_t serial) {
  if (serial == 0) return;
  engine_->Post([serial](t_Engine& engine) { engine.Retry(serial); });
  Refresh();
}

void t_MainWindow::MoveTask(uint64_t moved, uint64_t onto) {
  if (moved == 0 || onto == 0) return;
  engine_->Post([moved, onto](t_Engine& engine) { engine.MovePending(moved, onto); });
  Refresh();
}

void t_MainWindow::WithTaskFile(uint64_t serial, std::function<std::wstring(const t_Task&)> pick,
                                std::function<void(const QString&)> use) {
  if (serial == 0) return;
  auto file = std::make_shared<std::wstring>();
  engine_->Post(
      [serial, file, pick = std::move(pick)](t_Engine& engine) {
        if (const t_Task* task = engine.Find(serial)) *file = pick(*task);
      },
      [file, use = std::move(use)] {
        if (!file->empty()) use(QString::fromStdWString(*file));
      });
}

void t_MainWindow::PlaySource(uint64_t serial) {
  WithTaskFile(serial, [](const t_Task& task) { return task.source_path; },
               [this](const QString& file) { services_->OpenFile(file); });
}

void t_MainWindow::PlayResult(uint64_t serial) {
  WithTaskFile(
      serial,
      [](const t_Task& task) {
        const auto result = ResultToPlay(task);
        return result ? *result : std::wstring();
      },
      [this](const QString& file) { services_->OpenFile(file); });
}

// Whether the result still exists is looked at by the engine's thread: a
// file on a slow disk never holds up the window.
void t_MainWindow::OpenContainingFolder(uint64_t serial) {
  WithTaskFile(serial, [](const t_Task& task) { return FileToSelect(task); },
               [this](const QString& file) { services_->ShowInFolder(file); });
}

void t_MainWindow::RowDoubleClicked(int row, Qt::KeyboardModifiers modifiers) {
  const uint64_t serial = SerialAt(row);
  switch (DoubleClickAction((modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::AltModifier) != 0)) {
    case t_RowAction::OpenContainingFolder:
      OpenContainingFolder(serial);
      break;
    case t_RowAction::PlaySource:
      PlaySource(serial);
      break;
    case t_RowAction::PlayResult:
      PlayResult(serial);
      break;
  }
}
