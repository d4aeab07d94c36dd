// SPDX-License-Identifier: GPL-2.0-or-later
// The source probe on AVI files built byte by byte and on files made by ffmpeg.
#include "intake/probe.h"

#include <gtest/gtest.h>

#include <cctype>

#include "tests/support/avi_builder.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"
#include "sys/text.h"

namespace {

using namespace ke_riff;

// Feeds AVI files built in memory, damaged ones among them, and clips encoded by ffmpeg to the
// source probe and compares the fields it returns. The builders nest: streams go into Hdrl, Hdrl
// and Movi go into Avi, and Ordinary joins them into the usual clip with audio. Tables pair such
// byte strings with expected results, and shared helpers compare the fields. Cases in the two
// large tables are probed from disk and again from memory, and both results must agree. A case
// passes 0, 0 to Hdrl to take the picture size out of the main header.
std::string Hdrl(const std::string& streams, uint32_t width = 64, uint32_t height = 48) {
  return List("LIST", "hdrl", Avih(width, height) + streams);
}

// The payloads are filler, as the expected values come from the headers. Their lengths, 100 and 2,
// are even, so neither chunk needs a pad byte.
std::string Movi() { return List("LIST", "movi", Chunk("00dc", std::string(100, 'v')) + Chunk("01wb", "aa")); }

std::string Avi(const std::string& content) { return List("RIFF", "AVI ", content); }

// Video comes before audio, and the cut cases depend on it: shortening the file loses the audio
// stream first and the video format only after that.
std::string Ordinary(const std::string& compression) {
  return Avi(Hdrl(VideoStream(compression, 64, 48) + AudioStream(1, 2, 48000, 16, 100)) + Movi());
}

// Frames per second are rate divided by rate_scale, so 1, 25 means 25 and 1001, 30000 means about
// 29.97. All zero and false is the result for input the probe cannot read. The tables fill these
// fields by position, so reordering them would silently change what is expected.
struct Expected {
  uint32_t rate_scale, rate, width, height;
  bool video_supported, has_audio;
};

// EXPECT rather than ASSERT lets one run show every wrong field. Failures are reported at the
// lines in here, so callers that loop need SCOPED_TRACE to say which case failed.
void ExpectInfo(const t_SourceInfo& info, const Expected& e) {
  EXPECT_EQ(info.rate_scale, e.rate_scale);
  EXPECT_EQ(info.rate, e.rate);
  EXPECT_EQ(info.width, e.width);
  EXPECT_EQ(info.height, e.height);
  EXPECT_EQ(info.video_supported, e.video_supported);
  EXPECT_EQ(info.has_audio, e.has_audio);
}

// Sets only the frame rectangle and leaves the rest at the t_StreamHeader defaults. The tables
// rely on those defaults describing a video stream with the time base 1, 25.
t_StreamHeader VideoHeader(uint16_t width, uint16_t height) {
  t_StreamHeader h;
  h.right = width;
  h.bottom = height;
  return h;
}

struct Case {
  const char* name;
  std::string bytes;
  // Handed to the probe with the bytes; it decides whether the AVIS code counts as supported
  // video.
  bool accept_script_wrapper;
  Expected expected;
};

std::vector<Case> Cases() {
  t_StreamHeader long_header = VideoHeader(64, 48);
  // A stream header of this size is dropped as a whole: its row expects rate 0, 0 and no supported
  // video, while 64x48 still arrives from the main header.
  long_header.size = 64;
  // Its row also passes 0, 0 to Hdrl, so no fallback for the size is left. The probe then
  // withholds the time base too, although this header has one.
  t_StreamHeader zero_rect = VideoHeader(0, 0);
  t_StreamHeader upper_id = VideoHeader(64, 48);
  upper_id.id = "STRH";
  const std::string lower_case =
      List("riff", "avi ", List("list", "hdrl", Avih(64, 48) + List("list", "strl", Strh(VideoHeader(64, 48)) +
                                                                              StrfVideo("hfyu", 64, 48))) +
                               Movi());
  // Exactly 192 bytes that would be supported if they were walked, and the
  // same grown by two bytes.
  const std::string small_headers = List("LIST", "strl", Strh(VideoHeader(8, 6)) + StrfVideo("", 8, 6));
  // The filler takes what remains of 192 after 12 bytes for the RIFF head with its form type, the
  // stream list, and 8 bytes for the JUNK head.
  const std::string exactly_192 = Avi(small_headers + Chunk("JUNK", std::string(192 - 12 - small_headers.size() - 8, 'j')));
  // Subtracting 7 instead of 8 adds one payload byte. That makes the length odd, the chunk gets a
  // pad byte, and the file ends up at 194 bytes.
  const std::string just_over = Avi(small_headers + Chunk("JUNK", std::string(192 - 12 - small_headers.size() - 7, 'j')));
  const std::string supported_video = Avi(Hdrl(VideoStream("", 64, 48)) + Movi());
  // A second RIFF part that holds the only audio stream of its file, so has_audio reveals whether
  // the walk entered it.
  const std::string audio_in_avix =
      List("RIFF", "AVIX", Hdrl(AudioStream(1, 2, 48000, 16, 10)) + List("LIST", "movi", Chunk("01wb", "aaaa")));
  // A walk that forgot the pad byte after the 33 bytes would look for the header list one byte too
  // early and find nothing.
  const std::string strl_after_odd_junk =
      Avi(Chunk("JUNK", std::string(33, 'j')) + Hdrl(VideoStream("ULY2", 64, 48) + Chunk("JUNK", "x")) + Movi());

  // The two cuts of Ordinary depend on exact offsets. With the usual AVI sizes the RIFF and header
  // list heads take 24 bytes, the main header 64, the video list head 12 and its stream header 64,
  // so the format's data spans 172 to 211 and a cut at 200 splits it. The audio list head and
  // chunk head follow, the audio stream header's data spans 232 to 287, and a cut at 260 splits
  // that. Any change to the size of these structures has to move the cuts.
  return {
      {"uncompressed with audio", Ordinary(""), false, {1, 25, 64, 48, true, true}},
      {"another compression", Ordinary("XVID"), false, {1, 25, 64, 48, false, true}},
      {"HuffYUV", Ordinary("HFYU"), false, {1, 25, 64, 48, true, true}},
      {"Lagarith", Ordinary("LAGS"), false, {1, 25, 64, 48, true, true}},
      {"Ut Video RGBA", Ordinary("ULRA"), false, {1, 25, 64, 48, true, true}},
      {"Ut Video 4:2:0", Ordinary("ULY0"), false, {1, 25, 64, 48, true, true}},
      {"lower-case codes everywhere", lower_case, false, {1, 25, 64, 48, true, false}},
      {"upper-case stream header id",
       Avi(Hdrl(List("LIST", "strl", Strh(upper_id) + StrfVideo("uly0", 64, 48))) + Movi()), false,
       {1, 25, 64, 48, true, false}},
      {"64-byte stream header is ignored",
       Avi(Hdrl(List("LIST", "strl", Strh(long_header) + StrfVideo("", 64, 48))) + Movi()), false,
       {0, 0, 64, 48, false, false}},
      {"no size anywhere",
       Avi(Hdrl(List("LIST", "strl", Strh(zero_rect) + StrfVideo("", 64, 48)), 0, 0) + Movi()), false,
       {0, 0, 0, 0, false, false}},
      {"size from the frame rectangle",
       Avi(Hdrl(List("LIST", "strl", Strh(VideoHeader(320, 240)) + StrfVideo("", 320, 240)), 0, 0) + Movi()),
       false, {1, 25, 320, 240, true, false}},
      {"main header's time fields win",
       Avi(List("LIST", "hdrl", Avih(64, 48, 1001, 30000) + VideoStream("", 64, 48)) + Movi()), false,
       {1001, 30000, 64, 48, true, false}},
      {"a chunk between header and format",
       Avi(Hdrl(List("LIST", "strl", Strh(VideoHeader(64, 48)) + Chunk("strd", "xx") + StrfVideo("", 64, 48))) +
           Movi()),
       false, {1, 25, 64, 48, false, false}},
      {"format of another level",
       Avi(Hdrl(List("LIST", "strl", Strh(VideoHeader(64, 48))) + List("LIST", "strl", StrfVideo("", 64, 48))) +
           Movi()),
       false, {1, 25, 64, 48, false, false}},
      {"odd-sized chunks are padded", strl_after_odd_junk, false, {1, 25, 64, 48, true, false}},
      {"script wrapper accepted", Ordinary("AVIS"), true, {1, 25, 64, 48, true, true}},
      {"script wrapper refused", Ordinary("avis"), false, {1, 25, 64, 48, false, true}},
      {"a WAVE file is not read",
       List("RIFF", "WAVE", Avih(64, 48) + Chunk("data", std::string(400, 'd'))), false,
       {0, 0, 0, 0, false, false}},
      {"exactly 192 bytes are not walked", exactly_192, false, {0, 0, 0, 0, false, false}},
      {"194 bytes are", just_over, false, {1, 25, 8, 6, true, false}},
      {"AVIX part not walked once video is known", supported_video + audio_in_avix, false,
       {1, 25, 64, 48, true, false}},
      {"AVIX part walked while video is unknown",
           Avi(Hdrl(VideoStream("XVID", 64, 48)) + Movi()) + audio_in_avix, false,
       {1, 25, 64, 48, false, true}},
      {"cut inside the audio stream header", Ordinary("").substr(0, 260), false, {1, 25, 64, 48, true, false}},
      {"cut inside the video format", Ordinary("").substr(0, 200), false, {1, 25, 64, 48, false, false}},
      {"media data longer than the file", Avi(Hdrl(VideoStream("", 64, 48)) + Code("LIST") + U32(1u << 30) +
           Code("movi")), false, {1, 25, 64, 48, true, false}},
  };
}

// Every field of two results.
void ExpectSame(const t_SourceInfo& a, const t_SourceInfo& b) {
  // The second result plays the part of the expected values here. The lines below add the fields
  // ExpectInfo leaves out; a field new to t_SourceInfo must be added too, or a difference between
  // disk and memory goes unnoticed.
  ExpectInfo(a, {b.rate_scale, b.rate, b.width, b.height, b.video_supported, b.has_audio});
  EXPECT_EQ(a.frame_count, b.frame_count);
  EXPECT_EQ(a.video_compression, b.video_compression);
  EXPECT_EQ(a.audio_format, b.audio_format);
  EXPECT_EQ(a.audio_bits, b.audio_bits);
  EXPECT_EQ(a.audio_extractable, b.audio_extractable);
}

// The length is passed along because the bytes contain zeros, which would end a C string early.
t_SourceInfo ProbeBytes(const std::string& bytes, bool accept_script_wrapper) {
  return ProbeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), accept_script_wrapper);
}

