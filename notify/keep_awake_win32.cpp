// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "notify/keep_awake.h"

namespace {

// ES_CONTINUOUS keeps the state until it is changed again from this thread;
// without ES_DISPLAY_REQUIRED the screen may still go dark.
class t_ThreadExecutionState final : public t_AwakeRequest {
 public:
  void Require(bool required) override {
    SetThreadExecutionState(required ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
  }
};

}  // namespace

std::unique_ptr<t_AwakeRequest> SystemAwakeRequest() { return std::make_unique<t_ThreadExecutionState>(); }
