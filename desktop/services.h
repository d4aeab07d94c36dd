// SPDX-License-Identifier: GPL-2.0-or-later
// What the window asks of the desktop, behind one seam that the tests
// replace with a recorder: the task bar entry's progress, notifications,
// keeping the computer awake, opening files and folders, and the
// after-queue actions.
#pragma once
#include <QString>

#include "notify/after_queue.h"

class t_DesktopServices : public t_SystemActions {
 public:
  // The task bar entry: the progress (0 to 1) while `visible`, and whether
  // the queue is paused.
  virtual void ShowProgress(bool visible, double fraction, bool paused) = 0;
  // A desktop notification.
  virtual void Notify(const QString& summary, const QString& body) = 0;
  // True while a task runs and is not paused: the computer must not sleep.
  virtual void KeepAwake(bool keep) = 0;
  // Opens a file with the desktop's program for it.
  virtual void OpenFile(const QString& path) = 0;
  // Opens a web address with the desktop's browser.
  virtual void OpenUrl(const QString& address) = 0;
  // Opens the file's folder in the file manager with the file selected.
  virtual void ShowInFolder(const QString& path) = 0;
};
