// SPDX-License-Identifier: GPL-2.0-or-later
#include "presets/config.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "presets/config_xml.h"
#include "sys/module.h"
#include "sys/number_text.h"
#include "sys/paths.h"
#include "sys/regular_file.h"
#include "sys/text.h"
#include "sys/version.h"

namespace {

// Why the preset just read cannot be used: true, with `skip` saying why, or
// false when it can.
bool FindSkipReason(const t_Preset& preset, bool complete, const t_PresetFindings& findings,
                    t_SkippedPreset& skip) {
  if (!complete) {
    skip.reason = preset.name.empty() ? t_SkipReason::NoName : t_SkipReason::NoVideoCommand;
    return true;
  }
  if (findings.bad_pass_count) {
    skip.reason = t_SkipReason::PassCount;
    skip.text = findings.pass_count_text;
    return true;
  }
  // The suffix becomes part of the result's name, so it must not lead out of
  // the source's folder or name something else.
  skip.character = FirstUnsafeSuffixCharacter(preset.suffix);
  if (skip.character != 0) {
    skip.reason = t_SkipReason::UnsafeSuffix;
    return true;
  }
  // The commands and the resize method reach the tools as they stand: none
  // may make a tool read or write a file of its own choosing.
  for (const bool audio : {false, true}) {
    if (audio && preset.audio_cmd.empty()) continue;  // no sound is encoded
    const t_CommandCheck check = audio ? CheckAudioCommand(preset.audio_cmd) : CheckVideoCommand(preset.video_cmd);
    if (check.fault != t_CommandFault::None) {
      skip.reason = t_SkipReason::UnsafeCommand;
      skip.audio = audio;
      skip.fault = check.fault;
      skip.text = check.text;
      return true;
    }
  }
  if (!KnownResizeMethod(preset.resize_method)) {
    skip.reason = t_SkipReason::UnknownResizeMethod;
    skip.text = preset.resize_method;
    return true;
  }
  return false;
}

// Appends every usable preset of the document, and notes in `report` (when
// given) each preset element passed over and each value that did not
// convert. The working record carries numbers and flags over from one
// element to the next on purpose: a preset that leaves one out inherits it
// from the preset before.
void ReadPresets(const pugi::xml_document& document, std::vector<t_Preset>& presets, t_ConfigReport* report) {
  t_Preset working;
  const pugi::xml_node list = document.child(L"kivra_encoder").child(L"presets");
  size_t number = 0;
  for (const pugi::xml_node& node : list.children()) {
    if (node.type() != pugi::node_element || std::wcscmp(node.name(), L"preset") != 0) continue;
    ++number;
    t_PresetFindings findings;
    const bool complete = ReadPreset(node, working, &findings);
    t_SkippedPreset skip;
    const bool skipped = FindSkipReason(working, complete, findings, skip);
    if (!skipped) presets.push_back(working);
    if (report == nullptr) continue;
    for (t_UnreadValue& unread : findings.unread) {
      unread.number = number;
      unread.name = working.name;
      report->unread.push_back(std::move(unread));
    }
    if (!skipped) continue;
    skip.number = number;
    skip.name = working.name;
    report->skipped.push_back(std::move(skip));
  }
}

bool IsWholeNumberText(const std::wstring& text) {
  const size_t digits = !text.empty() && (text[0] == L'+' || text[0] == L'-') ? 1 : 0;
  return text.size() > digits && text.find_first_not_of(L"0123456789", digits) == std::wstring::npos;
}

void NoteUnread(const pugi::xml_node& element, const wchar_t* attribute, t_ValueKind kind, uint32_t used,
                t_PresetFindings& findings) {
  t_UnreadValue unread;
  unread.attribute = attribute;
  unread.text = element.attribute(attribute).value();
  unread.kind = kind;
  unread.used = used;
  findings.unread.push_back(std::move(unread));
}

// The readers of numbers and flags that carry the record's value over and
// note an attribute that is present yet does not convert.
void ReadCarriedNumber(const pugi::xml_node& element, const wchar_t* attribute, uint32_t& target,
                       t_PresetFindings& findings) {
  if (!ReadNumber(element, attribute, target) && element.attribute(attribute))
    NoteUnread(element, attribute, t_ValueKind::Number, target, findings);
}

void ReadCarriedFlag(const pugi::xml_node& element, const wchar_t* attribute, bool& target,
                     t_PresetFindings& findings) {
  if (!ReadFlag(element, attribute, target) && element.attribute(attribute))
    NoteUnread(element, attribute, t_ValueKind::Flag, target ? 1 : 0, findings);
}

// A pass count is 1, 2 or 3. Any other number never makes a result and
// keeps its preset out; a text that is no number carries the earlier count.
void ReadPassCount(const pugi::xml_node& video, t_Preset& working, t_PresetFindings& findings) {
  const pugi::xml_attribute attribute = video.attribute(L"pass_count");
  if (!attribute) return;
  uint32_t count = 0;
  if (ReadNumber(video, L"pass_count", count) && count >= 1 && count <= 3) {
    working.pass_count = static_cast<uint8_t>(count);
  } else if (IsWholeNumberText(attribute.value())) {
    findings.bad_pass_count = true;
    findings.pass_count_text = attribute.value();
  } else {
    NoteUnread(video, L"pass_count", t_ValueKind::PassCount, working.pass_count, findings);
  }
}

}  // namespace

