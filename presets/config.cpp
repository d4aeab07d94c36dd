#include "presets/config.h"

#include <cstdlib>
#include <cstring>

#include <boost/lexical_cast.hpp>

#include "sys/module.h"
#include "sys/paths.h"

namespace {

// Appends every usable preset of the document; the working record carries
// numbers and flags over from one element to the next on purpose: a preset
// that leaves one out inherits it from the preset before.
void ReadPresets(const pugi::xml_document& document, std::vector<t_Preset>& presets) {
  t_Preset working;
  const pugi::xml_node list = document.child(L"kivra_encoder").child(L"presets");
  for (const pugi::xml_node& node : list.children()) {
    if (node.type() != pugi::node_element || std::wcscmp(node.name(), L"preset") != 0) continue;
    if (ReadPreset(node, working)) presets.push_back(working);
  }
}

}  // namespace

std::wstring ConfigPath() { return mox::sys::ProgramFolder() + L"Kivra Encoder" L".config.xml"; }

bool ReadText(const pugi::xml_node& element, const wchar_t* attribute, std::wstring& target) {
  target = element.attribute(attribute).value();
  return true;
}

bool ReadFlag(const pugi::xml_node& element, const wchar_t* attribute, bool& target) {
  bool value = false;
  if (!boost::conversion::try_lexical_convert(std::wstring(element.attribute(attribute).value()), value))
    return false;
  target = value;
  return true;
}

bool ReadNumber(const pugi::xml_node& element, const wchar_t* attribute, uint32_t& target) {
  uint32_t value = 0;
  if (!boost::conversion::try_lexical_convert(std::wstring(element.attribute(attribute).value()), value))
    return false;
  target = value;
  return true;
}

bool ReadPreset(const pugi::xml_node& preset, t_Preset& working) {
  ReadText(preset, L"name", working.name);
  ReadText(preset, L"hint", working.hint);
  ReadText(preset, L"suffix", working.suffix);
  ReadFlag(preset, L"on", working.on);
  ReadFlag(preset, L"console", working.console);

  const pugi::xml_node audio = preset.child(L"audio");
  ReadText(audio, L"cmd", working.audio_cmd);

  const pugi::xml_node video = preset.child(L"video");
  ReadText(video, L"cmd", working.video_cmd);
  uint32_t pass_count = 0;
  // A count above 255 is ignored, not cut to 8 bits.
  if (ReadNumber(video, L"pass_count", pass_count) && pass_count <= 255)
    working.pass_count = static_cast<uint8_t>(pass_count);
  ReadNumber(video, L"max_width", working.max_width);
  ReadNumber(video, L"max_height", working.max_height);
  ReadText(video, L"resize_method", working.resize_method);
  ReadNumber(video, L"base_bitrate", working.base_bitrate);
  ReadNumber(video, L"max_bitrate", working.max_bitrate);
  ReadFlag(video, L"use_10bit", working.use_10bit);

  return !working.name.empty() && !working.video_cmd.empty();
}

bool LoadPresetsFrom(std::vector<t_Preset>& presets, const std::wstring& config_path,
                     const void* default_config, size_t default_size) {
  pugi::xml_document document;
  bool loaded = false;
  // A folder at the path is unusable as a file. Windows refuses to open it;
  // POSIX opens it and reports a nonsense length, so it is not tried at all.
  if (mox::sys::PathExists(config_path) && !mox::sys::PathIsFolder(config_path))
    loaded = static_cast<bool>(document.load_file(config_path.c_str()));
  if (loaded) ReadPresets(document, presets);
  if (!presets.empty()) return true;

  // The configuration is missing or unusable: the built-in default. When it
  // cannot be had, the document stays as it was and has already failed.
  if (default_config != nullptr && default_size > 0) {
    loaded = static_cast<bool>(document.load_buffer(default_config, default_size));
    if (loaded) ReadPresets(document, presets);
  }
  return !presets.empty();
}

void LoadPresets(std::vector<t_Preset>& presets) {
  mox::sys::t_ResourceBytes bytes;
  uint32_t error = 0;
  mox::sys::LoadResourceBytes(kDefaultConfigResource, bytes, error);
  if (!LoadPresetsFrom(presets, ConfigPath(), bytes.data, bytes.size)) std::exit(kNoPresetExitCode);
}
