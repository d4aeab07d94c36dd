// SPDX-License-Identifier: GPL-2.0-or-later
// The wake source on Windows: a manual-reset event. Notify sets it (the
// console's control handler runs on a thread of its own, which SetEvent
// suits); Take resets it.
#include "process/wake_source.h"

#include <windows.h>

#include "sys/handle_win32.h"

namespace mox::process {

struct t_WakeSource::t_State {
  sys::t_Handle event;
};

t_WakeSource::t_WakeSource() {
  auto state = std::make_unique<t_State>();
  state->event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (state->event) state_ = std::move(state);
}

t_WakeSource::t_WakeSource(t_WakeSource&&) noexcept = default;
t_WakeSource& t_WakeSource::operator=(t_WakeSource&&) noexcept = default;
t_WakeSource::~t_WakeSource() = default;

bool t_WakeSource::Valid() const { return state_ != nullptr; }

void t_WakeSource::Notify() const noexcept {
  if (state_) SetEvent(state_->event.Get());
}

bool t_WakeSource::Take() const {
  if (!state_ || WaitForSingleObject(state_->event.Get(), 0) != WAIT_OBJECT_0) return false;
  ResetEvent(state_->event.Get());
  return true;
}

bool t_WakeSource::Wait(std::chrono::milliseconds timeout) const {
  const long long ms = timeout.count() < 0 ? 0 : timeout.count() >= INFINITE ? INFINITE - 1 : timeout.count();
  if (!state_) {
    Sleep(static_cast<DWORD>(ms));
    return false;
  }
  return WaitForSingleObject(state_->event.Get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

intptr_t t_WakeSource::Waitable() const {
  return state_ ? reinterpret_cast<intptr_t>(state_->event.Get()) : 0;
}

}  // namespace mox::process
