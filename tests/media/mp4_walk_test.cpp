// SPDX-License-Identifier: GPL-2.0-or-later
// The top-level box walk on byte-built files.
#include "media/mp4_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes the low 32 bits, highest byte first, and drops what lies above them: 0x100000008 comes
// out as 00 00 00 08. A larger size has to be split by the caller, as LargeBox does.
std::string Be32(uint64_t v) {
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  return out;
}

// A box of the given type around `body`, with its 32-bit size.
std::string Box(const char* type, const std::string& body) { return Be32(8 + body.size()) + type + body; }
// The same with size 1 and a 64-bit size after the type.
std::string LargeBox(const char* type, const std::string& body) {
  // The size counts the 16 header bytes too: a body of 40 bytes gives 56, written as the words 0
  // and 56.
  const uint64_t size = 16 + body.size();
  return Be32(1) + type + Be32(size >> 32) + Be32(size & 0xFFFFFFFF) + body;
}
// A box whose size field says `size`, whatever it holds.
std::string RawBox(uint32_t size, const char* type, const std::string& body) { return Be32(size) + type + body; }

// The explicit length keeps the zero bytes in the literal; without it the string would end after
// the first "isom". The whole box is 24 bytes.
const std::string kFtyp = Box("ftyp", std::string("isom\0\0\2\0isomiso2", 16));
const std::string kMoov = Box("moov", Box("mvhd", std::string(100, '\0')));
const std::string kMdat = Box("mdat", std::string(64, 'x'));

// The reader refuses a range that ends beyond the string and then copies nothing, so a read past
// the end shows up as a failed read, not as stray memory.
t_Mp4Layout Walk(const std::string& file) {
  return WalkMp4Boxes(file.size(), [&file](uint64_t offset, uint8_t* bytes, uint32_t count) {
    if (offset + count > file.size()) return false;
    std::memcpy(bytes, file.data() + offset, count);
    return true;
  });
}

struct t_Case {
  const char* name;
  std::string file;
  t_Mp4Fault fault;
};

TEST(Mp4Walk, TellsCompleteFilesFromBrokenOnes) {
  const std::string good = kFtyp + kMdat + kMoov;
  // The complete file is 24 + 72 + 116 = 212 bytes with moov at 96; cut by 10, moov still claims
  // to reach 212 of 202. Where two faults could apply, the table fixes which one wins: the plain
  // text, read as a box, would also claim a size far past its end, yet the first box's type
  // decides.
  const t_Case cases[] = {
      {"moov after mdat", good, t_Mp4Fault::None},
      {"moov first", kFtyp + kMoov + kMdat, t_Mp4Fault::None},
      {"mdat of size 0 runs to the end", kFtyp + kMoov + RawBox(0, "mdat", std::string(300, 'x')),
       t_Mp4Fault::None},
      {"64-bit sizes", kFtyp + LargeBox("mdat", std::string(40, 'y')) + LargeBox("moov", ""), t_Mp4Fault::None},
      {"empty file", "", t_Mp4Fault::NoFileType},
      {"moov truncated", good.substr(0, good.size() - 10), t_Mp4Fault::PastEnd},
      {"only the header of moov left", good.substr(0, good.size() - kMoov.size() + 5), t_Mp4Fault::PastEnd},
      {"no moov (the disk filled during the mux)", kFtyp + kMdat, t_Mp4Fault::NoMovie},
      {"two moov", kFtyp + kMoov + kMdat + kMoov, t_Mp4Fault::TwoMovies},
      {"ftyp not first", kMdat + kFtyp + kMoov, t_Mp4Fault::NoFileType},
      {"a box claims more than the file", kFtyp + RawBox(4000, "mdat", std::string(64, 'x')) + kMoov,
       t_Mp4Fault::PastEnd},
      {"a box smaller than its header", kFtyp + RawBox(4, "free", "") + kMoov, t_Mp4Fault::BadBoxSize},
      {"a 64-bit size below 16", kFtyp + Be32(1) + "mdat" + Be32(0) + Be32(12) + kMoov, t_Mp4Fault::BadBoxSize},
      {"a 64-bit size past the end", kFtyp + kMoov + Be32(1) + "mdat" + Be32(1) + Be32(0), t_Mp4Fault::PastEnd},
      {"a 64-bit header cut short", kFtyp + kMoov + Be32(1) + "mdat" + Be32(0), t_Mp4Fault::PastEnd},
      {"stray bytes after the last box", good + "abc", t_Mp4Fault::PastEnd},
      {"text instead of boxes", "Kivra Encoder stand-in\n", t_Mp4Fault::NoFileType},
  };
  for (const t_Case& c : cases) {
    // The second walk, for the fault's text, runs only when the comparison fails.
    EXPECT_EQ(Walk(c.file).fault, c.fault) << c.name << ": " << Mp4FaultText(Walk(c.file).fault);
  }
}

