// SPDX-License-Identifier: GPL-2.0-or-later
// A tool whose output cannot be written completely (the disk filled) fails,
// says why, and leaves whatever stood at its destination as it was.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys/text.h"
#include "sys/version.h"
#include "tests/toolset/support.h"

namespace mox::toolset::test {
namespace {

// Fills a 256 KiB tmpfs mounted in the scratch folder, then runs the muxer and the encoders
// against destinations on it. The earlier files must be written before Fill(), because afterwards
// there is no room for them. Each run is judged by its exit code, its message, the destination's
// unchanged bytes and finally the folder's list of names, which would betray a leftover partial
// file. Where the mount fails, the tests are skipped.
const char kEarlier[] = "the earlier file";

class t_IncompleteOutputTest : public t_ToolsetTest {
 protected:
  void MakeStreams() {
    // 5 frames at 10 fps last 0.5 s, the same length as the sound made next.
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "5", "-c:v", "libx264",
            "-preset", "ultrafast", "file:" + Path("v.mp4")});
    Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.5", "-c:a", "aac", "file:" + Path("a.mp4")});
  }
};

// A small tmpfs mounted inside the scratch folder, filled up to `free_bytes`.
class t_SmallDisk {
 public:
  // `folder` must end in "/", since Fill() appends the filler's name directly. A failed mount is
  // kept as a reason, not raised, so the caller has to ask SkipReason() before using the disk.
  t_SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    mkdir(folder.c_str(), 0755);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) != 0)
      reason_ = std::string("cannot mount a small tmpfs for the full-disk case: ") + std::strerror(errno);
  }
  ~t_SmallDisk() {
    // Unmounts only what was mounted. The object is local to the test body, so this runs before
    // the fixture's TearDown(); MNT_DETACH lets it succeed even if something still holds the disk
    // open.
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
    // Taken before ftruncate(), which may change errno. Another write error than a full disk makes
    // Fill() return false.
    const bool full = n < 0 && errno == ENOSPC;
    // Cuts the filler's end off: 245760 bytes written with 4096 to free leave 241664. With 0 to
    // free the length stays the same.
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
  // Guards the premise of the case: the new file must need clearly more than the 4096 bytes left
  // free below.
  ASSERT_GT(joined.size(), 8000u);

  t_SmallDisk disk(Path("disk/"), "256k");
  if (!disk.SkipReason().empty()) GTEST_SKIP() << disk.SkipReason();
  const std::string out = Path("disk/out.mp4");
  const std::string tagged = Path("disk/tagged.mp4");
  WriteFile(out, kEarlier);
  WriteFile(tagged, joined);
  ASSERT_TRUE(disk.Fill(4096));  // less than either new file needs

  const t_RunResult join = RunTool(Tool("m4bx.exe"), {"-add", Path("v.mp4"), "-add", Path("a.mp4"), out});
  EXPECT_EQ(join.exit_code, 1);
  EXPECT_NE(join.err.find("m4bx.exe: cannot write " + out + ": No space left on device"), std::string::npos)
      << join.err;
  EXPECT_EQ(ReadFile(out), kEarlier);

  // Tagging works on a file that already exists, so a failure must leave the whole joined file
  // readable, byte for byte.
  const t_RunResult tag =
      RunTool(Tool("m4bx.exe"), {"-itags", "tool=Kivra Encoder v" + mox::sys::ToUtf8(KE_VERSION_TEXT), tagged});
  EXPECT_EQ(tag.exit_code, 1);
  EXPECT_NE(tag.err.find("left untagged"), std::string::npos) << tag.err;
  EXPECT_EQ(ReadFile(tagged), joined);
  EXPECT_EQ(FolderNames(Path("disk/")), (std::vector<std::string>{"filler", "out.mp4", "tagged.mp4"}));
}


TEST_F(t_IncompleteOutputTest, AFullDiskFailsTheEncodersAndKeepsTheFiles) {
  MakeClip(Path("clip.avi"));
  MakeWav(Path("a.wav"));
  t_SmallDisk disk(Path("disk/"), "256k");
  if (!disk.SkipReason().empty()) GTEST_SKIP() << disk.SkipReason();
  const std::string video = Path("disk/video.mp4"), raw = Path("disk/video.264"), audio = Path("disk/audio.mp4");
  for (const std::string& file : {video, raw, audio}) WriteFile(file, kEarlier);
  // Nothing is given back here, so the encoders meet a disk without any free space. Their sources
  // lie outside it and stay readable.
  ASSERT_TRUE(disk.Fill(0));

  struct t_Case {
    const char* tool;
    std::vector<std::string> args;
    std::string destination;
  } cases[] = {
      {"x264.exe", {"--preset", "ultrafast", "--quiet", "--output", video, Path("clip.avi")}, video},
      {"x264_10.exe", {"--preset", "ultrafast", "--quiet", "--output", raw, Path("clip.avi")}, raw},
      {"naac.exe", {"-q", "1.0", "-if", Path("a.wav"), "-of", audio}, audio},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const t_RunResult result = RunTool(Tool(c.tool), c.args);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find(std::string(c.tool) + ": cannot write " + c.destination), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(c.destination), kEarlier);
  }
  EXPECT_EQ(FolderNames(Path("disk/")),
            (std::vector<std::string>{"audio.mp4", "filler", "video.264", "video.mp4"}));
}

}  // namespace
}  // namespace mox::toolset::test
