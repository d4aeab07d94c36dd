// SPDX-License-Identifier: GPL-2.0-or-later
// A way to wake a front-end that sleeps in the engine's wait: a signal handler
// (POSIX) or the console's control handler (Windows) notifies it, and the wait
// returns at once. Move-only: it owns a self-pipe (POSIX) or an event
// (Windows).
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

namespace mox::process {

class t_WakeSource {
 public:
  // Creates the pipe or event; without it (out of descriptors or handles)
  // Valid() is false and Notify wakes nothing, so waits run to their timeout.
  t_WakeSource();
  t_WakeSource(t_WakeSource&&) noexcept;
  t_WakeSource& operator=(t_WakeSource&&) noexcept;
  t_WakeSource(const t_WakeSource&) = delete;
  t_WakeSource& operator=(const t_WakeSource&) = delete;
  ~t_WakeSource();

  bool Valid() const;

  // Wakes the wait now, or the next one when nobody waits. Safe to call from
  // a signal handler (POSIX: one write to a non-blocking pipe, errno kept) and
  // from another thread (Windows: SetEvent).
  void Notify() const noexcept;

  // Clears every notification so far; returns whether there was one. Callers
  // set their own flags before Notify and read them after Take, so that no
  // request is lost between the two.
  bool Take() const;

  // Sleeps until notified or `timeout` passes; returns whether notified (the
  // notification stays until Take).
  bool Wait(std::chrono::milliseconds timeout) const;

  // What the runner's wait watches beside the tool: the pipe's reading end
  // (POSIX) or the event handle (Windows); -1 or 0 without one.
  intptr_t Waitable() const;

 private:
  struct t_State;
  std::unique_ptr<t_State> state_;
};

}  // namespace mox::process