TEST(ProbeSource, ByteBuiltFiles) {
  ke_test::t_TempFolder folder;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Every case reuses this name, so each write has to replace the file of the case before.
    const std::wstring path = folder / L"clip.avi";
    ke_test::WriteFile(path, c.bytes);
    const t_SourceInfo info = ProbeSource(path, c.accept_script_wrapper);
    ExpectInfo(info, c.expected);
    ExpectSame(ProbeBytes(c.bytes, c.accept_script_wrapper), info);  // the same from memory
    EXPECT_EQ(ke_test::ReadFile(path), c.bytes);  // never modified
  }
}

// A compression code as the number its four bytes make, letter case kept.
uint32_t CodeValue(const std::string& text) {
  const std::string code = Code(text);
  uint32_t value = 0;
  // Runs from the last byte to the first, so the first letter lands in the lowest byte: "ULY0"
  // gives 0x30594C55. Code has to supply four bytes. The cast keeps a byte above 0x7F from being
  // sign-extended over the bytes already gathered.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(code[i]);
  return value;
}

t_StreamHeader VideoHeaderOfLength(uint32_t length) {
  t_StreamHeader h = VideoHeader(64, 48);
  h.length = length;
  return h;
}

// Lets a case choose the stream's own frame count, where 0 makes the probe look elsewhere for it.
std::string VideoOfLength(uint32_t length, const std::string& compression = "") {
  return List("LIST", "strl", Strh(VideoHeaderOfLength(length)) + StrfVideo(compression, 64, 48));
}

