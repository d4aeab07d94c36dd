// SPDX-License-Identifier: GPL-2.0-or-later
// The action a front-end takes once the queue has run dry: chosen by the
// index of the "After encoding" list, carried out through the system's
// actions, which a front-end supplies (and a test replaces by a recorder).
#pragma once
#include <cstdint>

enum class t_AfterAction { kNothing, kPlaySound, kSleep, kLogOff, kShutDown };

// The list's entries in order: "Do nothing", "Play sound", "Sleep",
// "Log off", "Shut down". No selection (-1) or any other index: nothing.
t_AfterAction AfterActionAt(int64_t index);

// The system calls behind the actions.
class t_SystemActions {
 public:
  virtual ~t_SystemActions() = default;
  // Plays the program's sound to its end; false when it could not be played.
  virtual bool PlayDoneSound() = 0;
  // The short information sound that stands in for a sound that failed.
  virtual void InformationBeep() = 0;
  virtual void SuspendComputer() = 0;  // sleep, not hibernate
  virtual void LogOffUser() = 0;
  virtual void PowerOff() = 0;  // asks for the right to shut down first
};

// Carries out `action`; a sound that cannot be played becomes the beep.
void RunAfterAction(t_AfterAction action, t_SystemActions& system);
