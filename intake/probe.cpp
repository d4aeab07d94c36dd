// SPDX-License-Identifier: GPL-2.0-or-later
#include "intake/probe.h"

#include <algorithm>

#include "media/riff.h"
#include "sys/file.h"

namespace {

using mox::media::FourCc;
using mox::media::ReadCode;
using mox::media::ReadLe16;
using mox::media::ReadLe32;
using mox::sys::t_File;

// The lossless and uncompressed formats the tool set decodes exactly, on
// Linux and in the Windows builds.
bool AcceptedCompression(uint32_t code, bool accept_script_wrapper) {
  switch (code) {
    case 0:                // uncompressed RGB: 8 bits with a palette, 16, 24 or 32 bits
    case FourCc("YUY2"):   // uncompressed YUV 4:2:2, packed
    case FourCc("UYVY"):
    case FourCc("YVYU"):
    case FourCc("HDYC"):   // UYVY in BT.709
    case FourCc("V210"):   // 10-bit YUV 4:2:2, packed
    case FourCc("Y42B"):   // uncompressed YUV 4:2:2, planar
    case FourCc("YV12"):   // uncompressed YUV 4:2:0, planar
    case FourCc("I420"):
    case FourCc("IYUV"):
    case FourCc("NV12"):   // uncompressed YUV 4:2:0, chroma interleaved
    case FourCc("NV21"):
    case FourCc("Y41B"):   // uncompressed YUV 4:1:1, planar
    case FourCc("YUV9"):   // uncompressed YUV 4:1:0, planar
    case FourCc("Y800"):   // uncompressed grey
    case FourCc("HFYU"):   // HuffYUV
    case FourCc("FFVH"):   // FFVHuff (HuffYUV of more layouts and depths)
    case FourCc("LAGS"):   // Lagarith
    case FourCc("ULRG"):   // Ut Video RGB
    case FourCc("ULRA"):   // Ut Video RGB with alpha
    case FourCc("ULY0"):   // Ut Video YUV 4:2:0, 4:2:2, 4:4:4 (BT.601)
    case FourCc("ULY2"):
    case FourCc("ULY4"):
    case FourCc("ULH0"):   // the same in BT.709
    case FourCc("ULH2"):
    case FourCc("ULH4"):
    case FourCc("UQY0"):   // Ut Video 10-bit YUV 4:2:0, 4:2:2, RGB, RGB with alpha
    case FourCc("UQY2"):
    case FourCc("UQRG"):
    case FourCc("UQRA"):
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
  const uint16_t left = ReadLe16(header + 48);
  const uint16_t top = ReadLe16(header + 50);
  const uint16_t right = ReadLe16(header + 52);
  const uint16_t bottom = ReadLe16(header + 54);
  if (info.width == 0) {
    if (right == 0 || right <= left) return false;
    info.width = right - left;
  }
  if (info.height == 0) {
    if (bottom == 0 || bottom <= top) return false;
    info.height = bottom - top;
  }
  if (info.rate_scale == 0) {
    if (ReadLe32(header + 20) == 0) return false;
    info.rate_scale = ReadLe32(header + 20);
  }
  if (info.rate == 0) {
    if (ReadLe32(header + 24) == 0) return false;
    info.rate = ReadLe32(header + 24);
  }
  return true;
}

// One walk over the headers of a file. Each level of chunks is walked in
// order and lists are entered; the 'movi' list (the media data) never is.
class t_Walk {
 public:
  t_Walk(t_ProbeInput& input, bool accept_script_wrapper)
      : input_(input), accept_script_wrapper_(accept_script_wrapper) {}

  t_SourceInfo Run() {
    // Nothing this short can hold the headers of a real AVI file.
    if (input_.Size() > 192) Level(0, input_.Size(), 0);
    return Result();
  }

  // What was found so far (the walk may have ended by an exception).
  t_SourceInfo Result() const {
    t_SourceInfo info = info_;
    info.frame_count = video_length_ != 0 ? video_length_ : odml_total_ != 0 ? odml_total_ : main_total_;
    return info;
  }

 private:
  // Everything that can be learnt is known: the accepted video, the frame
  // count the video stream promises, and an audio stream to extract.
  bool Complete() const { return info_.video_supported && video_length_ != 0 && info_.audio_extractable; }

  // One level of chunks between two positions: true when the level ended
  // (its end, the media data, or nothing more to learn), false when the
  // input ran out and the whole walk is over.
  bool Level(uint64_t start, uint64_t end, int depth);

  // What the walk does after one chunk of a level.
  enum class t_After {
    kNextChunk,  // goes on with the chunk after it
    kLevelEnds,  // the rest of the level holds nothing to learn
    kWalkEnds,   // the input ran out
  };
  // One chunk at `pos` whose span ends at `next`, on a level that ends at
  // `end`, taken by the kind of chunk it is.
  t_After Chunk(const mox::media::t_ChunkHeader& chunk, uint64_t pos, uint64_t next, uint64_t end, int depth);
  // A RIFF or LIST at `pos` whose chunks end at `end`: entered unless it is
  // the media data, an extension part, or nested too deep.
  t_After List(uint32_t id, uint64_t pos, uint64_t end, int depth);
  t_After MainHeaderChunk(uint64_t pos);
  t_After StreamHeaderChunk(uint64_t pos, uint32_t size);
  t_After FormatChunk(uint64_t pos, uint32_t size);
  t_After OdmlHeaderChunk(uint64_t pos, uint32_t size);
  void StreamHeader(const uint8_t* header);
  void VideoFormat(const uint8_t* format);
  void AudioFormat(const uint8_t* format, uint32_t size);

  t_ProbeInput& input_;
  bool accept_script_wrapper_;
  t_SourceInfo info_;
  // The frame counts of the three headers that hold one.
  uint32_t video_length_ = 0, odml_total_ = 0, main_total_ = 0;
  bool video_header_seen_ = false, video_format_seen_ = false, audio_format_seen_ = false;
  // Set by a video stream header and taken by a format chunk right after it
  // on the same level; "complete" when that header held every value needed.
  bool video_header_pending_ = false, video_header_complete_ = false;
  bool audio_header_pending_ = false;  // taken by the next format chunk of the level
  int chunks_ = 0;  // chunks met so far
};

bool t_Walk::Level(uint64_t start, uint64_t end, int depth) {
  video_header_pending_ = audio_header_pending_ = false;
  uint64_t pos = start;
  while (pos < end) {
    if (end - pos < 8 || Complete()) return true;
    if (++chunks_ > kMaxChunks) return false;
    const uint8_t* header = input_.Bytes(pos, mox::media::kChunkHeaderSize);
    if (header == nullptr) return false;
    const mox::media::t_ChunkHeader chunk = mox::media::ReadChunkHeader(header);
    const uint64_t next = mox::sys::SafeAdd(pos, chunk.Span());
    const t_After after = Chunk(chunk, pos, next, end, depth);
    if (after != t_After::kNextChunk) return after == t_After::kLevelEnds;
    pos = next;
  }
  return true;
}

t_Walk::t_After t_Walk::Chunk(const mox::media::t_ChunkHeader& chunk, uint64_t pos, uint64_t next, uint64_t end,
                              int depth) {
  switch (chunk.id) {
    case FourCc("RIFF"):
    case FourCc("LIST"):
      return List(chunk.id, pos, std::min(next, end), depth);
    case FourCc("AVIH"):
      return MainHeaderChunk(pos);
    case FourCc("STRH"):
      return StreamHeaderChunk(pos, chunk.size);
    case FourCc("STRF"):
      return FormatChunk(pos, chunk.size);
    case FourCc("DMLH"):
      return OdmlHeaderChunk(pos, chunk.size);
    default:
      // Only the video format must follow its header at once; the audio
      // format is the next format chunk, as the WAV extractor takes it.
      video_header_pending_ = false;
      return t_After::kNextChunk;
  }
}

t_Walk::t_After t_Walk::List(uint32_t id, uint64_t pos, uint64_t end, int depth) {
  const uint8_t* list = input_.Bytes(pos, mox::media::kListHeaderSize);
  if (list == nullptr) return t_After::kWalkEnds;
  const uint32_t type = ReadCode(list + mox::media::kChunkHeaderSize);
  if (id == FourCc("RIFF")) {
    // A later RIFF is an OpenDML extension part: only media data.
    if (info_.video_supported) return t_After::kLevelEnds;
    if (!mox::media::IsAviRiffType(type)) return t_After::kLevelEnds;
  } else if (type == FourCc("MOVI")) {
    return t_After::kLevelEnds;  // the media data, and everything after it on this level
  }
  if (depth >= mox::media::kMaxListDepth) return t_After::kLevelEnds;
  // A format chunk belongs to a stream header of its own level only.
  const bool video_pending = video_header_pending_, audio_pending = audio_header_pending_;
  // A list's chunks lie within it and within its parent (`end` is the
  // nearer of the two): a size that runs past the parent's end would have
  // the same bytes walked again at every level.
  if (!Level(pos + mox::media::kListHeaderSize, end, depth + 1)) return t_After::kWalkEnds;
  video_header_pending_ = video_pending;
  audio_header_pending_ = audio_pending;
  return t_After::kNextChunk;
}

t_Walk::t_After t_Walk::MainHeaderChunk(uint64_t pos) {
  const uint8_t* main_header = input_.Bytes(pos + 8, 56);
  if (main_header == nullptr) return t_After::kWalkEnds;
  main_total_ = ReadLe32(main_header + 16);
  if (const uint32_t v = ReadLe32(main_header + 32)) info_.width = v;
  if (const uint32_t v = ReadLe32(main_header + 36)) info_.height = v;
  if (const uint32_t v = ReadLe32(main_header + 40)) info_.rate_scale = v;
  if (const uint32_t v = ReadLe32(main_header + 44)) info_.rate = v;
  return t_After::kNextChunk;
}

t_Walk::t_After t_Walk::StreamHeaderChunk(uint64_t pos, uint32_t size) {
  if (size != 56) return t_After::kNextChunk;  // another layout: ignored, the pending header untouched
  const uint8_t* stream_header = input_.Bytes(pos + 8, 56);
  if (stream_header == nullptr) return t_After::kWalkEnds;
  StreamHeader(stream_header);
  return t_After::kNextChunk;
}

t_Walk::t_After t_Walk::FormatChunk(uint64_t pos, uint32_t size) {
  const bool after_video = video_header_pending_, after_audio = audio_header_pending_;
  video_header_pending_ = audio_header_pending_ = false;
  if (after_video && size >= 40) {
    const uint8_t* format = input_.Bytes(pos + 8, 40);
    if (format == nullptr) return t_After::kWalkEnds;
    VideoFormat(format);
  } else if (after_audio && size >= 16) {
    const uint32_t length = size >= 40 ? 40 : 16;
    const uint8_t* format = input_.Bytes(pos + 8, length);
    if (format == nullptr) return t_After::kWalkEnds;
    AudioFormat(format, length);
  }
  return t_After::kNextChunk;
}

t_Walk::t_After t_Walk::OdmlHeaderChunk(uint64_t pos, uint32_t size) {
  video_header_pending_ = false;
  const uint8_t* odml_header = size >= 4 ? input_.Bytes(pos + 8, 4) : nullptr;
  if (odml_header != nullptr) odml_total_ = ReadLe32(odml_header);
  return t_After::kNextChunk;
}

void t_Walk::StreamHeader(const uint8_t* header) {
  const uint32_t type = ReadCode(header);
  audio_header_pending_ = false;
  if (type == FourCc("VIDS")) {
    if (!video_header_seen_) {
      video_header_seen_ = true;
      video_length_ = ReadLe32(header + 32);
    }
    if (!info_.video_supported) {
      video_header_pending_ = true;
      video_header_complete_ = TakeVideoHeader(header, info_);
    }
  } else if (type == FourCc("AUDS")) {
    info_.has_audio = true;
    audio_header_pending_ = true;
    video_header_pending_ = false;
  }
}

void t_Walk::VideoFormat(const uint8_t* format) {
  if (!video_format_seen_) {
    video_format_seen_ = true;
    info_.video_compression = ReadLe32(format + 16);
  }
  if (video_header_complete_ && AcceptedCompression(ReadCode(format + 16), accept_script_wrapper_))
    info_.video_supported = true;
}

void t_Walk::AudioFormat(const uint8_t* format, uint32_t size) {
  uint16_t tag = ReadLe16(format);
  const uint16_t bits = ReadLe16(format + 14);
  // The extensible format names its real one by its sub-format.
  if (tag == mox::media::kFormatExtensible && size >= mox::media::kExtensibleFormatSize)
    mox::media::ReadExtensibleSubFormat(format, tag);
  if (!audio_format_seen_) {
    audio_format_seen_ = true;
    info_.audio_format = tag;
    info_.audio_bits = bits;
  }
  if (mox::media::TakesAudioFormat(tag, bits)) info_.audio_extractable = true;
}

// A file read through mapped views.
class t_FileInput : public t_ProbeInput {
 public:
  explicit t_FileInput(t_File& file) : file_(file) {}
  uint64_t Size() const override { return file_.Size(); }
  const uint8_t* Bytes(uint64_t offset, uint32_t count) override {
    if (offset > file_.Size() || file_.Size() - offset < count) return nullptr;
    return file_.View(count, offset).first;
  }

 private:
  t_File& file_;
};

class t_MemoryInput : public t_ProbeInput {
 public:
  t_MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  const uint8_t* Bytes(uint64_t offset, uint32_t count) override {
    if (offset > size_ || size_ - offset < count) return nullptr;
    return data_ + offset;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
};

}  // namespace

t_SourceInfo ProbeInput(t_ProbeInput& input, bool accept_script_wrapper) {
  t_Walk walk(input, accept_script_wrapper);
  try {
    return walk.Run();
  } catch (...) {
    // Whatever went wrong ends the probe; what was found so far stays.
    return walk.Result();
  }
}

t_SourceInfo ProbeSource(const std::wstring& path, bool accept_script_wrapper) {
  try {
    t_File file(path);
    file.Open(t_File::ReadOnly);
    t_FileInput input(file);
    return ProbeInput(input, accept_script_wrapper);
  } catch (const t_File::t_BadOperation& failure) {
    // Missing, a folder, or not readable: the system says which.
    t_SourceInfo info;
    info.read_error = failure.SystemError();
    return info;
  } catch (...) {
    return t_SourceInfo();
  }
}

t_SourceInfo ProbeMemory(const uint8_t* data, size_t size, bool accept_script_wrapper) {
  t_MemoryInput input(data, size);
  return ProbeInput(input, accept_script_wrapper);
}
