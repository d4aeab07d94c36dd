// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/after_queue.h"

// Two stateless steps: a list index becomes an action, and the action becomes calls on the
// t_SystemActions it is given.
t_AfterAction AfterActionAt(int64_t index) {
  switch (index) {
    case 1:
      return t_AfterAction::kPlaySound;
    case 2:
      return t_AfterAction::kSleep;
    case 3:
      return t_AfterAction::kLogOff;
    case 4:
      return t_AfterAction::kShutDown;
    default:
      return t_AfterAction::kNothing;
  }
}

void RunAfterAction(t_AfterAction action, t_SystemActions& system) {
  switch (action) {
    case t_AfterAction::kNothing:
      break;
    case t_AfterAction::kPlaySound:
      // PlayDoneSound is tried first, and its result decides: the beep follows only on false, so
      // one sound is heard.
      if (!system.PlayDoneSound()) system.InformationBeep();
      break;
    case t_AfterAction::kSleep:
      system.SuspendComputer();
      break;
    case t_AfterAction::kLogOff:
      system.LogOffUser();
      break;
    case t_AfterAction::kShutDown:
      system.PowerOff();
      break;
  }
}
