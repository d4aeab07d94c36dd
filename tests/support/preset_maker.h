// SPDX-License-Identifier: GPL-2.0-or-later
// Presets for tests. MakePreset(L"p") is ticked, named "p", appends "_p" to
// the source's name and gives the encoder " --p"; everything else is as a new
// t_Preset has it (one pass, no audio, no bitrate, no picture limit). Named
// changes set the rest:
//   t_Preset preset = MakePreset(L"standart").Audio(L" -q 0.5").Passes(2);
#pragma once
#include <cstdint>
#include <string>

#include "presets/preset.h"

namespace ke_test {

class t_PresetMaker {
 public:
  explicit t_PresetMaker(const std::wstring& name) {
    preset_.name = name;
    preset_.suffix = L"_" + name;
    preset_.video_cmd = L" --" + name;
    preset_.on = true;
  }

  t_PresetMaker& Hint(const std::wstring& hint) { return Set(preset_.hint, hint); }
  t_PresetMaker& Suffix(const std::wstring& suffix) { return Set(preset_.suffix, suffix); }
  t_PresetMaker& Video(const std::wstring& command) { return Set(preset_.video_cmd, command); }
  t_PresetMaker& Audio(const std::wstring& command) { return Set(preset_.audio_cmd, command); }
  t_PresetMaker& Resize(const std::wstring& method) { return Set(preset_.resize_method, method); }
  t_PresetMaker& Passes(uint8_t count) { return Set(preset_.pass_count, count); }
  t_PresetMaker& Bitrates(uint32_t base, uint32_t max) {
    preset_.base_bitrate = base;
    return Set(preset_.max_bitrate, max);
  }
  t_PresetMaker& On(bool on) { return Set(preset_.on, on); }
  t_PresetMaker& Off() { return On(false); }

  operator t_Preset() const { return preset_; }

 private:
  template <typename T>
  t_PresetMaker& Set(T& field, const T& value) {
    field = value;
    return *this;
  }

  t_Preset preset_;
};

inline t_PresetMaker MakePreset(const std::wstring& name) { return t_PresetMaker(name); }

}  // namespace ke_test
