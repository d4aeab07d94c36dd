#include "pipeline/media_checks.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "media/mp4_walk.h"
#include "sys/file.h"

namespace {

// Reads through the file's mapped views, for the box walks.
t_ReadAt ReaderOf(mox::sys::t_File& file) {
  return [&file](uint64_t offset, uint8_t* bytes, uint32_t count) {
    const auto view = file.View(count, offset);
    std::copy(view.first, view.second, bytes);
    return true;
  };
}

}  // namespace

bool IsCompleteMp4(const std::wstring& path) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    return WalkMp4Boxes(file.Size(), ReaderOf(file)).fault == t_Mp4Fault::None;
  } catch (const std::exception&) {
    return false;
  }
}

bool CountMp4VideoFrames(const std::wstring& path, uint32_t& count) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    const t_ReadAt read = ReaderOf(file);
    return CountVideoSamples(WalkMp4Boxes(file.Size(), read), read, count);
  } catch (const std::exception&) {
    return false;
  }
}

uint32_t CountStatsFrames(const std::wstring& path) {
  constexpr uint32_t kChunk = 1u << 20;
  static const char kMark[] = "in:";
  uint32_t frames = 0;
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    // How much of "in:" the current line has begun with; -1 once it is
    // known not to.
    int matched = 0;
    for (uint64_t offset = 0; offset < file.Size(); offset += kChunk) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kChunk, file.Size() - offset));
      const auto view = file.View(count, offset);
      for (const uint8_t* p = view.first; p != view.second; ++p) {
        if (*p == '\n') {
          matched = 0;
        } else if (matched >= 0 && matched < 3) {
          matched = *p == static_cast<uint8_t>(kMark[matched]) ? matched + 1 : -1;
          if (matched == 3) ++frames;
        }
      }
    }
  } catch (const std::exception&) {
    return 0;
  }
  return frames;
}