// The frame count, the video's compression code and the audio's format.
TEST(ProbeSource, FrameCountCompressionAndAudioFormat) {
  // audio_format and audio_bits describe the first audio stream, whereas audio_extractable and
  // video_supported may be earned by a later stream. Rows are filled by position.
  struct t_Details {
    uint32_t frame_count, video_compression;
    uint16_t audio_format, audio_bits;
    bool audio_extractable, video_supported;
  };
  struct t_DetailCase {
    const char* name;
    std::string bytes;
    t_Details expected;
  };
  // The main header and the video stream both say 9 frames, so the video side of these rows stays
  // constant and only the audio fields vary.
  const auto with_audio = [](const std::string& audio) {
    return Avi(List("LIST", "hdrl", Avih(64, 48, 0, 0, 9) + VideoOfLength(9) + audio) + Movi());
  };
  std::string foreign_guid = ExtensibleStream(1, 2, 48000, 16, 100);
  // The stream ends with the sub-format GUID, so this spoils its last byte and leaves the leading
  // format number at 1. The probe must compare the whole GUID: it reports the outer tag 0xFFFE and
  // not 1, and the audio is not extractable.
  foreign_guid.back() = '\x72';
  // Without a picture size the video is not supported, yet its row still expects the length 7 and
  // the compression code to be reported.
  t_StreamHeader no_size = VideoHeaderOfLength(7);
  no_size.right = no_size.bottom = 0;
  // The default header describes video, so the type has to be set for a hand-built audio stream.
  // Audio is treated more leniently than video: a strd chunk between header and format costs a
  // video stream its support, but the audio format behind one is still found. For both, the format
  // must lie in the same list as its header.
  t_StreamHeader audio_header;
  audio_header.type = "auds";
  // The first three rows remove one source of the frame count at a time: 50 from the stream, then
  // 60 from the OpenDML header, then 28 from the main header. With XVID before HFYU, length and
  // code come from the first stream while the second makes the video supported. In the last row
  // the audio format's data starts at byte 296, so the cut at 300 leaves 4 bytes of it, too few to
  // report anything.
  const t_DetailCase cases[] = {
      {"the video stream's length first",
       Avi(List("LIST", "hdrl", Avih(64, 48, 0, 0, 28) + VideoOfLength(50) + Odml(60)) + Movi()),
       {50, 0, 0, 0, false, true}},
      {"then the OpenDML total",
       Avi(List("LIST", "hdrl", Avih(64, 48, 0, 0, 28) + VideoOfLength(0) + Odml(60)) + Movi()),
       {60, 0, 0, 0, false, true}},
      {"then the main header's total",
       Avi(List("LIST", "hdrl", Avih(64, 48, 0, 0, 28) + VideoOfLength(0)) + Movi()), {28, 0, 0, 0, false, true}},
      {"the first video stream's length and code",
       Avi(List("LIST", "hdrl", Avih(64, 48) + VideoOfLength(5, "XVID") + VideoOfLength(6, "HFYU")) + Movi()),
       {5, CodeValue("XVID"), 0, 0, false, true}},
      {"a code that is refused, as written",
       Avi(Hdrl(VideoStream("mjpg", 64, 48)) + Movi()), {0, CodeValue("mjpg"), 0, 0, false, false}},
      {"a code behind a header without the picture size",
       Avi(List("LIST", "hdrl", Avih(0, 0) + List("LIST", "strl", Strh(no_size) + StrfVideo("ULY4", 0, 0))) +
           Movi()),
       {7, CodeValue("ULY4"), 0, 0, false, false}},
      {"16-bit PCM", with_audio(AudioStream(1, 2, 48000, 16, 100)), {9, 0, 1, 16, true, true}},
      {"24-bit PCM", with_audio(AudioStream(1, 2, 48000, 24, 100)), {9, 0, 1, 24, true, true}},
      {"12-bit PCM", with_audio(AudioStream(1, 2, 48000, 12, 100)), {9, 0, 1, 12, false, true}},
      {"32-bit float", with_audio(AudioStream(3, 2, 48000, 32, 100)), {9, 0, 3, 32, true, true}},
      {"64-bit float", with_audio(AudioStream(3, 2, 48000, 64, 100)), {9, 0, 3, 64, false, true}},
      {"A-law", with_audio(AudioStream(6, 1, 8000, 8, 100)), {9, 0, 6, 8, false, true}},
      {"MP3", with_audio(AudioStream(0x55, 2, 48000, 0, 100)), {9, 0, 0x55, 0, false, true}},
      {"extensible 24-bit PCM", with_audio(ExtensibleStream(1, 6, 48000, 24, 100)), {9, 0, 1, 24, true, true}},
      {"extensible 64-bit float", with_audio(ExtensibleStream(3, 2, 48000, 64, 100)),
       {9, 0, 3, 64, false, true}},
      {"extensible of a foreign sub-format", with_audio(foreign_guid), {9, 0, 0xFFFE, 16, false, true}},
      {"the first audio stream's format, a later stream extractable",
       with_audio(AudioStream(0x2000, 2, 48000, 0, 100) + AudioStream(1, 2, 48000, 16, 100)),
       {9, 0, 0x2000, 0, true, true}},
      {"the audio format after another chunk of its level",
       with_audio(List("LIST", "strl", Strh(audio_header) + Chunk("strd", "xx") + StrfAudio(1, 2, 48000, 16))),
       {9, 0, 1, 16, true, true}},
      {"an audio format of another level",
       with_audio(List("LIST", "strl", Strh(audio_header)) + List("LIST", "strl", StrfAudio(1, 2, 48000, 16))),
       {9, 0, 0, 0, false, true}},
      {"streams inside the media data are not read",
       Avi(List("LIST", "hdrl", Avih(64, 48, 0, 0, 9) + VideoOfLength(9)) +
           List("LIST", "movi", AudioStream(1, 2, 48000, 16, 100))),
       {9, 0, 0, 0, false, true}},
      {"cut inside the audio format", with_audio(AudioStream(1, 2, 48000, 16, 100)).substr(0, 300),
       {9, 0, 0, 0, false, true}},
  };
  ke_test::t_TempFolder folder;
  const std::wstring path = folder / L"clip.avi";
  for (const t_DetailCase& c : cases) {
    SCOPED_TRACE(c.name);
    ke_test::WriteFile(path, c.bytes);
    const t_SourceInfo info = ProbeSource(path, false);
    EXPECT_EQ(info.frame_count, c.expected.frame_count);
    EXPECT_EQ(info.video_compression, c.expected.video_compression);
    EXPECT_EQ(info.audio_format, c.expected.audio_format);
    EXPECT_EQ(info.audio_bits, c.expected.audio_bits);
    EXPECT_EQ(info.audio_extractable, c.expected.audio_extractable);
    EXPECT_EQ(info.video_supported, c.expected.video_supported);
    // Covers the frame count, compression and audio fields in memory as well, which the table's
    // own comparisons check only on disk.
    ExpectSame(ProbeBytes(c.bytes, false), info);
  }
}

