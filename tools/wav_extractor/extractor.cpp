// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/wav_extractor/extractor.h"

#include <algorithm>
#include <cstring>

#include "media/riff.h"

namespace wav_extractor {
namespace {

// Every part of every chunk passes through this one buffer; it is written out
// whenever it is full and once at the end.
constexpr uint32_t kBufferSize = 0x1000000;  // 16 MiB
uint8_t g_buffer[kBufferSize];

constexpr uint32_t kHeaderSize = 44;

#define KE_TRY(call)                                          \
  do {                                                        \
    if (const uint32_t failure_ = (call); failure_ != 0) return failure_; \
  } while (false)

namespace media = mox::media;
using media::FourCc;
using media::ReadCode;
using media::ReadLe16;
using media::ReadLe32;
using media::WriteLe32;

class t_Walk {
 public:
  t_Walk(t_Input& input, t_Output& output, uint32_t streams_to_skip)
      : input_(input), output_(output), streams_to_skip_(streams_to_skip) {}

  uint32_t Run(uint64_t size) {
    KE_TRY(Walk(0, size, 0));
    if (!format_known_) return 0;
    KE_TRY(Flush());
    // The header announced the size the stream header promised; the file
    // holds what the data chunks really carried. Tell the truth.
    const uint32_t data_size = static_cast<uint32_t>(std::min<uint64_t>(copied_, UINT32_MAX - 36));
    uint8_t field[4];
    WriteLe32(field, data_size + 36);
    KE_TRY(output_.WriteAt(4, field, 4));
    WriteLe32(field, data_size);
    KE_TRY(output_.WriteAt(40, field, 4));
    return output_.Close();
  }

 private:
  // One level of chunks from `start` to `end`; the read position is at start.
  uint32_t Walk(uint64_t start, uint64_t end, int depth) {
    bool found = false;  // an audio stream header to take was just passed
    while (start < end) {
      uint8_t bytes[media::kChunkHeaderSize];
      KE_TRY(input_.Read(bytes, media::kChunkHeaderSize));
      const media::t_ChunkHeader header = media::ReadChunkHeader(bytes);
      const uint32_t size = header.size;
      const uint64_t full_length = header.Span();
      if (header.IsList()) {
        uint8_t type_bytes[4];
        KE_TRY(input_.Read(type_bytes, 4));
        const uint32_t type = ReadCode(type_bytes);
        if (header.id == FourCc("RIFF") && !media::IsAviRiffType(type)) return kExitInvalidData;
        if (!(header.id == FourCc("LIST") && type == FourCc("MOVI") && !format_known_)) {
          // Crafted files may nest lists without end; real ones never do.
          if (depth >= media::kMaxListDepth) return kExitInvalidData;
          KE_TRY(Walk(start + media::kListHeaderSize, start + full_length, depth + 1));
        }
      } else if (header.id == FourCc("STRH") && !format_known_) {
        if (size != 56) return kExitInvalidData;
        uint8_t stream_header[56];
        KE_TRY(input_.Read(stream_header, 56));
        if (ReadCode(stream_header) == FourCc("AUDS")) {
          if (streams_to_skip_ == 0) {
            audio_length_ = ReadLe32(stream_header + 32);
            found = true;
          } else {
            --streams_to_skip_;
          }
        }
      } else if (header.id == FourCc("STRF") && !format_known_) {
        const bool candidate = found && size >= 16;
        found = false;
        bool taken = false;
        if (candidate) {
          KE_TRY(input_.Read(format_, 16));
          KE_TRY(ResolveExtensible(size));
          taken = media::TakesAudioFormat(ReadLe16(format_), ReadLe16(format_ + 14));
        }
        if (taken) {
          KE_TRY(TakeStream());
        } else {
          // One more stream passed over: the taken stream's data id counts up.
          if (stream_index_ == 99) return kExitInvalidData;
          ++stream_index_;
        }
      } else if (format_known_ && IsWantedData(header.id)) {
        KE_TRY(CopyPayload(size));
      }
      start += full_length;
      KE_TRY(input_.Seek(start));
    }
    return start == end ? 0 : kExitInvalidBlock;
  }

