// SPDX-License-Identifier: GPL-2.0-or-later
// How the configuration's preset elements are read, in the XML parser's
// terms. Only presets/ and its tests include this header: presets/config.h,
// which the front-ends include, names no type of the parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "presets/config.h"
#include "presets/preset.h"

// What ReadPreset found amiss in one preset element.
struct t_PresetFindings {
  std::vector<t_UnreadValue> unread;  // number and name left to the caller
  bool bad_pass_count = false;        // a number other than 1, 2 or 3...
  std::wstring pass_count_text;       // ...written so
};

// Reads one preset element into the working record; true when the record then
// has a non-empty name and video command. A number or flag that is missing or
// does not convert keeps the record's value; one present that does not
// convert is noted in `findings`, as is a pass count that is a number other
// than 1 to 3 (which never enters the record).
bool ReadPreset(const pugi::xml_node& preset, t_Preset& working, t_PresetFindings* findings = nullptr);

// Attribute readers. ReadText always succeeds (missing gives ""); ReadFlag and
// ReadNumber leave the target unchanged and return false on an invalid text.
bool ReadText(const pugi::xml_node& element, const wchar_t* attribute, std::wstring& target);
bool ReadFlag(const pugi::xml_node& element, const wchar_t* attribute, bool& target);
bool ReadNumber(const pugi::xml_node& element, const wchar_t* attribute, uint32_t& target);
