// SPDX-License-Identifier: GPL-2.0-or-later
// Files and folders dropped from a file manager (text/uri-list) are queued;
// while a drag is over the window the status line says "add to queue" or
// why not, from the same judgement as the Windows window's drop target.
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "desktop/main_window.h"
#include "intake/drop_check.h"
#include "texts/texts.h"

namespace {

std::vector<std::wstring> LocalPaths(const QMimeData* data) {
  std::vector<std::wstring> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdWString());
  return paths;
}

uint32_t MessageText(t_DropMessage message) {
  switch (message) {
    case t_DropMessage::kAddToQueue:
      return text_id::kAddToQueue;
    case t_DropMessage::kNoPresetSelected:
      return text_id::kNoPresetSelected;
    case t_DropMessage::kNotSupported:
    default:
      return text_id::kFormatNotSupported;
  }
}

}  // namespace

// Judged once, as the drag enters; the enter is taken either way so that the
// window hears when the drag leaves and can take its words back.
void t_MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const t_DropVerdict verdict = JudgeDrop(LocalPaths(event->mimeData()), any_preset_on_);
  drop_accepted_ = verdict.accept;
  const wchar_t* text = ResourceText(MessageText(verdict.message));
  drop_message = QString::fromWCharArray(text ? text : L"");
  drop_label->setText(drop_message);
  if (verdict.accept) {
    event->acceptProposedAction();
  } else {
    event->accept();
    event->setDropAction(Qt::IgnoreAction);
  }
}

void t_MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (drop_accepted_) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void t_MainWindow::dragLeaveEvent(QDragLeaveEvent*) {
  drop_message.clear();
  drop_label->clear();
}

void t_MainWindow::dropEvent(QDropEvent* event) {
  const bool accepted = drop_accepted_;
  drop_message.clear();
  drop_label->clear();
  if (!accepted) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  AddPaths(LocalPaths(event->mimeData()));
}
