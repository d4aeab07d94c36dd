// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file and its built-in default. The configuration is only
// ever read, once, at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "presets/command_check.h"
#include "presets/preset.h"
#include "sys/status.h"

// The process exit code when no preset can be had. Windows: the system's
// ERROR_BAD_CONFIGURATION. POSIX keeps exit codes in 8 bits, so it uses
// sysexits' EX_CONFIG.
#ifdef _WIN32
inline constexpr int kNoPresetExitCode = 1610;
#else
inline constexpr int kNoPresetExitCode = 78;
#endif

inline constexpr unsigned kDefaultConfigResource = 102;

// The largest configuration file that is read. A real one holds a few
// presets in a few kilobytes; a larger file is refused before it is read.
inline constexpr uint64_t kMaxConfigSize = 4 * 1024 * 1024;

// ProgramFolder() + "Kivra Encoder.config.xml".
std::wstring ConfigPath();

// What became of the configuration file, for a front-end to show (the window
// keeps silent; kivra-encoder-cli prints warnings).
enum class t_ConfigFile {
  Used,            // its presets are the program's presets
  Missing,         // nothing at the path
  NotRegular,      // a folder, a FIFO or a device: never read
  Unreadable,      // system_error says why
  TooLarge,        // larger than kMaxConfigSize (its size in file_size): not read
  Malformed,       // not well-formed XML: parse_error at parse_offset
  NoUsablePreset,  // read, and not one of its presets could be used
};

// Why a preset element of the file was passed over.
enum class t_SkipReason {
  NoName,               // its name is missing or empty
  NoVideoCommand,       // its video command is missing or empty
  PassCount,            // its pass count `text` is a number other than 1, 2 or 3
  UnsafeSuffix,         // its suffix holds `character`, which no file name may hold
  UnsafeCommand,        // its video (or with `audio` its audio) command has `fault`
  UnknownResizeMethod,  // its resize method `text` is none the encoder knows
};

struct t_SkippedPreset {
  size_t number = 0;  // among the file's preset elements, from 1
  std::wstring name;
  t_SkipReason reason = t_SkipReason::NoName;
  wchar_t character = 0;
  std::wstring text;  // the attribute's text, or the command's words at fault
  bool audio = false;
  t_CommandFault fault = t_CommandFault::None;
};

// What a number or a flag of a preset element was to be.
enum class t_ValueKind { Number, PassCount, Flag };

// An attribute present in a preset element whose text does not convert: the
// preset keeps the value it carries over from the presets before.
struct t_UnreadValue {
  size_t number = 0;  // the preset element's, as in t_SkippedPreset
  std::wstring name;
  std::wstring attribute;
  std::wstring text;  // as found
  t_ValueKind kind = t_ValueKind::Number;
  uint32_t used = 0;  // the value kept instead
};

struct t_ConfigReport {
  std::wstring path;
  t_ConfigFile file = t_ConfigFile::Missing;
  mox::sys::t_SystemError system_error;
  std::wstring parse_error;   // the parser's own description
  ptrdiff_t parse_offset = 0;  // in characters from the start of the file
  uint64_t file_size = 0;      // for TooLarge
  std::vector<t_SkippedPreset> skipped;
  std::vector<t_UnreadValue> unread;
  bool built_in = false;  // the built-in default's presets were used
};

// Fills `presets` from the configuration beside the program, else from the
// built-in default; ends the process with kNoPresetExitCode when neither
// yields a preset.
void LoadPresets(std::vector<t_Preset>& presets);
// The same, saying in `report` what happened; false instead of ending the
// process when no preset can be had.
bool LoadPresets(std::vector<t_Preset>& presets, t_ConfigReport& report);

// The same with the configuration path and the default's bytes given; false
// when neither yields a preset (`presets` is then empty). Only a regular file
// of at most kMaxConfigSize bytes at the path is read; anything else there is
// never read.
bool LoadPresetsFrom(std::vector<t_Preset>& presets, const std::wstring& config_path,
                     const void* default_config, size_t default_size, t_ConfigReport* report = nullptr);

// The report's news in English, one sentence each, for a front-end that
// shows warnings: each value that did not convert and each preset passed
// over, in the file's order, then why the file was not used. Nothing when the
// file was used whole or is simply missing.
std::vector<std::wstring> ConfigWarnings(const t_ConfigReport& report);

// The first character of `suffix` that may not be part of a result's name,
// or 0 when there is none: path separators of either kind, the drive colon,
// control characters and the other characters Windows file names cannot hold
// (< > " | ? *). The rule is the same on every platform, as configurations
// travel between them.
wchar_t FirstUnsafeSuffixCharacter(const std::wstring& suffix);
