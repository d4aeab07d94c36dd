// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/keep_awake.h"

namespace {

// The command-line program on POSIX asks nothing of the system: a desktop's
// session manager has its own inhibitor, which its front-end uses.
class t_NoAwakeRequest final : public t_AwakeRequest {
 public:
  void Require(bool) override {}
};

}  // namespace

std::unique_ptr<t_AwakeRequest> SystemAwakeRequest() { return std::make_unique<t_NoAwakeRequest>(); }
