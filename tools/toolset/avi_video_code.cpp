/*
 * Finds the video format code by walking the nested RIFF chunks at the start of a file.
 * ReadAviVideoCode loads at most the first megabyte and checks the outer signature, then Walk
 * recurses through the lists until a video stream header is directly followed by its format chunk.
 * Offsets index that one buffer, and the code is set only on success.
 */
#include "tools/toolset/avi_video_code.h"

#include <fstream>
#include <vector>

namespace mox::toolset {
namespace {

// The headers lie before the media data, in the first few kilobytes.
constexpr size_t kHeaderBytes = 1 << 20;
constexpr int kMaxDepth = 8;

uint32_t Read32(const std::vector<char>& bytes, size_t at) {
  // Each byte passes through uint8_t because a signed char of 0x80 or more would spread ones over
  // the higher bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Walks the chunks in [start, end); a format chunk counts right after a video
// stream header.
bool Walk(const std::vector<char>& bytes, size_t start, size_t end, int depth, uint32_t& code) {
  bool after_video_header = false;
  for (size_t pos = start; pos + 8 <= end;) {
    const uint32_t id = Read32(bytes, pos);
    const uint64_t size = Read32(bytes, pos + 4);
    // Summed in 64 bits, so a huge size cannot wrap round to an earlier position.
    const uint64_t body_end = pos + 8 + size;
    if ((id == FourCc("RIFF") || id == FourCc("LIST")) && pos + 12 <= end) {
      if (Read32(bytes, pos + 8) == FourCc("movi")) return false;
      if (depth < kMaxDepth &&
          Walk(bytes, pos + 12, static_cast<size_t>(std::min<uint64_t>(body_end, end)), depth + 1, code)) {
        return true;
      }
      after_video_header = false;
    } else if (id == FourCc("strh") && size >= 4 && pos + 12 <= end) {
      after_video_header = Read32(bytes, pos + 8) == FourCc("vids");
    } else if (id == FourCc("strf") && after_video_header) {
      // The code is bytes 16 to 19 of the body: 8 header bytes plus 20 make 28.
      if (size < 20 || pos + 28 > end) return false;
      code = Read32(bytes, pos + 8 + 16);
      return true;
    } else {
      after_video_header = false;
    }
    // Odd bodies carry a pad byte: size 5 at 100 ends at 113, and the next chunk starts at 114.
    pos = static_cast<size_t>(std::min<uint64_t>(body_end + (size & 1), end));
  }
  return false;
}

}  // namespace

bool ReadAviVideoCode(const std::string& path, uint32_t& code) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<char> bytes(kHeaderBytes);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (bytes.size() < 12 || Read32(bytes, 0) != FourCc("RIFF")) return false;
  return Walk(bytes, 0, bytes.size(), 0, code);
}

}  // namespace mox::toolset
