// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/media_checks.h"

#include <algorithm>
#include <exception>

#include "media/mp4_box.h"
#include "media/mp4_walk.h"
#include "media/riff.h"
#include "sys/file.h"

namespace {

// Reads through the file's mapped views, for the box walks.
t_ReadAt ReaderOf(mox::sys::t_File& file) {
  // The reader borrows `file` by reference, so it must not outlive it. Its result is true whenever
  // it returns; a read that throws ends in the caller's catch instead.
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

bool IsFinishedMp4(const std::wstring& path) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    const uint64_t size = file.Size();
    const t_ReadAt read = ReaderOf(file);
    const t_Mp4Layout layout = WalkMp4Boxes(size, read);
    uint32_t frames = 0;
    // The boxes are judged first, so the loop below runs only on a file whose layout has no fault
    // and whose video track counts at least one sample.
    if (layout.fault != t_Mp4Fault::None || !CountVideoSamples(layout, read, frames) || frames == 0) return false;
    // The media data: a file whose samples were zeroed (or never written)
    // keeps its boxes whole.
    auto zeros = [&file](uint64_t offset, uint32_t count) {
      const auto view = file.View(count, offset);
      return std::all_of(view.first, view.second, [](uint8_t b) { return b == 0; });
    };
    bool media = false;
    // A box header takes at least 8 bytes, so a shorter rest at the end of the file is not read as
    // one.
    for (uint64_t pos = 0; pos + 8 <= size;) {
      mox::media::t_Mp4Box box;
      if (mox::media::ReadMp4Box(read, pos, size, box) != mox::media::t_BoxHeaderFault::None) return false;
      // An "mdat" of nothing but its header leaves `media` false. Past this test the payload has
      // at least one byte, so `zeros` is not asked about an empty range, for which all_of would be
      // true.
      if (box.Is("mdat") && box.size > box.header) {
        const uint64_t payload = box.PayloadSize();
        // With an 8-byte header at 0 and a 1000-byte payload, the probes cover bytes 8 to 71 and
        // 944 to 1007. A payload under 64 bytes is probed whole, both times.
        const uint32_t probe = static_cast<uint32_t>(std::min<uint64_t>(payload, 64));
        if (zeros(pos + box.header, probe) && zeros(pos + box.size - probe, probe)) return false;
        media = true;
      }
      pos += box.size;
    }
    return media;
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
    // `matched` lives outside this loop, so a mark split between two chunks still counts: an "i"
    // ending one chunk leaves 1, and "n:" opening the next brings it to 3.
    for (uint64_t offset = 0; offset < file.Size(); offset += kChunk) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kChunk, file.Size() - offset));
      const auto view = file.View(count, offset);
      for (const uint8_t* p = view.first; p != view.second; ++p) {
        if (*p == '\n') {
          matched = 0;
        } else if (matched >= 0 && matched < 3) {
          // A line "in:0" goes 1, 2, 3 and counts once, as 3 stops further matching; "#in:" turns
          // to -1 at its first byte and stays there until the line feed.
          matched = *p == static_cast<uint8_t>(kMark[matched]) ? matched + 1 : -1;
          if (matched == 3) ++frames;
        }
      }
    }
  } catch (const std::exception&) {
    // A failure partway drops the frames counted so far, so a partial count is not taken for the
    // pass's total.
    return 0;
  }
  return frames;
}

std::wstring WavSoundProblem(const std::wstring& path) {
  using mox::media::FourCc;
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    const uint64_t size = file.Size();
    uint32_t rate = 0;
    bool format_seen = false;
    // The chunks after "RIFF", size and "WAVE": the format, then the samples.
    for (uint64_t offset = 12; offset + 8 <= size;) {
      const auto header = file.View(8, offset);
      const uint32_t id = mox::media::ReadLe32(header.first);
      const uint32_t length = mox::media::ReadLe32(header.first + 4);
      if (id == FourCc("fmt ") && length >= 8 && offset + 16 <= size) {
        // The rate is the second 32-bit value of the chunk's body: for a chunk at 12 the body
        // starts at 20 and the rate is read at 24.
        rate = mox::media::ReadLe32(file.View(8, offset + 8).first + 4);
        format_seen = true;
      } else if (id == FourCc("data")) {
        if (!format_seen) return std::wstring();
        // The extractor may leave the length at its largest for a stream
        // past 4 GiB: what the file holds counts.
        if (length == 0 || offset + 8 >= size) return L"the clip's sound holds no samples";
        for (uint32_t aac_rate : {96000u, 88200u, 64000u, 48000u, 44100u, 32000u, 24000u, 22050u, 16000u,
                                  12000u, 11025u, 8000u, 7350u}) {
          if (rate == aac_rate) return std::wstring();
        }
        return L"sound at " + std::to_wstring(rate) + L" Hz cannot be carried as AAC";
      }
      // Chunks are padded to an even length: 5 bytes of data advance the offset by 8 + 5 + 1 = 14.
      // The 64-bit sum keeps a length near 4 GiB from wrapping.
      offset += 8 + uint64_t{length} + (length & 1);
    }
  } catch (const std::exception&) {
  }
  // Also reached when the chunks run out without a "data" one: no problem is reported then either.
  return std::wstring();
}
