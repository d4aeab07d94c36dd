// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/keep_awake.h"

#include <utility>

#include "pipeline/engine.h"

// Reduces the engine's state to one flag, and passes it to the request only when it flips.
t_KeepAwake::t_KeepAwake(std::unique_ptr<t_AwakeRequest> request) : request_(std::move(request)) {}

t_KeepAwake::~t_KeepAwake() { Withdraw(); }

void t_KeepAwake::Follow(const t_Engine& engine) { Set(engine.HasWork() && !engine.Paused()); }

void t_KeepAwake::Withdraw() { Set(false); }

void t_KeepAwake::Use(std::unique_ptr<t_AwakeRequest> request) {
  // Withdrawing clears the flag through the old request, so the next Follow that needs it reaches
  // the new one.
  Withdraw();
  request_ = std::move(request);
}

void t_KeepAwake::Set(bool required) {
  if (required == required_) return;
  required_ = required;
  if (request_) request_->Require(required);
}
