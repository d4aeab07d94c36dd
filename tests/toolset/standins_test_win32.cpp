// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows stand-ins, run as the pipeline runs its tools: the tool's path
// as the application name and a command line that begins with a blank, with
// standard output and error read through one pipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sys/handle_win32.h"
#include "sys/text.h"
#include "sys/version.h"

namespace {

namespace fs = std::filesystem;

struct t_Result {
  DWORD exit_code = 0xFFFFFFFF;
  std::string output;  // standard output and error together
};

// Goes up twice from the program's path: X\bin\test.exe gives X\bin, then X, then X\standins\. The
// closing backslash lets callers append a file name directly.
std::wstring StandinFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // The test program lies in bin\, the stand-ins in standins\ beside it.
  return (fs::path(std::wstring(buffer, length)).parent_path().parent_path() / L"standins").wstring() + L"\\";
}

t_Result RunStandin(const wchar_t* tool, const std::wstring& command_line) {
  t_Result result;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  mox::sys::t_Handle read_end, write_end;
  EXPECT_TRUE(CreatePipe(read_end.Receive(), write_end.Receive(), &inherit, 0));
  // Both ends were created inheritable; the tool is to get the writing end alone.
  SetHandleInformation(read_end.Get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = write_end.Get();
  startup.hStdError = write_end.Get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW may write into the command line, so it gets a copy that can be changed.
  std::wstring buffer = command_line;
  PROCESS_INFORMATION process = {};
  const std::wstring path = StandinFolder() + tool;
  const BOOL started = CreateProcessW(path.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  write_end.Reset();  // the tool's copy is the only writer left: its end ends the reading
  EXPECT_TRUE(started) << "cannot start " << fs::path(path).string();
  if (started) {
    char chunk[4096];
    DWORD got = 0;
    // The pipe is drained before the wait. Waiting first could hang: a tool that fills the pipe
    // blocks in its write and does not exit.
    const mox::sys::t_Handle child(process.hProcess), thread(process.hThread);
    while (ReadFile(read_end.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) result.output.append(chunk, got);
    WaitForSingleObject(child.Get(), INFINITE);
    GetExitCodeProcess(child.Get(), &result.exit_code);
  }
  return result;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::wstring Quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

class t_StandinTest : public ::testing::Test {
 protected:
  // The folder's name contains blanks and a non-ASCII letter, so a path passed without quotes
  // would split into several arguments. Process id and tick count keep separate runs apart.
  // Setting a variable to nullptr removes it, so a failure requested outside the tests has no
  // effect.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = fs::path(temp) / (L"ke standins \u00fc " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount()));
    fs::create_directories(folder);
    SetEnvironmentVariableW(L"KE_STANDIN_FAIL", nullptr);
    SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", L"0");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"KE_STANDIN_FAIL", nullptr);
    // The error_code overload keeps a file that cannot be deleted from throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void Write(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a tool is started.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // `output` goes in as it stands: callers quote a real path themselves and can pass the bare
  // device name NUL.
  std::wstring X264Line(const std::wstring& output) {
    return L" --preset fast --log-level none --quiet --bitrate 875 --pass 1 --fps 25/1 --stats " +
           Quoted(folder / L"src.avi.stats") + L" --output " + output + L" " + Quoted(folder / L"src.avi");
  }
  fs::path folder;
};

TEST_F(t_StandinTest, X264PrintsProgressAndWritesStatsAndVideo) {
  Write(folder / L"src.avi", "RIFF");
  for (const wchar_t* tool : {L"x264.exe", L"x264_10.exe"}) {
    SCOPED_TRACE(fs::path(tool).string());
    const t_Result result = RunStandin(tool, X264Line(Quoted(folder / L"v.mp4")));
    EXPECT_EQ(result.exit_code, 0u) << result.output;
    EXPECT_NE(result.output.find("[ 50.0%] 50/100 frames, 20.00 fps"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("[100.0%] 100/100 frames"), std::string::npos);
    EXPECT_NE(result.output.find("%]"), std::string::npos);
    // The two blanks before "\r" belong to the preceding progress line, and the next one follows
    // directly without "\n".
    EXPECT_NE(result.output.find("  \r[ 20.0%]"), std::string::npos);  // lines end in "\r"
    EXPECT_NE(ReadAll(folder / L"src.avi.stats").find("arg: --pass"), std::string::npos);
    const std::string video = ReadAll(folder / L"v.mp4");
    // The conversion to std::wstring makes this compare text; two plain pointers would be compared
    // by address.
    EXPECT_NE(video.find(std::wstring(tool) == L"x264.exe" ? "8-bit" : "10-bit"), std::string::npos);
    EXPECT_NE(video.find("arg: --bitrate\narg: 875\n"), std::string::npos) << video;
    // Removed so that the second tool has to write its own video.
    fs::remove(folder / L"v.mp4");
  }
}

TEST_F(t_StandinTest, X264WritesNoVideoForNulAndFailsWithoutInput) {
  Write(folder / L"src.avi", "RIFF");
  t_Result result = RunStandin(L"x264.exe", X264Line(L"NUL"));
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_TRUE(fs::exists(folder / L"src.avi.stats"));
  EXPECT_FALSE(fs::exists(folder / L"NUL"));
  // With the source gone the same command line must fail and leave no video.
  fs::remove(folder / L"src.avi");
  result = RunStandin(L"x264.exe", X264Line(Quoted(folder / L"v.mp4")));
  EXPECT_NE(result.exit_code, 0u);
  EXPECT_NE(result.output.find("could not open input file"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / L"v.mp4"));
}

TEST_F(t_StandinTest, NamedToolFailsWithTheCodeAsked) {
  Write(folder / L"src.avi", "RIFF");
  Write(folder / L"a.wav", "RIFF");
  // Entries are tool:code pairs separated by commas. Between them the two show that the name may
  // come with or without ".exe" and in another case. The last run below shows that an entry for
  // x264_10 does not also hit x264.
  SetEnvironmentVariableW(L"KE_STANDIN_FAIL", L"naac:3,X264_10.EXE:9");
  const t_Result x264 = RunStandin(L"x264_10.exe", X264Line(Quoted(folder / L"v.mp4")));
  EXPECT_EQ(x264.exit_code, 9u);
  EXPECT_NE(x264.output.find("%]"), std::string::npos);  // progress came first
  EXPECT_FALSE(fs::exists(folder / L"v.mp4"));
  const std::wstring aac_line = L" -q 0.5 -if " + Quoted(folder / L"a.wav") + L" -of " + Quoted(folder / L"a.mp4");
  EXPECT_EQ(RunStandin(L"naac.exe", aac_line).exit_code, 3u);
  EXPECT_FALSE(fs::exists(folder / L"a.mp4"));
  EXPECT_EQ(RunStandin(L"x264.exe", X264Line(Quoted(folder / L"v.mp4"))).exit_code, 0u);  // not named
}

TEST_F(t_StandinTest, NaacChecksItsOptionsAndInput) {
  Write(folder / L"a.wav", "RIFF");
  const std::wstring files = L" -if " + Quoted(folder / L"a.wav") + L" -of " + Quoted(folder / L"a.mp4");
  EXPECT_EQ(RunStandin(L"naac.exe", L" -q 0.5" + files).exit_code, 0u);
  EXPECT_NE(ReadAll(folder / L"a.mp4").find("AAC audio"), std::string::npos);
  fs::remove(folder / L"a.mp4");
  const t_Result unknown = RunStandin(L"naac.exe", L" -vbr 3" + files);
  EXPECT_EQ(unknown.exit_code, 2u);
  EXPECT_NE(unknown.output.find("unknown option \"-vbr\""), std::string::npos) << unknown.output;
  fs::remove(folder / L"a.wav");
  // Code 1 rather than 2 shows that -br is a known option and the run failed on the missing input.
  // The result of the first run was deleted above, so the check that follows speaks for the two
  // failed runs.
  EXPECT_EQ(RunStandin(L"naac.exe", L" -br 96000" + files).exit_code, 1u);
  EXPECT_FALSE(fs::exists(folder / L"a.mp4"));
}

TEST_F(t_StandinTest, M4bxJoinsAndTags) {
  Write(folder / L"v.mp4", "video");
  Write(folder / L"a.mp4", "audio");
  const fs::path out = folder / L"out \u00e9.mp4";
  EXPECT_EQ(RunStandin(L"m4bx.exe", L" -add " + Quoted(folder / L"v.mp4") + L" -add " +
                                        Quoted(folder / L"a.mp4") + L" " + Quoted(out)).exit_code, 0u);
  // Read before the tagging run, so the comparison further down can show that tagging appended a
  // box and left the earlier bytes alone.
  const std::string joined = ReadAll(out);
  EXPECT_NE(joined.find("v.mp4 (5 bytes)"), std::string::npos) << joined;
  EXPECT_NE(joined.find("a.mp4 (5 bytes)"), std::string::npos);
  // The quotes open in the middle of the argument and keep the blanks of the value inside one
  // argument.
  EXPECT_EQ(RunStandin(L"m4bx.exe", L" -itags tool=\"Kivra Encoder v" KE_VERSION_TEXT L"\" " + Quoted(out)).exit_code,
            0u);
  // The join is a complete MP4 file; the tag follows in a box of its own.
  EXPECT_EQ(joined.compare(4, 4, "ftyp"), 0);
  // It ends in its movie box.
  const size_t moov = joined.rfind("moov");
  ASSERT_TRUE(moov != std::string::npos && moov >= 4) << joined;
  uint32_t moov_size = 0;
  // A box starts with its size, four bytes with the highest first, just before its type. The size
  // counts those bytes too, so a box starting at 100 with size 50 must end a file of 150 bytes.
  for (size_t i = moov - 4; i < moov; ++i) moov_size = (moov_size << 8) | static_cast<unsigned char>(joined[i]);
  EXPECT_EQ(moov - 4 + moov_size, joined.size());
  const std::string tag_text = "tool: Kivra Encoder v" + mox::sys::ToUtf8(KE_VERSION_TEXT) + "\n";
  // The explicit length 3 is needed because a plain literal would end at its first zero byte. Only
  // the lowest size byte is filled, which holds while the box stays below 256 bytes: a version of
  // 5 characters gives 27 bytes of text and a size of 35.
  EXPECT_EQ(ReadAll(out), joined + std::string("\0\0\0", 3) + static_cast<char>(8 + tag_text.size()) + "free" +
                              tag_text);
  EXPECT_EQ(RunStandin(L"m4bx.exe", L" -add " + Quoted(folder / L"none.mp4") + L" " +
                                        Quoted(folder / L"x.mp4")).exit_code, 1u);
  EXPECT_EQ(RunStandin(L"m4bx.exe", L" -bogus " + Quoted(out)).exit_code, 2u);
  EXPECT_FALSE(fs::exists(folder / L"x.mp4"));
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. The casts stop bytes from 0x80 up from
// turning negative, and the top byte is widened before its shift so that it cannot overflow int.
// The caller makes sure that at + 3 lies inside `bytes`.
uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

TEST_F(t_StandinTest, MakeAvisWritesAWrapperAndAWav) {
  Write(folder / L"src.avs", "Version()");
  const std::wstring script = L" -i " + Quoted(folder / L"src.avs");
  EXPECT_EQ(RunStandin(L"makeAVIS.exe", script + L" -v " + Quoted(folder / L"src.avi") + L" -s 2").exit_code, 0u);
  const std::string avi = ReadAll(folder / L"src.avi");
  ASSERT_GT(avi.size(), 192u);  // the probe walks only files above 192 bytes
  EXPECT_EQ(avi.substr(0, 4), "RIFF");
  EXPECT_EQ(avi.substr(8, 4), "AVI ");
  // A RIFF size leaves out the tag and the size field itself, 8 bytes together.
  EXPECT_EQ(Le32(avi, 4), avi.size() - 8);
  const size_t format = avi.find("strf");
  ASSERT_NE(format, std::string::npos);
  // 8 skips the chunk's tag and size; 16 skips the header's size, width, height, planes and bit
  // count (4 + 4 + 4 + 2 + 2).
  EXPECT_EQ(avi.substr(format + 8 + 16, 4), "AVIS");  // the bitmap header's compression code
  EXPECT_NE(avi.find("auds"), std::string::npos);

  EXPECT_EQ(RunStandin(L"makeAVIS.exe", script + L" -a " + Quoted(folder / L"a.wav") + L" -p").exit_code, 0u);
  const std::string wav = ReadAll(folder / L"a.wav");
  // 44 bytes is the length of a plain PCM header, so more than that means data follows it.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4) + wav.substr(8, 8), "RIFFWAVEfmt ");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);

  fs::remove(folder / L"src.avs");
  const t_Result missing = RunStandin(L"makeAVIS.exe", script + L" -v " + Quoted(folder / L"b.avi") + L" -s 2");
  EXPECT_EQ(missing.exit_code, 1u);
  EXPECT_FALSE(fs::exists(folder / L"b.avi"));
}

TEST_F(t_StandinTest, Js32IsThere) {
  // file_size() throws when the file is missing, so absence fails the test as well as an empty
  // file.
  EXPECT_GT(fs::file_size(StandinFolder() + L"js32.dll"), 0u);
}

}  // namespace
