// A tool whose program ends well over a file that is not complete (the disk
// filled, the index was never written) fails, says why, and leaves whatever
// stood at its destination as it was.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/toolset/support.h"

namespace mox::toolset::test {
namespace {

const char kEarlier[] = "the earlier file";

class t_IncompleteOutputTest : public t_ToolsetTest {
 protected:
  void MakeStreams() {
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "5", "-c:v", "libx264",
            "-preset", "ultrafast", "file:" + Path("v.mp4")});
    Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.5", "-c:a", "aac", "file:" + Path("a.mp4")});
  }
};

// An ffmpeg that "succeeds" and leaves what a multiplexer leaves when the disk
// fills before the index: a file type box and media data, no movie box.
TEST_F(t_IncompleteOutputTest, AProgramThatEndsWellOverABrokenFileFailsTheTool) {
  const std::string fake = Path("fake/");
  ASSERT_EQ(mkdir(fake.c_str(), 0755), 0);
  WriteFile(fake + "ffmpeg",
            "#!/bin/sh\n"
            "for last in \"$@\"; do :; done\n"
            "printf '\\000\\000\\000\\030ftypisom\\000\\000\\002\\000isomiso2\\000\\000\\000\\020mdatxxxxxxxx' "
            "> \"${last#file:}\"\n"
            "exit 0\n");
  ASSERT_EQ(chmod((fake + "ffmpeg").c_str(), 0755), 0);
  MakeStreams();
  MakeWav(Path("a.wav"));
  MakeClip(Path("clip.avi"));
  t_RunOptions options;
  options.env["PATH"] = fake + ":" + std::getenv("PATH");

  struct t_Case {
    const char* tool;
    std::vector<std::string> args;
    std::string destination;
  } cases[] = {
      {"m4bx.exe", {"-add", Path("v.mp4"), "-add", Path("a.mp4"), Path("out.mp4")}, Path("out.mp4")},
      {"naac.exe", {"-q", "0.5", "-if", Path("a.wav"), "-of", Path("aac.mp4")}, Path("aac.mp4")},
      {"x264.exe",
       {"--preset", "ultrafast", "--quiet", "--fps", "10/1", "--output", Path("video.mp4"), Path("clip.avi")},
       Path("video.mp4")},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.tool);
    WriteFile(c.destination, kEarlier);
    const std::vector<std::string> before = FolderNames(scratch);
    const t_RunResult result = RunTool(Tool(c.tool), c.args, options);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find(std::string(c.tool) + ": the MP4 file written for " + c.destination +
                              " is incomplete (no movie box)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(c.destination), kEarlier);
    EXPECT_EQ(FolderNames(scratch), before);  // no temporary file left
  }
}

// A small tmpfs mounted inside the scratch folder, filled up to `free_bytes`.
class t_SmallDisk {
 public:
  t_SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    mkdir(folder.c_str(), 0755);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) != 0)
      reason_ = std::string("cannot mount a small tmpfs for the full-disk case: ") + std::strerror(errno);
  }
  ~t_SmallDisk() {
    if (reason_.empty()) umount2(folder_.c_str(), MNT_DETACH);
  }
  const std::string& SkipReason() const { return reason_; }

  // Fills the disk with one file, then gives back `free_bytes`.
  bool Fill(off_t free_bytes) {
    const std::string filler = folder_ + "filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    off_t written = 0;
    ssize_t n;
    while ((n = write(fd, block.data(), block.size())) > 0) written += n;
    const bool full = n < 0 && errno == ENOSPC;
    const bool given_back = ftruncate(fd, written > free_bytes ? written - free_bytes : 0) == 0;
    close(fd);
    return full && given_back;
  }

 private:
  std::string folder_;
  std::string reason_;
};

TEST_F(t_IncompleteOutputTest, AFullDiskFailsTheJoinAndTheTagAndKeepsTheFiles) {
  MakeStreams();
  Ffmpeg({"-i", "file:" + Path("v.mp4"), "-i", "file:" + Path("a.mp4"), "-map", "0", "-map", "1", "-c", "copy",
          "file:" + Path("joined.mp4")});
  const std::string joined = ReadFile(Path("joined.mp4"));
  ASSERT_GT(joined.size(), 8000u);

  t_SmallDisk disk(Path("disk/"), "256k");
  if (!disk.SkipReason().empty()) GTEST_SKIP() << disk.SkipReason();
  const std::string out = Path("disk/out.mp4");
  const std::string tagged = Path("disk/tagged.mp4");
  WriteFile(out, kEarlier);
  WriteFile(tagged, joined);
  ASSERT_TRUE(disk.Fill(4096));  // less than either new file needs

  const t_RunResult join = RunTool(Tool("m4bx.exe"), {"-add", Path("v.mp4"), "-add", Path("a.mp4"), out});
  // ffmpeg itself may end with success here: the check after it fails the tool.
  EXPECT_EQ(join.exit_code, 1);
  EXPECT_NE(join.err.find("m4bx.exe: the MP4 file written for " + out + " is incomplete"), std::string::npos)
      << join.err;
  EXPECT_EQ(ReadFile(out), kEarlier);

  const t_RunResult tag = RunTool(Tool("m4bx.exe"), {"-itags", "tool=Kivra Encoder v1.0.2", tagged});
  EXPECT_EQ(tag.exit_code, 1);
  EXPECT_NE(tag.err.find("left untagged"), std::string::npos) << tag.err;
  EXPECT_EQ(ReadFile(tagged), joined);
  EXPECT_EQ(FolderNames(Path("disk/")), (std::vector<std::string>{"filler", "out.mp4", "tagged.mp4"}));
}

}  // namespace
}  // namespace mox::toolset::test
