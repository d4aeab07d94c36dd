// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/temp_folder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "sys/paths.h"
#include "sys/text.h"

namespace ke_test {
namespace fs = std::filesystem;

namespace {
// std::filesystem converts wide paths through the C locale on POSIX, which
// fails for non-ASCII names; the program's paths are system names (bytes) there.
fs::path Native(const std::wstring& path) {
#ifdef _WIN32
  return fs::path(path);
#else
  return fs::path(mox::sys::ToSystemName(path));
#endif
}
}  // namespace

t_TempFolder::t_TempFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / (L"kivra-test-" + std::to_wstring(random()) + L"-" + std::to_wstring(counter++));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.wstring() + mox::sys::kPathSeparator;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

t_TempFolder::~t_TempFolder() {
  // Tests may leave read-only parts behind; the removal under test handles
  // them, and is the most thorough way to clean up here too.
  if (mox::sys::PathExists(path_)) mox::sys::IgnoreFailure(mox::sys::RemoveFolderTree(path_, false));
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write a test file");
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(Native(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeFolder(const std::wstring& path) { fs::create_directories(Native(path)); }

}  // namespace ke_test