  // Writers describe 32-bit and floating-point audio, and more than two
  // channels, with the extensible format: the plain format followed by valid
  // bits, channel mask and a sub-format GUID whose first two bytes are the
  // plain tag. Its sample layout is that of the plain tag, so a PCM or float
  // sub-format is taken as that tag; the WAV then carries the plain 16-byte
  // format. The read position stays within the chunk, which is left by seeking.
  uint32_t ResolveExtensible(uint32_t size) {
    if (ReadLe16(format_) != media::kFormatExtensible || size < media::kExtensibleFormatSize) return 0;
    uint8_t format[media::kExtensibleFormatSize];
    std::memcpy(format, format_, sizeof format_);
    KE_TRY(input_.Read(format + sizeof format_, media::kExtensibleFormatSize - sizeof format_));
    uint16_t sub_format = 0;
    if (!media::ReadExtensibleSubFormat(format, sub_format)) return 0;
    if (sub_format == media::kFormatPcm || sub_format == media::kFormatFloat) std::memcpy(format_, format + 24, 2);
    return 0;
  }

  // The taken stream's data chunks: "00wb" for the first stream, and so on.
  bool IsWantedData(uint32_t id) const {
    const uint8_t code[4] = {static_cast<uint8_t>('0' + stream_index_ / 10),
                             static_cast<uint8_t>('0' + stream_index_ % 10), 'W', 'B'};
    return id == ReadLe32(code);
  }

  uint32_t TakeStream() {
    format_known_ = true;
    const uint16_t channels = ReadLe16(format_ + 2);
    const uint16_t bits = ReadLe16(format_ + 14);
    // What the stream header announces; corrected after the walk.
    const uint32_t data_size = static_cast<uint32_t>(channels * bits / 8) * audio_length_;
    KE_TRY(output_.Create());
    uint8_t* h = g_buffer;
    std::memcpy(h, "RIFF", 4);
    WriteLe32(h + 4, data_size + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    WriteLe32(h + 16, 16);
    std::memcpy(h + 20, format_, 16);
    std::memcpy(h + 36, "data", 4);
    WriteLe32(h + 40, data_size);
    fill_ = kHeaderSize;
    return 0;
  }

  // The payload without its pad byte, read straight into the buffer.
  uint32_t CopyPayload(uint32_t size) {
    uint32_t remaining = size;
    while (remaining > 0) {
      const uint32_t count = std::min(remaining, kBufferSize - fill_);
      KE_TRY(input_.Read(g_buffer + fill_, count));
      fill_ += count;
      remaining -= count;
      copied_ += count;
      if (fill_ == kBufferSize) KE_TRY(Flush());
    }
    return 0;
  }

  uint32_t Flush() {
    KE_TRY(output_.Write(g_buffer, fill_));
    fill_ = 0;
    return 0;
  }

  t_Input& input_;
  t_Output& output_;
  uint32_t streams_to_skip_;
  uint32_t stream_index_ = 0;  // the two digits of the wanted data id, "00wb"
  uint8_t format_[16] = {};
  uint32_t audio_length_ = 0;
  bool format_known_ = false;
  uint32_t fill_ = 0;
  uint64_t copied_ = 0;
};

}  // namespace

uint32_t ParseArguments(const std::vector<std::wstring>& arguments, t_Arguments& parsed) {
  parsed = t_Arguments();
  if (arguments.empty()) return kExitBadArguments;
  size_t next = 0;
  const std::wstring& first = arguments[0];
  if (!first.empty() && std::all_of(first.begin(), first.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    uint32_t value = 0;
    for (wchar_t c : first) {
      value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - L'0'), 100);  // 100 stands for "too many"
    }
    if (value >= 100) return kExitBadArguments;
    parsed.streams_to_skip = value;
    next = 1;
    if (arguments.size() < 2) return kExitBadArguments;
  }
  parsed.input = arguments[next];
  parsed.output = next + 1 < arguments.size() ? arguments[next + 1] : parsed.input + L".wav";
  return 0;
}

uint32_t Extract(t_Input& input, uint64_t size, t_Output& output, uint32_t streams_to_skip) {
  return t_Walk(input, output, streams_to_skip).Run(size);
}

}  // namespace wav_extractor
