// The compression code of an AVI file's first video stream, read from its
// headers: what the x264 adapter chooses x264's input by.
#pragma once
#include <cstdint>
#include <string>

namespace mox::toolset {

// A four-character code as the little-endian number its bytes make.
constexpr uint32_t FourCc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// The first video stream's format code (biCompression; 0 for uncompressed
// RGB) as written, or false when the file cannot be read or holds no such
// header in its first megabyte.
bool ReadAviVideoCode(const std::string& path, uint32_t& code);

}  // namespace mox::toolset
