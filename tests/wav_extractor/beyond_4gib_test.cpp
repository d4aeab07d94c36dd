// SPDX-License-Identifier: GPL-2.0-or-later
// The probe and the WAV extractor on sources of more than 4 GiB, read through
// mapped views (the probe) and 64-bit seeks (the extractor): what a 32-bit
// program must reach without mapping the file whole. The files are written at
// a few places only, so they are sparse where the file system allows.
// Labelled "large".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "intake/probe.h"
#include "sys/file.h"
#include "sys/paths.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/wav_extractor/extractor.h"

namespace {

using namespace ke_riff;

constexpr uint64_t k4GiB = uint64_t{1} << 32;

struct t_Piece {
  uint64_t offset;
  std::string bytes;
};

// A file holding `pieces` at their offsets and zeros (holes) between them.
void WriteSparse(const std::wstring& path, const std::vector<t_Piece>& pieces) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  for (const t_Piece& piece : pieces) {
    out.seekp(static_cast<std::streamoff>(piece.offset));
    out.write(piece.bytes.data(), static_cast<std::streamsize>(piece.bytes.size()));
  }
  out.close();
  ASSERT_TRUE(out.good());
}

// The start of a chunk of `size` bytes whose data is left to the hole after it.
std::string ChunkHead(const std::string& id, uint64_t size) {
  EXPECT_LT(size, k4GiB);
  return Code(id) + U32(static_cast<uint32_t>(size));
}

// 64x48 video of 3 frames, 16-bit stereo PCM, and the media data given.
std::string Headers(const std::string& movi) {
  return List("RIFF", "AVI ",
              List("LIST", "hdrl",
                   Avih(64, 48, 1, 25, 3) + VideoStream("", 64, 48) + AudioStream(1, 2, 48000, 16, 3) + Odml(3)) +
                  List("LIST", "movi", movi));
}

struct t_Layout {
  const char* name;
  std::vector<t_Piece> pieces;
  uint64_t size;
  std::string audio;  // the data the extractor must copy
};

// Parts of an OpenDML file, the last one past 4 GiB, the whole file 4 GiB and
// a few bytes long: a length cut to 32 bits would leave less than a header.
t_Layout OpenDmlParts() {
  const std::string first = Headers(Chunk("00dc", std::string(64 * 48 * 3, 'v')) + Chunk("01wb", "AAAA"));
  const std::string last = List("RIFF", "AVIX", List("LIST", "movi", Chunk("01wb", "CCCC") + Chunk("00dc", "vv")));
  // RIFF AVIX { LIST movi { 01wb BBBB, JUNK of `hole` bytes } }
  const uint64_t middle_head = 12 + 12 + 12 + 8;
  const uint64_t size = k4GiB + 100;
  const uint64_t hole = size - first.size() - middle_head - last.size();
  const std::string middle = ChunkHead("RIFF", 4 + 12 + 12 + 8 + hole) + "AVIX" +
                             ChunkHead("LIST", 4 + 12 + 8 + hole) + "movi" + Chunk("01wb", "BBBB") +
                             ChunkHead("JUNK", hole);
  return {"OpenDML parts past 4 GiB",
          {{0, first}, {first.size(), middle}, {size - last.size(), last}},
          size,
          "AAAABBBBCCCC"};
}

// Two filler chunks of 2.25 GiB before the AVI list: every header lies past
// 4 GiB.
t_Layout HeadersPast4GiB() {
  const uint64_t filler = 0x90000000;
  const uint64_t start = 2 * (8 + filler);
  const std::string avi = Headers(Chunk("01wb", "DDDD") + Chunk("00dc", "vv"));
  return {"headers past 4 GiB",
          {{0, ChunkHead("JUNK", filler)}, {8 + filler, ChunkHead("JUNK", filler)}, {start, avi}},
          start + avi.size(),
          "DDDD"};
}

TEST(SourcesBeyond4GiB, ProbeAndExtractorReachEveryPart) {
  for (const t_Layout& layout : {OpenDmlParts(), HeadersPast4GiB()}) {
    SCOPED_TRACE(layout.name);
    ke_test::t_TempFolder folder;
    const std::wstring source = folder / L"large.avi";
    WriteSparse(source, layout.pieces);
    {
      mox::sys::t_File file(source);
      file.Open(mox::sys::t_File::ReadOnly);
      ASSERT_EQ(file.Size(), layout.size);
      // The last piece read back through a view beyond 4 GiB.
      const t_Piece& last = layout.pieces.back();
      const auto view = file.View(static_cast<uint32_t>(last.bytes.size()), last.offset);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.first), last.bytes.size()), last.bytes);
    }

    const t_SourceInfo info = ProbeSource(source, false);
    EXPECT_TRUE(info.video_supported);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 48u);
    EXPECT_EQ(info.rate, 25u);
    EXPECT_EQ(info.frame_count, 3u);
    EXPECT_TRUE(info.has_audio);
    EXPECT_TRUE(info.audio_extractable);

    const std::wstring wav = folder / L"large.wav";
    ASSERT_EQ(wav_extractor::Run({source, wav}), 0u);
    const std::string written = ke_test::ReadFile(wav);
    ASSERT_EQ(written.size(), 44 + layout.audio.size());
    EXPECT_EQ(written.substr(20, 16), WavFormat(1, 2, 48000, 16));
    EXPECT_EQ(written.substr(44), layout.audio);
  }
}

}  // namespace
