// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's services replaced by a recorder: what the window asked for,
// in order, one line a call.
#pragma once
#include <QStringList>
#include <memory>

#include "desktop/services.h"

namespace ke_test {

// Turns the window's requests to the desktop into lines of text that a test can compare, without
// touching the session. The overrides of t_RecordingServices append to the calls of a t_Recorded,
// which is held by shared pointer so that the test can still read it after giving the services
// away to the window.
struct t_Recorded {
  QStringList calls;
  bool awake = false;
};

class t_RecordingServices final : public t_DesktopServices {
 public:
  explicit t_RecordingServices(std::shared_ptr<t_Recorded> recorded) : recorded_(std::move(recorded)) {}
  void ShowProgress(bool visible, double fraction, bool paused) override {
    // A visible, unpaused bar at 0.37 is recorded as "progress 1 0.37 0".
    recorded_->calls << QString("progress %1 %2 %3").arg(visible).arg(fraction).arg(paused);
  }
  void Notify(const QString& summary, const QString& body) override {
    recorded_->calls << "notify " + summary + ": " + body;
  }
  void KeepAwake(bool keep) override {
    // Only a change is recorded: repeated requests add no line, and a first KeepAwake(false) adds
    // none either, since awake starts false.
    if (keep != recorded_->awake) recorded_->calls << (keep ? "inhibit" : "release");
    recorded_->awake = keep;
  }
  void OpenFile(const QString& path) override { recorded_->calls << "open " + path; }
  void OpenUrl(const QString& address) override { recorded_->calls << "browse " + address; }
  void ShowInFolder(const QString& path) override { recorded_->calls << "show " + path; }
  bool PlayDoneSound() override {
    recorded_->calls << "sound";
    return false;
  }
  void InformationBeep() override { recorded_->calls << "beep"; }
  void SuspendComputer() override { recorded_->calls << "suspend"; }
  void LogOffUser() override { recorded_->calls << "logoff"; }
  void PowerOff() override { recorded_->calls << "poweroff"; }

 private:
  std::shared_ptr<t_Recorded> recorded_;
};

}  // namespace ke_test
