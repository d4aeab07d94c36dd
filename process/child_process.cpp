// SPDX-License-Identifier: GPL-2.0-or-later
// What the runner does the same way on every platform: its life as an owner.
// A tool still running when its owner is replaced or goes is terminated and
// collected, so that no tool outlives the object that started it.
#include "process/child_process.h"

#include <utility>

namespace mox::process {

t_ChildProcess::t_ChildProcess() noexcept = default;
t_ChildProcess::t_ChildProcess(t_ChildProcess&&) noexcept = default;

t_ChildProcess& t_ChildProcess::operator=(t_ChildProcess&& other) noexcept {
  if (this != &other) {
    if (state_) {
      Terminate();
      Collect();
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

t_ChildProcess::~t_ChildProcess() {
  if (state_) {
    Terminate();
    Collect();
  }
}

bool t_ChildProcess::Exists() const { return state_ != nullptr; }

}  // namespace mox::process
