// SPDX-License-Identifier: GPL-2.0-or-later
// The sound's road beside the encoder: the WAV extractor and the AAC encoder
// run in a process of their own while the task waits for an encoder and
// encodes its video; the mux after the last pass takes what they made.
#include <utility>

#include "pipeline/pipeline.h"
#include "pipeline/task.h"

void t_Pipeline::StartSound() {
  sound_ = t_Sound::Running;
  sound_stage_ = &t_Pipeline::ExtractAudio;
  sound_tail_.clear();
  sound_command_line_.clear();
}

void t_Pipeline::StepSound() {
  if (sound_ != t_Sound::Running || ActiveTask() == nullptr) return;
  // The road's tool, output, command line and stage take the chain's place
  // for one step of the audio stages, and give it back after.
  const auto swap_roads = [this] {
    std::swap(child, sound_child);
    std::swap(output_tail, sound_tail_);
    std::swap(command_line, sound_command_line_);
    std::swap(stage_handler, sound_stage_);
  };
  swap_roads();
  on_sound_road_ = true;
  const t_Stage stage = stage_handler;
  stage(*this);
  on_sound_road_ = false;
  swap_roads();
  // The chain waiting in JoinSound goes on at once.
  if (sound_ != t_Sound::Running) ++stage_serial;
}

void t_Pipeline::StopSound() {
  if (sound_child.Exists()) {
    sound_child.Terminate();
    mox::sys::IgnoreFailure(sound_child.Collect());
  }
  sound_ = t_Sound::None;
  joining_sound_ = false;
  sound_stage_ = nullptr;
  sound_tail_.clear();
  sound_command_line_.clear();
  sound_failure_ = {};
}

void t_Pipeline::JoinSound() {
  switch (sound_) {
    case t_Sound::Running:
      if (!joining_sound_) EnterStage(t_TaskStage::EncodingAudio);
      joining_sound_ = true;
      return;
    case t_Sound::Ready:
      joining_sound_ = false;
      ActiveTask()->progress = 96;
      SetNextStage(&t_Pipeline::Mux);
      return;
    case t_Sound::Failed: {
      // A copy: Fail's reset clears what the road kept.
      const auto [code, detail, path, what] = sound_failure_;
      return Fail(code, detail, path, what);
    }
    case t_Sound::LeftOut:
    case t_Sound::None:
      joining_sound_ = false;
      return SkipAudio();
  }
}

bool t_Pipeline::WaitsOnTools() {
  using mox::process::t_WaitResult;
  const bool sound_runs = sound_child.Exists() && sound_child.Poll() == t_WaitResult::Running;
  // A tool of the road that has ended is collected by the next step.
  if (sound_child.Exists() && !sound_runs) return false;
  if (child.Exists()) return child.Poll() == t_WaitResult::Running;
  return joining_sound_ && sound_runs;
}