TEST(ProbeSource, MissingPathOrFolder) {
  ke_test::t_TempFolder folder;
  // Neither a missing file nor a folder is an error to the caller; both give the empty result.
  ExpectInfo(ProbeSource(folder / L"missing.avi", false), {0, 0, 0, 0, false, false});
  ExpectInfo(ProbeSource(folder.Path(), false), {0, 0, 0, 0, false, false});
}

// Lists inside lists: moderate nesting is walked; nesting far beyond any real
// file ends quietly instead of exhausting the stack.
TEST(ProbeSource, DeepNesting) {
  ke_test::t_TempFolder folder;
  const std::wstring path = folder / L"deep.avi";
  std::string nested = Hdrl(VideoStream("", 64, 48));
  // Wraps the header list in 20 lists of type JUNK. The streams must still be found, so the walk
  // may not skip a list because its type is unfamiliar.
  for (int i = 0; i < 20; ++i) nested = List("LIST", "JUNK", nested);
  ke_test::WriteFile(path, Avi(nested + Movi()));
  ExpectInfo(ProbeSource(path, false), {1, 25, 64, 48, true, false});

  std::string bomb;
  // No list is ever closed: each head claims almost 4 GB, so the next head counts as its child,
  // 200000 levels deep in about 2.4 MB. A walk that recursed without a limit would use a stack
  // frame for each level. There is no stream inside, hence the empty result.
  for (int i = 0; i < 200000; ++i) bomb += Code("LIST") + U32(0xFFFFFFF0u) + Code("hdrl");
  ke_test::WriteFile(path, Code("RIFF") + U32(0xFFFFFFF0u) + Code("AVI ") + bomb);
  ExpectInfo(ProbeSource(path, false), {0, 0, 0, 0, false, false});
}

