// The configuration file and its built-in default. The configuration is only
// ever read, once, at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "presets/preset.h"

// The process exit code when no preset can be had. Windows: the system's
// ERROR_BAD_CONFIGURATION. POSIX keeps exit codes in 8 bits, so it uses
// sysexits' EX_CONFIG.
#ifdef _WIN32
inline constexpr int kNoPresetExitCode = 1610;
#else
inline constexpr int kNoPresetExitCode = 78;
#endif

inline constexpr unsigned kDefaultConfigResource = 102;

// ProgramFolder() + "Kivra Encoder.config.xml".
std::wstring ConfigPath();

// What became of the configuration file, for a front-end to show (the window
// keeps silent; kivra-encoder-cli prints warnings).
enum class t_ConfigFile {
  Used,            // its presets are the program's presets
  Missing,         // nothing at the path
  NotRegular,      // a folder, a FIFO or a device: never read
  Unreadable,      // system_error says why
  Malformed,       // not well-formed XML: parse_error at parse_offset
  NoUsablePreset,  // read, and not one of its presets could be used
};

// Why a preset element of the file was passed over.
enum class t_SkipReason {
  NoName,          // its name is missing or empty
  NoVideoCommand,  // its video command is missing or empty
  UnsafeSuffix,    // its suffix holds `character`, which no file name may hold
};

struct t_SkippedPreset {
  size_t number = 0;  // among the file's preset elements, from 1
  std::wstring name;
  t_SkipReason reason = t_SkipReason::NoName;
  wchar_t character = 0;
};

struct t_ConfigReport {
  std::wstring path;
  t_ConfigFile file = t_ConfigFile::Missing;
  uint32_t system_error = 0;
  std::wstring parse_error;   // the parser's own description
  ptrdiff_t parse_offset = 0;  // in characters from the start of the file
  std::vector<t_SkippedPreset> skipped;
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
// at the path is read; anything else there is never opened for reading.
bool LoadPresetsFrom(std::vector<t_Preset>& presets, const std::wstring& config_path,
                     const void* default_config, size_t default_size, t_ConfigReport* report = nullptr);

// The report's news in English, one sentence each, for a front-end that
// shows warnings: why the file was not used and each preset passed over.
// Nothing when the file was used whole or is simply missing.
std::vector<std::wstring> ConfigWarnings(const t_ConfigReport& report);

// The first character of `suffix` that may not be part of a result's name,
// or 0 when there is none: path separators of either kind, the drive colon,
// control characters and the other characters Windows file names cannot hold
// (< > " | ? *). The rule is the same on every platform, as configurations
// travel between them.
wchar_t FirstUnsafeSuffixCharacter(const std::wstring& suffix);

// Reads one preset element into the working record; true when the record then
// has a non-empty name and video command.
bool ReadPreset(const pugi::xml_node& preset, t_Preset& working);

// Attribute readers. ReadText always succeeds (missing gives ""); ReadFlag and
// ReadNumber leave the target unchanged and return false on an invalid text.
bool ReadText(const pugi::xml_node& element, const wchar_t* attribute, std::wstring& target);
bool ReadFlag(const pugi::xml_node& element, const wchar_t* attribute, bool& target);
bool ReadNumber(const pugi::xml_node& element, const wchar_t* attribute, uint32_t& target);
