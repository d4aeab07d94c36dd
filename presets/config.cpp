#include "presets/config.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include <boost/lexical_cast.hpp>

#include "sys/module.h"
#include "sys/paths.h"
#include "sys/regular_file.h"
#include "sys/text.h"

namespace {

// Appends every usable preset of the document, and notes in `skipped` (when
// given) each preset element passed over. The working record carries numbers
// and flags over from one element to the next on purpose: a preset that
// leaves one out inherits it from the preset before.
void ReadPresets(const pugi::xml_document& document, std::vector<t_Preset>& presets,
                 std::vector<t_SkippedPreset>* skipped) {
  t_Preset working;
  const pugi::xml_node list = document.child(L"kivra_encoder").child(L"presets");
  size_t number = 0;
  for (const pugi::xml_node& node : list.children()) {
    if (node.type() != pugi::node_element || std::wcscmp(node.name(), L"preset") != 0) continue;
    ++number;
    t_SkippedPreset skip;
    if (ReadPreset(node, working)) {
      // The suffix becomes part of the result's name, so it must not lead
      // out of the source's folder or name something else.
      skip.character = FirstUnsafeSuffixCharacter(working.suffix);
      if (skip.character == 0) {
        presets.push_back(working);
        continue;
      }
      skip.reason = t_SkipReason::UnsafeSuffix;
    } else {
      skip.reason = working.name.empty() ? t_SkipReason::NoName : t_SkipReason::NoVideoCommand;
    }
    if (skipped == nullptr) continue;
    skip.number = number;
    skip.name = working.name;
    skipped->push_back(std::move(skip));
  }
}

// A character as a warning shows it: printable ones in quotes, others by
// their code.
std::wstring ShowCharacter(wchar_t c) {
  if (c < 0x20 || c == 0x7F) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    return std::wstring(L"the control character U+00") + kDigits[(c >> 4) & 0xF] + kDigits[c & 0xF];
  }
  return L"\"" + std::wstring(1, c) + L"\"";
}

std::wstring SystemErrorText(uint32_t error) {
  return mox::sys::FromUtf8(std::system_category().message(static_cast<int>(error))) + L" (" +
         std::to_wstring(error) + L")";
}

}  // namespace

wchar_t FirstUnsafeSuffixCharacter(const std::wstring& suffix) {
  for (const wchar_t c : suffix) {
    if (c < 0x20 || c == 0x7F || std::wcschr(L"/\\:<>\"|?*", c) != nullptr) return c;
  }
  return 0;
}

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
                     const void* default_config, size_t default_size, t_ConfigReport* report) {
  t_ConfigReport local;
  t_ConfigReport& said = report != nullptr ? *report : local;
  said = t_ConfigReport{};
  said.path = config_path;

  // Only a regular file is read: a folder or a FIFO at the path is never
  // opened for reading, so it can neither hang the start nor be parsed.
  std::string bytes;
  switch (mox::sys::ReadRegularFile(config_path, bytes, said.system_error)) {
    case mox::sys::t_ReadStatus::Read: {
      pugi::xml_document document;
      const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
      if (!parsed) {
        said.file = t_ConfigFile::Malformed;
        said.parse_error = mox::sys::FromUtf8(parsed.description());
        said.parse_offset = parsed.offset;
        break;
      }
      ReadPresets(document, presets, &said.skipped);
      said.file = presets.empty() ? t_ConfigFile::NoUsablePreset : t_ConfigFile::Used;
      break;
    }
    case mox::sys::t_ReadStatus::Missing:
      said.file = t_ConfigFile::Missing;
      break;
    case mox::sys::t_ReadStatus::NotRegular:
      said.file = t_ConfigFile::NotRegular;
      break;
    case mox::sys::t_ReadStatus::Unreadable:
      said.file = t_ConfigFile::Unreadable;
      break;
  }
  if (!presets.empty()) return true;

  // The configuration is missing or unusable: the built-in default.
  if (default_config != nullptr && default_size > 0) {
    pugi::xml_document document;
    if (document.load_buffer(default_config, default_size)) ReadPresets(document, presets, nullptr);
  }
  said.built_in = !presets.empty();
  return !presets.empty();
}

bool LoadPresets(std::vector<t_Preset>& presets, t_ConfigReport& report) {
  mox::sys::t_ResourceBytes bytes;
  uint32_t error = 0;
  mox::sys::LoadResourceBytes(kDefaultConfigResource, bytes, error);
  return LoadPresetsFrom(presets, ConfigPath(), bytes.data, bytes.size, &report);
}

void LoadPresets(std::vector<t_Preset>& presets) {
  t_ConfigReport report;
  if (!LoadPresets(presets, report)) std::exit(kNoPresetExitCode);
}

std::vector<std::wstring> ConfigWarnings(const t_ConfigReport& report) {
  std::vector<std::wstring> warnings;
  const std::wstring file = L"configuration \"" + report.path + L"\"";
  for (const t_SkippedPreset& skip : report.skipped) {
    std::wstring line = file + L": preset " + std::to_wstring(skip.number);
    if (!skip.name.empty()) line += L" (\"" + skip.name + L"\")";
    line += L" skipped: ";
    switch (skip.reason) {
      case t_SkipReason::NoName:
        line += L"it has no name";
        break;
      case t_SkipReason::NoVideoCommand:
        line += L"it has no video command";
        break;
      case t_SkipReason::UnsafeSuffix:
        line += L"its suffix holds " + ShowCharacter(skip.character) +
                L", which a result's file name may not hold";
        break;
    }
    warnings.push_back(std::move(line));
  }
  std::wstring problem;
  switch (report.file) {
    case t_ConfigFile::Used:
    case t_ConfigFile::Missing:
      break;
    case t_ConfigFile::NotRegular:
      problem = file + L" is not a regular file and was not read";
      break;
    case t_ConfigFile::Unreadable:
      problem = file + L" cannot be read: " + SystemErrorText(report.system_error);
      break;
    case t_ConfigFile::Malformed:
      problem = file + L" is not well-formed XML: " + report.parse_error + L" at character " +
                std::to_wstring(report.parse_offset);
      break;
    case t_ConfigFile::NoUsablePreset:
      problem = file + L" holds no usable preset";
      break;
  }
  if (!problem.empty()) {
    if (report.built_in) problem += L"; the built-in presets are used";
    warnings.push_back(std::move(problem));
  }
  return warnings;
}
