// SPDX-License-Identifier: GPL-2.0-or-later
// The video stages: wrapping a script into an AVI file, probing the AVI file
// and planning the picture and bitrate, and running the encoder once per pass.
#include <cmath>

#include "intake/formats.h"
#include "intake/probe.h"
#include "pipeline/media_checks.h"
#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "process/child_process.h"
#include "sys/paths.h"

namespace {

using mox::process::QuotePath;

// a·b/c rounded to the nearest integer, halves upward, at 64-bit width.
uint32_t MulDiv(uint32_t a, uint32_t b, uint32_t c) {
  const uint64_t product = static_cast<uint64_t>(a) * b;
  return static_cast<uint32_t>((product + c / 2) / c);
}

}  // namespace

void t_Pipeline::WrapScript() {
  uint32_t exit_code = 0;
  switch (PollTool(exit_code)) {
    case t_ToolStep::NotStarted:
      EnterStage(t_TaskStage::CreatingScriptWrapper);
      command_line = L" -i " + QuotePath(script_link) + L" -v " + QuotePath(avi_link) + L" -s 2";
      // Its output is kept for the reason of a failure.
      if (const mox::sys::t_SystemError error = Launch(tool_paths[MakeAvis], command_line, true); error.Failed())
        Fail(t_TaskError::MakeAvisStartFailed, error.Code(), tool_paths[MakeAvis]);
      return;
    case t_ToolStep::Running:
      DrainOutput();
      return;
    case t_ToolStep::Failed:
      ActiveTask()->tool_output = LastLines(output_tail, 5);
      return Fail(t_TaskError::MakeAvisFailed, exit_code, ActiveTask()->source_path);
    case t_ToolStep::Succeeded:
      SetNextStage(&t_Pipeline::Analyse);
      return;
  }
}

void t_Pipeline::Analyse() {
  const t_Task& task = *ActiveTask();
  const t_Preset& preset = task.Preset();
  // A FIFO, a device or a folder at the clip's name is no clip; a file the
  // system cannot read says why, not that its type is wrong.
  if (!mox::sys::PathIsRegularFile(avi_link))
    return Fail(t_TaskError::SourceUnreadable, 0, task.source_path, L"not a regular file");
  source_info = ProbeSource(avi_link, task.source_kind == t_SourceKind::AviSynthScript);
  if (source_info.read_error.Failed())
    return Fail(t_TaskError::SourceUnreadable, source_info.read_error.Code(), task.source_path);
  if (!source_info.video_supported) {
    // Name the compression found, where a video stream named one.
    return Fail(t_TaskError::UnsupportedFileType, 0, task.source_path,
                source_info.video_compression != 0 ? CompressionName(source_info.video_compression) : L"");
  }
  resize = FitToBox(preset.max_width, preset.max_height, source_info.width, source_info.height,
                    output_width, output_height);
  const uint32_t fps = source_info.rate_scale != 0 ? source_info.rate / source_info.rate_scale : 1;
  bitrate = preset.base_bitrate == 0
                ? 0
                : ComputeBitrate(output_width, output_height, fps, preset.base_bitrate, preset.max_bitrate);
  ActiveTask()->progress = 1;
  if (source_info.has_audio && !preset.audio_cmd.empty()) StartSound();
  SetNextStage(&t_Pipeline::EncodeVideo);
}

bool t_Pipeline::FitToBox(uint32_t box_width, uint32_t box_height, uint32_t width, uint32_t height,
                          uint32_t& output_width, uint32_t& output_height) {
  const bool wide = box_width != 0 && box_width < width;
  const bool tall = box_height != 0 && box_height < height;
  bool fitted = false;
  output_width = width;
  output_height = height;
  if (wide || tall) {
    fitted = true;
    bool by_height;
    if (box_width == 0) {
      by_height = true;
    } else if (box_height == 0) {
      by_height = false;
    } else {
      const uint64_t rw = static_cast<uint64_t>(width) * 1000 / box_width;
      const uint64_t rh = static_cast<uint64_t>(height) * 1000 / box_height;
      by_height = rw <= rh;  // a tie fits by the height
    }
    if (by_height) {
      output_width = MulDiv(width, box_height, height);
      output_height = box_height;
    } else {
      output_width = box_width;
      output_height = MulDiv(height, box_width, width);
    }
  }
  bool evened = false;
  for (uint32_t* side : {&output_width, &output_height}) {
    if (*side & 1) {
      *side -= 1;
      if (*side == 0) *side = 2;
      evened = true;
    }
  }
  return fitted || evened;
}

uint32_t t_Pipeline::ComputeBitrate(uint32_t width, uint32_t height, uint32_t fps, uint32_t base,
                                    uint32_t max) {
  // The single-precision steps are part of the result: 640×480 at 23 frames
  // per second must give exactly the base.
  const float area = static_cast<float>(static_cast<uint32_t>(width * height)) * (1.0f / 307200.0f);
  const float rate = static_cast<float>(fps + 1) * (1.0f / 24.0f);
  const float by_area = static_cast<float>(std::pow(0.92f, area - 1.0f) * area * static_cast<float>(base));
  const double by_rate = std::pow(0.64f, rate - 1.0f) * rate * by_area;
  const uint32_t result = static_cast<uint32_t>(by_rate);
  return max != 0 && result > max ? max : result;
}

