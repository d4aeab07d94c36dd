// SPDX-License-Identifier: GPL-2.0-or-later
// A copy of kivra-encoder-cli and its tools in a folder of its own, so that a
// configuration can lie beside it.
#pragma once
#include <filesystem>
#include <string>

#include "sys/module.h"
#include "sys/text.h"
#include "tests/support/temp_folder.h"

namespace ke_cli_test {

// Makes `folder` and copies the program and its tools into it; the copied
// program's path.
inline std::string CopyOfTheProgram(const std::wstring& folder) {
  ke_test::MakeFolder(folder);
  const std::string from = mox::sys::ToUtf8(mox::sys::ProgramFolder());
  for (const char* name : {"kivra-encoder-cli", "x264.exe", "x264_10.exe", "wav_extractor.exe", "naac.exe",
                           "m4bx.exe", "js32.dll", "makeAVIS.exe"}) {
    std::filesystem::copy(from + name, mox::sys::ToUtf8(folder) + "/" + name,
                          std::filesystem::copy_options::copy_symlinks);
  }
  return mox::sys::ToUtf8(folder) + "/kivra-encoder-cli";
}

}  // namespace ke_cli_test