TEST(Mp4Walk, ReportsWhereTheMovieBoxLiesAndWhetherTheFileIsFragmented) {
  const t_Mp4Layout plain = Walk(kFtyp + kMdat + kMoov);
  // The offset is 24 + 72 = 96, and the size of 116 includes the header of moov.
  EXPECT_EQ(plain.moov_at, kFtyp.size() + kMdat.size());
  EXPECT_EQ(plain.moov_size, kMoov.size());
  EXPECT_FALSE(plain.fragmented);
  EXPECT_TRUE(Walk(kFtyp + kMoov + Box("moof", "") + kMdat).fragmented);
}

TEST(Mp4Walk, AFailedReadIsAFault) {
  const std::string file = kFtyp + kMdat + kMoov;
  const t_Mp4Layout layout = WalkMp4Boxes(file.size(), [](uint64_t offset, uint8_t*, uint32_t) {
    // Only the read at offset 0 fails. The others claim success without filling the buffer, so a
    // walk that went on after the failure would work on bytes this reader never wrote.
    return offset == 0 ? false : true;
  });
  EXPECT_EQ(layout.fault, t_Mp4Fault::ReadFailed);
}

}  // namespace

namespace {

// A track of the handler `kind` whose sample size box counts `samples`.
std::string Track(const char* kind, uint32_t samples, const char* sizes_box = "stsz") {
  const std::string handler = Box("hdlr", Be32(0) + Be32(0) + kind + std::string(12, '\0'));
  // In both stsz and stz2 the sample count follows eight bytes of other fields, so one layout
  // serves both. No size entries follow, so the count must come from the field, not from the
  // length of the box.
  const std::string sizes = Box(sizes_box, Be32(0) + Be32(0) + Be32(samples));
  const std::string table = Box("stbl", Box("stsd", std::string(8, '\0')) + sizes);
  return Box("trak", Box("tkhd", std::string(84, '\0')) +
                         Box("mdia", Box("mdhd", std::string(24, '\0')) + handler + Box("minf", table)));
}

struct t_CountCase {
  const char* name;
  std::string file;
  bool counted;
  uint32_t count;
};

TEST(CountVideoSamples, TheFirstVideoTracksSampleCount) {
  const std::string mvhd = Box("mvhd", std::string(100, '\0'));
  // In the last case moov's own size is right, as Box computes it from the cut body; only the trak
  // inside claims 224 bytes where 60 are left. The top-level walk cannot see that, so the count
  // has to check the inner sizes.
  const t_CountCase cases[] = {
      {"video only", kFtyp + kMdat + Box("moov", mvhd + Track("vide", 28)), true, 28},
      {"sound first", kFtyp + Box("moov", mvhd + Track("soun", 94) + Track("vide", 50)) + kMdat, true, 50},
      {"compact sizes", kFtyp + Box("moov", mvhd + Track("vide", 7, "stz2")), true, 7},
      {"a large movie box", kFtyp + LargeBox("moov", mvhd + Track("vide", 12)), true, 12},
      {"sound alone", kFtyp + Box("moov", mvhd + Track("soun", 94)), false, 0},
      {"no movie box", kFtyp + kMdat, false, 0},
      {"a track cut short", kFtyp + Box("moov", mvhd + Track("vide", 28).substr(0, 60)), false, 0},
  };
  for (const t_CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& file = c.file;
    // Named because the walk and the count after it read through the same function.
    const t_ReadAt read = [&file](uint64_t offset, uint8_t* bytes, uint32_t count) {
      if (offset + count > file.size()) return false;
      std::memcpy(bytes, file.data() + offset, count);
      return true;
    };
    uint32_t count = 0;
    EXPECT_EQ(CountVideoSamples(WalkMp4Boxes(file.size(), read), read, count), c.counted);
    // Checked for the uncounted cases too: the output must still be 0 there.
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