uint8_t t_Pipeline::EncodeProgress(uint32_t pass, uint32_t percent, uint32_t passes) {
  // Kept in 8 bits, as the task's progress is.
  return static_cast<uint8_t>(((pass - 1) * 100 + percent) * 90 / (passes * 100) + 1);
}

std::wstring t_Pipeline::VideoCommandLine(uint8_t pass, uint8_t pass_count) const {
  const t_Preset& preset = ActiveTask()->Preset();
  std::wstring line;
  if (preset.video_cmd.empty() || preset.video_cmd.front() != L' ') line = L" ";
  line += preset.video_cmd;
  if (bitrate > 0) line += L" --bitrate " + std::to_wstring(bitrate);
  if (pass_count > 1) {
    const int number = pass == 1 ? 1 : pass == pass_count ? 2 : 3;
    line += L" --pass " + std::to_wstring(number);
  }
  line += L" --fps " + std::to_wstring(source_info.rate) + L"/" + std::to_wstring(source_info.rate_scale);
  if (frame_limit > 0 && pass > 1) line += L" --frames " + std::to_wstring(frame_limit);
  if (resize) {
    line += L" --video-filter resize:width=" + std::to_wstring(output_width) +
            L",height=" + std::to_wstring(output_height);
    // Without a method named the encoder's own default applies.
    if (!preset.resize_method.empty()) line += L",method=" + preset.resize_method;
  }
  line += L" --stats " + QuotePath(stats_file);
  if (pass_count > 1 && pass == 1) {
    line += L" --output " + std::wstring(mox::sys::kNullDevice);
  } else {
    line += L" --output " + QuotePath(video_file);
  }
  line += L" " + QuotePath(source_link);
  return line;
}

bool t_Pipeline::TakeEncoder() {
  if (holds_encoder_) return true;
  if (context_.may_start_encoder && !context_.may_start_encoder(*this)) {
    if (!waits_for_encoder_) EnterStage(t_TaskStage::WaitingForEncoder);
    waits_for_encoder_ = true;
    return false;
  }
  waits_for_encoder_ = false;
  holds_encoder_ = true;
  return true;
}

void t_Pipeline::EncodeVideo() {
  t_Task& task = *ActiveTask();
  const t_Preset& preset = task.Preset();
  const uint8_t passes = preset.pass_count;
  uint32_t exit_code = 0;
  switch (PollTool(exit_code)) {
    case t_ToolStep::NotStarted: {
      if (pass_counter >= passes) {
        ReleaseEncoder();
        NoteMissingFrames();
        if (sound_ != t_Sound::None) {
          SetNextStage(&t_Pipeline::JoinSound);
        } else if (source_info.has_audio && !preset.audio_cmd.empty()) {
          SetNextStage(&t_Pipeline::ExtractAudio);
        } else {
          SkipAudio();
        }
        return;
      }
      // The encoders at once are limited; the stages around them are not.
      if (!TakeEncoder()) return;
      EnterStage(t_TaskStage::EncodingVideo);
      if (pass_counter == 0) task.tool_status = L"Indexing input file...";
      ++pass_counter;
      command_line = VideoCommandLine(pass_counter, passes);
      const t_Tool encoder = preset.use_10bit ? X264_10 : X264;
      if (const mox::sys::t_SystemError error = Launch(tool_paths[encoder], command_line, true); error.Failed())
        Fail(t_TaskError::X264StartFailed, error.Code(), tool_paths[encoder]);
      return;
    }
    case t_ToolStep::Running: {
      int32_t percentage = 0;
      std::wstring line;
      if (ReadProgress(percentage, line)) {
        const uint32_t k = pass_counter;
        task.progress = EncodeProgress(k, static_cast<uint32_t>(percentage), passes);
        task.pass = static_cast<uint8_t>(k);
        task.pass_count = passes;
        task.tool_status = line;
      }
      return;
    }
    case t_ToolStep::Failed:
      task.tool_output = LastLines(output_tail, 5);
      return Fail(t_TaskError::X264Failed, exit_code, task.source_path);
    case t_ToolStep::Succeeded:
      task.progress = EncodeProgress(pass_counter, 100, passes);
      if (pass_counter == 1 && passes > 1) LimitLaterPasses();
      return;  // the next tick starts the next pass or moves on
  }
}

void t_Pipeline::LimitLaterPasses() {
  // A clip cut short (a capture program that crashed) promises more frames
  // than it holds; a later pass that reads by the promise finds more frames
  // than the statistics of the first and fails. It is told how many there are.
  const uint32_t read = CountStatsFrames(stats_file);
  if (read > 0 && read < source_info.frame_count) frame_limit = read;
}

void t_Pipeline::NoteMissingFrames() {
  uint32_t encoded = 0;
  if (!CountMp4VideoFrames(video_file, encoded) || encoded >= source_info.frame_count) return;
  // What could be read is encoded, and the task ends done; the user learns
  // that the clip ended early.
  ActiveTask()->frames_expected = source_info.frame_count;
  ActiveTask()->frames_encoded = encoded;
}
