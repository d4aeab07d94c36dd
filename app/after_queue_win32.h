// SPDX-License-Identifier: GPL-2.0-or-later
// The system calls behind the after-queue actions: the program's sound, the
// information beep, sleep, log-off and power-off.
#pragma once
#include "notify/after_queue.h"

class t_WindowsActions : public t_SystemActions {
 public:
  bool PlayDoneSound() override;
  void InformationBeep() override;
  void SuspendComputer() override;
  void LogOffUser() override;
  void PowerOff() override;
};
