// SPDX-License-Identifier: GPL-2.0-or-later
// Configurations written for the tests of the presets' loading.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presets/config.h"
#include "sys/module.h"
#include "tests/support/temp_folder.h"

namespace ke_presets_test {

// The built-in default as the program carries it.
inline std::string DefaultConfig() {
  mox::sys::t_ResourceBytes bytes;
  if (mox::sys::LoadResourceBytes(kDefaultConfigResource, bytes).Failed()) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

inline std::string Document(const std::string& presets) {
  return "<?xml version=\"1.0\"?><kivra_encoder><presets>" + presets + "</presets></kivra_encoder>";
}

inline std::string Preset(const std::string& attributes, const std::string& video_attributes,
                          const std::string& audio = " -q 0.5") {
  return "<preset " + attributes + "><audio cmd=\"" + audio + "\"/><video " + video_attributes +
         "/></preset>";
}

inline std::vector<std::wstring> Names(const std::vector<t_Preset>& presets) {
  std::vector<std::wstring> names;
  for (const t_Preset& preset : presets) names.push_back(preset.name);
  return names;
}

inline const std::vector<std::wstring> kBuiltInNames = {L"preview", L"standart", L"deluxe", L"express"};

// Loads the configuration file at `path` and keeps the report.
inline t_ConfigReport ReportForFile(const std::wstring& path, std::vector<t_Preset>& presets) {
  const std::string fallback = DefaultConfig();
  t_ConfigReport report;
  LoadPresetsFrom(presets, path, fallback.data(), fallback.size(), &report);
  EXPECT_EQ(report.path, path);
  return report;
}

// Loads `config` from a file and keeps the report.
inline t_ConfigReport ReportFor(const std::string& config, std::vector<t_Preset>& presets) {
  ke_test::t_TempFolder temp;
  const std::wstring path = temp / L"Kivra Encoder.config.xml";
  ke_test::WriteFile(path, config);
  return ReportForFile(path, presets);
}

inline std::wstring AllWarnings(const t_ConfigReport& report) {
  std::wstring all;
  for (const std::wstring& warning : ConfigWarnings(report)) all += warning + L"\n";
  return all;
}

}  // namespace ke_presets_test
