// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the WAV extractor's walk, in memory. It must never
// crash, and a successful run must leave a WAV whose header tells the truth.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/wav_extractor/extractor.h"

namespace {

class t_MemoryInput : public wav_extractor::t_Input {
 public:
  t_MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    if (position_ > size_ || size_ - position_ < count) return wav_extractor::kExitShortRead;
    std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return 0;
  }
  uint32_t Seek(uint64_t position) override {
    position_ = position;
    return 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t position_ = 0;
};

class t_MemoryOutput : public wav_extractor::t_Output {
 public:
  uint32_t Create() override {
    created = true;
    bytes.clear();
    return 0;
  }
  uint32_t Write(const uint8_t* data, uint32_t count) override {
    bytes.append(reinterpret_cast<const char*>(data), count);
    return 0;
  }
  uint32_t WriteAt(uint64_t position, const uint8_t* data, uint32_t count) override {
    if (position + count > bytes.size()) std::abort();  // the header is always written first
    std::memcpy(&bytes[position], data, count);
    return 0;
  }
  uint32_t Close() override { return 0; }
  bool created = false;
  std::string bytes;
};

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the streams to skip, as the command line would.
  const uint32_t skip = size > 0 ? data[0] % 4 : 0;
  t_MemoryInput input(data + (size > 0), size - (size > 0));
  t_MemoryOutput output;
  const uint32_t code = wav_extractor::Extract(input, size - (size > 0), output, skip);
  if (code == 0 && output.created) {
    if (output.bytes.size() < 44 || Le32(output.bytes, 40) != output.bytes.size() - 44 ||
        Le32(output.bytes, 4) != output.bytes.size() - 8) {
      std::abort();
    }
  }
  return 0;
}