wchar_t FirstUnsafeSuffixCharacter(const std::wstring& suffix) {
  for (const wchar_t c : suffix) {
    if (c < 0x20 || c == 0x7F || std::wcschr(L"/\\:<>\"|?*", c) != nullptr) return c;
  }
  return 0;
}

std::wstring ConfigPath() { return mox::sys::ProgramFolder() + KE_PROGRAM_NAME L".config.xml"; }

bool ReadText(const pugi::xml_node& element, const wchar_t* attribute, std::wstring& target) {
  target = element.attribute(attribute).value();
  return true;
}

bool ReadFlag(const pugi::xml_node& element, const wchar_t* attribute, bool& target) {
  const std::optional<bool> value = mox::sys::FlagFrom(std::wstring_view(element.attribute(attribute).value()));
  if (!value) return false;
  target = *value;
  return true;
}

bool ReadNumber(const pugi::xml_node& element, const wchar_t* attribute, uint32_t& target) {
  const std::optional<uint32_t> value =
      mox::sys::WholeNumberFrom(std::wstring_view(element.attribute(attribute).value()));
  if (!value) return false;
  target = *value;
  return true;
}

bool ReadPreset(const pugi::xml_node& preset, t_Preset& working, t_PresetFindings* findings) {
  t_PresetFindings local;
  t_PresetFindings& found = findings != nullptr ? *findings : local;
  ReadText(preset, L"name", working.name);
  ReadText(preset, L"hint", working.hint);
  ReadText(preset, L"suffix", working.suffix);
  ReadCarriedFlag(preset, L"on", working.on, found);
  ReadCarriedFlag(preset, L"console", working.console, found);

  const pugi::xml_node audio = preset.child(L"audio");
  ReadText(audio, L"cmd", working.audio_cmd);

  const pugi::xml_node video = preset.child(L"video");
  ReadText(video, L"cmd", working.video_cmd);
  ReadPassCount(video, working, found);
  ReadCarriedNumber(video, L"max_width", working.max_width, found);
  ReadCarriedNumber(video, L"max_height", working.max_height, found);
  ReadText(video, L"resize_method", working.resize_method);
  ReadCarriedNumber(video, L"base_bitrate", working.base_bitrate, found);
  ReadCarriedNumber(video, L"max_bitrate", working.max_bitrate, found);
  ReadCarriedFlag(video, L"use_10bit", working.use_10bit, found);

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
  // Nor is a file larger than any configuration could be.
  std::string bytes;
  switch (mox::sys::ReadRegularFile(config_path, kMaxConfigSize, bytes, said.file_size, said.system_error)) {
    case mox::sys::t_ReadStatus::Read: {
      pugi::xml_document document;
      const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
      if (!parsed) {
        said.file = t_ConfigFile::Malformed;
        said.parse_error = mox::sys::FromUtf8(parsed.description());
        said.parse_offset = parsed.offset;
        break;
      }
      ReadPresets(document, presets, &said);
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
    case mox::sys::t_ReadStatus::TooLarge:
      said.file = t_ConfigFile::TooLarge;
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
  // Without the built-in default (never so in a complete build) only the
  // configuration file counts.
  mox::sys::IgnoreFailure(mox::sys::LoadResourceBytes(kDefaultConfigResource, bytes));
  return LoadPresetsFrom(presets, ConfigPath(), bytes.data, bytes.size, &report);
}

void LoadPresets(std::vector<t_Preset>& presets) {
  t_ConfigReport report;
  if (!LoadPresets(presets, report)) std::exit(kNoPresetExitCode);
}
