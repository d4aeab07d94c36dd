// The configuration file and its built-in default. The configuration is only
// ever read, once, at start-up.
#pragma once
#include <cstddef>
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

// Fills `presets` from the configuration beside the program, else from the
// built-in default; ends the process with kNoPresetExitCode when neither
// yields a preset.
void LoadPresets(std::vector<t_Preset>& presets);

// The same with the configuration path and the default's bytes given; false
// when neither yields a preset (`presets` is then empty).
bool LoadPresetsFrom(std::vector<t_Preset>& presets, const std::wstring& config_path,
                     const void* default_config, size_t default_size);

// Reads one preset element into the working record; true when the record then
// has a non-empty name and video command.
bool ReadPreset(const pugi::xml_node& preset, t_Preset& working);

// Attribute readers. ReadText always succeeds (missing gives ""); ReadFlag and
// ReadNumber leave the target unchanged and return false on an invalid text.
bool ReadText(const pugi::xml_node& element, const wchar_t* attribute, std::wstring& target);
bool ReadFlag(const pugi::xml_node& element, const wchar_t* attribute, bool& target);
bool ReadNumber(const pugi::xml_node& element, const wchar_t* attribute, uint32_t& target);