// Every code taken, in any letter case, and codes of the same families that
// the tool set cannot read or that are compressed with loss.
TEST(ProbeSource, CompressionCodes) {
  const char* const accepted[] = {"",     "YUY2", "UYVY", "YVYU", "HDYC", "v210", "Y42B", "YV12",
                                  "I420", "IYUV", "NV12", "NV21", "Y41B", "YUV9", "Y800", "HFYU",
                                  "FFVH", "LAGS", "ULRG", "ULRA", "ULY0", "ULY2", "ULY4", "ULH0",
                                  "ULH2", "ULH4", "UQY0", "UQY2", "UQRG", "UQRA"};
  const char* const refused[] = {"UMY2", "UMRG", "UQY4", "FFV1", "v410", "r210", "MJPG", "dvsd", "DIB ", "AVIS"};
  for (const char* code : accepted) {
    SCOPED_TRACE(code);
    std::string lower = code;
    // std::tolower is undefined for negative values, hence the detour through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ProbeBytes(Ordinary(code), false).video_supported);
    EXPECT_TRUE(ProbeBytes(Ordinary(lower), false).video_supported);
    // The code must come back in the spelling of the file, so letter case may be ignored for the
    // decision but not changed in the result.
    EXPECT_EQ(ProbeBytes(Ordinary(code), false).video_compression, CodeValue(code));
  }
  // A refusal clears only video_supported; the code is still reported. AVIS belongs here because
  // the script wrapper flag is false in these calls.
  for (const char* code : refused) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(ProbeBytes(Ordinary(code), false).video_supported);
    EXPECT_EQ(ProbeBytes(Ordinary(code), false).video_compression, CodeValue(code));
  }
}

