#include "intake/probe.h"

#include <cstring>

namespace {

using mox::sys::t_File;

// A four-character code as the little-endian number its bytes make.
constexpr uint32_t FourCc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Codes are compared blind to letter case: a to z become capitals, every other
// byte (zero included) stays.
uint32_t ReadCode(const uint8_t* p) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = (p[i] >= 'a' && p[i] <= 'z') ? static_cast<uint8_t>(p[i] - 32) : p[i];
  return Read32(bytes);
}

constexpr uint32_t kAviWithZero = FourCc("AVI ") & 0x00FFFFFFu;  // "AVI" and a zero byte

bool AcceptedCompression(uint32_t code, bool accept_script_wrapper) {
  switch (code) {
    case 0:                // uncompressed
    case FourCc("HFYU"):   // HuffYUV
    case FourCc("LAGS"):   // Lagarith
    case FourCc("ULRG"):   // Ut Video RGB
    case FourCc("ULRA"):   // Ut Video RGB with alpha
    case FourCc("ULY0"):   // Ut Video YUV 4:2:0
    case FourCc("ULY2"):   // Ut Video YUV 4:2:2
      return true;
    case FourCc("AVIS"):   // the script wrapper's AVI file
      return accept_script_wrapper;
    default:
      return false;
  }
}

// A video stream header fills what the main header left 0, in a fixed order,
// stopping at the first value that is missing. True when all were there.
bool TakeVideoHeader(const uint8_t* header, t_SourceInfo& info) {
  const uint16_t left = Read16(header + 48);
  const uint16_t top = Read16(header + 50);
  const uint16_t right = Read16(header + 52);
  const uint16_t bottom = Read16(header + 54);
  if (info.width == 0) {
    if (right == 0 || right <= left) return false;
    info.width = right - left;
  }
  if (info.height == 0) {
    if (bottom == 0 || bottom <= top) return false;
    info.height = bottom - top;
  }
  if (info.rate_scale == 0) {
    if (Read32(header + 20) == 0) return false;
    info.rate_scale = Read32(header + 20);
  }
  if (info.rate == 0) {
    if (Read32(header + 24) == 0) return false;
    info.rate = Read32(header + 24);
  }
  return true;
}

}  // namespace

void WalkChunks(t_File& file, t_SourceInfo& info, uint64_t start, uint64_t end, bool accept_script_wrapper,
                int depth) {
  // Set by a complete video stream header; a format chunk counts only right
  // after one, on the same level.
  bool stream_header_complete = false;
  uint64_t pos = start;
  while (pos < end) {
    if (end - pos < 8) return;
    if (info.video_supported && info.has_audio) return;  // nothing more to learn
    const uint8_t* header = file.View(8, pos).first;
    const uint32_t id = ReadCode(header);
    const uint32_t size = Read32(header + 4);
    const uint64_t step = uint64_t{size} + (size & 1) + 8;
    switch (id) {
      case FourCc("RIFF"):
      case FourCc("LIST"): {
        const uint32_t type = ReadCode(file.View(12, pos).first + 8);
        if (id == FourCc("RIFF")) {
          // A later RIFF is an OpenDML extension part: only media data.
          if (info.video_supported) return;
          if (type != FourCc("AVI ") && type != FourCc("AVIX") && type != kAviWithZero) return;
        } else if (type == FourCc("MOVI")) {
          return;  // the media data, and everything after it on this level
        }
        if (depth >= kMaxListDepth) return;
        WalkChunks(file, info, pos + 12, mox::sys::SafeAdd(pos, step), accept_script_wrapper, depth + 1);
        break;
      }
      case FourCc("AVIH"): {
        const uint8_t* main_header = file.View(56, pos + 8).first;
        if (const uint32_t v = Read32(main_header + 32)) info.width = v;
        if (const uint32_t v = Read32(main_header + 36)) info.height = v;
        if (const uint32_t v = Read32(main_header + 40)) info.rate_scale = v;
        if (const uint32_t v = Read32(main_header + 44)) info.rate = v;
        break;
      }
      case FourCc("STRH"): {
        if (size != 56) break;  // another layout: ignored, the flag untouched
        const uint8_t* stream_header = file.View(56, pos + 8).first;
        const uint32_t type = ReadCode(stream_header);
        if (type == FourCc("VIDS")) {
          if (!info.video_supported && TakeVideoHeader(stream_header, info)) stream_header_complete = true;
        } else if (type == FourCc("AUDS")) {
          info.has_audio = true;
        }
        break;
      }
      case FourCc("STRF"): {
        if (!stream_header_complete) break;
        stream_header_complete = false;
        if (size >= 40) {
          const uint32_t compression = ReadCode(file.View(40, pos + 8).first + 16);
          if (AcceptedCompression(compression, accept_script_wrapper)) info.video_supported = true;
        }
        break;
      }
      default:
        stream_header_complete = false;
        break;
    }
    pos = mox::sys::SafeAdd(pos, step);
  }
}

t_SourceInfo ProbeSource(const std::wstring& path, bool accept_script_wrapper) {
  t_SourceInfo info;
  try {
    t_File file(path);
    file.Open(t_File::ReadOnly);
    // Nothing this short can hold the headers of a real AVI file.
    if (file.Size() > 192) WalkChunks(file, info, 0, file.Size(), accept_script_wrapper);
  } catch (...) {
    // Whatever went wrong ends the probe; what was found so far stays.
  }
  return info;
}