// A crafted file of countless empty chunks ends the walk after kMaxChunks of
// them, instead of keeping the probe busy (a chunk costs a mapped view).
TEST(ProbeSource, ChunksBeyondTheLimitAreNotWalked) {
  ke_test::t_TempFolder folder;
  const std::wstring path = folder / L"many.avi";
  const std::string headers = Hdrl(VideoStream("", 64, 48)) + Movi();
  // The RIFF list, the header list, the main header, the stream list and its
  // two chunks: six chunks besides the empty ones.
  std::string empty;
  // The empty chunks go in front, so they use up the limit before the headers are reached. With
  // the six others the stream format is exactly chunk number kMaxChunks and is still read. The
  // media list comes after it and does not matter to the count.
  for (int i = 0; i < kMaxChunks - 6; ++i) empty += Chunk("JUNK", "");
  ke_test::WriteFile(path, Avi(empty + headers));
  EXPECT_TRUE(ProbeSource(path, false).video_supported);
  // One more empty chunk makes the stream format number kMaxChunks + 1. The walk stops just before
  // it, and without a format the video cannot be supported.
  ke_test::WriteFile(path, Avi(empty + Chunk("JUNK", "") + headers));
  EXPECT_FALSE(ProbeSource(path, false).video_supported);
}

// Files written by ffmpeg (Linux; the Windows test programs run no media
// programs).
TEST(ProbeSource, FilesMadeByFfmpeg) {
  if (!ke_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not available";
  ke_test::t_TempFolder folder;
  struct Real {
    const char* name;
    std::vector<std::string> video;
    bool audio;
    bool supported;
    const char* code;  // the compression code ffmpeg writes
  };
  const Real cases[] = {
      {"uncompressed", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, true, true, ""},
      {"huffyuv", {"-c:v", "huffyuv"}, true, true, "HFYU"},
      {"utvideo", {"-c:v", "utvideo", "-pix_fmt", "yuv420p"}, false, true, "ULY0"},
      {"utvideo rgb", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}, true, true, "ULRG"},
      {"mpeg4", {"-c:v", "mpeg4"}, true, false, "FMP4"},
      {"ffvhuff", {"-c:v", "ffvhuff"}, true, true, "FFVH"},
      {"ffvhuff 10-bit", {"-c:v", "ffvhuff", "-pix_fmt", "yuv422p10le"}, false, true, "FFVH"},
      {"yuy2", {"-c:v", "rawvideo", "-pix_fmt", "yuyv422"}, true, true, "YUY2"},
      {"uyvy", {"-c:v", "rawvideo", "-pix_fmt", "uyvy422"}, false, true, "UYVY"},
      {"i420", {"-c:v", "rawvideo", "-pix_fmt", "yuv420p"}, false, true, "I420"},
      {"nv12", {"-c:v", "rawvideo", "-pix_fmt", "nv12"}, false, true, "NV12"},
      {"grey", {"-c:v", "rawvideo", "-pix_fmt", "gray"}, false, true, "Y800"},
      {"v210", {"-c:v", "v210"}, true, true, "v210"},
      {"utvideo 4:4:4", {"-c:v", "utvideo", "-pix_fmt", "yuv444p"}, false, true, "ULY4"},
      {"utvideo bt.709", {"-c:v", "utvideo", "-pix_fmt", "yuv422p", "-colorspace", "bt709"}, false, true, "ULH2"},
      {"mjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, false, false, "MJPG"},
  };
  for (const Real& c : cases) {
    SCOPED_TRACE(c.name);
    // The command line takes UTF-8 while the probe takes a wide string, so the path is converted
    // here and back again below.
    const std::string path = mox::sys::ToUtf8(folder / L"real.avi");
    // ffmpeg applies options to the file named next, so the order counts: all inputs first, then
    // the codec options, then the output path. A codec option ahead of an input would select a
    // decoder. The -y is needed because every case writes to the same path.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=30000/1001:duration=0.5"};
    if (c.audio) argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=duration=0.5"});
    argv.insert(argv.end(), c.video.begin(), c.video.end());
    if (c.audio) argv.insert(argv.end(), {"-c:a", "pcm_s16le"});
    argv.push_back(path);
    const auto made = ke_test::RunCommand(argv);
    // ASSERT ends the whole test here, as probing a missing or half-written clip would only add
    // misleading failures. With -v error the output holds little but the reason.
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const t_SourceInfo info = ProbeSource(mox::sys::FromUtf8(path), false);
    // Size, rate and frame count are expected for refused codecs too, since they come from headers
    // that do not depend on the compression.
    EXPECT_EQ(info.width, 160u);
    EXPECT_EQ(info.height, 120u);
    EXPECT_EQ(info.rate_scale, 1001u);
    EXPECT_EQ(info.rate, 30000u);
    EXPECT_EQ(info.video_supported, c.supported);
    EXPECT_EQ(info.has_audio, c.audio);
    // 0.5 seconds at 30000/1001 frames per second is 14.985, which ends up as 15 whole frames.
    EXPECT_EQ(info.frame_count, 15u);  // half a second
    EXPECT_EQ(info.video_compression, CodeValue(c.code));
    // pcm_s16le is stored as format 1 with 16 bits, which is extractable. Clips without sound must
    // leave all three audio fields at zero or false.
    EXPECT_EQ(info.audio_format, c.audio ? 1 : 0);
    EXPECT_EQ(info.audio_bits, c.audio ? 16 : 0);
    EXPECT_EQ(info.audio_extractable, c.audio);
  }
}

}  // namespace
