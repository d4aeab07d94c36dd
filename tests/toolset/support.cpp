// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/toolset/support.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

// Runs programs as child processes, captures what they print, and makes the small media files that
// tests feed them. RunTool does the work for the tools under test and, through RunSystemTool, for
// ffmpeg and ffprobe. Output goes to temporary files, so a child cannot block on a full pipe while
// the parent waits for it. The fixture creates one scratch folder per test and deletes it
// afterwards.
extern char** environ;

namespace mox::toolset::test {

std::string BinFolder() {
  char buffer[PATH_MAX];
  const ssize_t got = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the length comes from its result. On failure the path is
  // empty, and so is the folder returned.
  std::string path(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  return path.substr(0, path.find_last_of('/') + 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory's own order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

t_RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                const t_RunOptions& options) {
  char out_name[] = "/tmp/ke-toolset-out-XXXXXX";
  char err_name[] = "/tmp/ke-toolset-err-XXXXXX";
  // mkstemp writes the final name into the array, which is used again below to read and delete the
  // file.
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    // Inherited entries that the options replace are dropped, or the child would see the same name
    // twice.
    if (!options.env.count(key)) env_strings.push_back(entry);
  }
  for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  // The pointers lead into env_strings, which must not change from here until execve; the same
  // holds for `all` and argv.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> all = {options.empty_argv0 ? std::string() : program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // _exit leaves the child without flushing the stdio buffers copied from the parent, which
    // would print their text twice.
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails, so 126 stands for a program that could not be started.
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(out_fd);
  close(err_fd);
  t_RunResult result;
  // A program ended by signal 11 gives 139.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Opened again by name, because out_fd shares its file position with the child and stands at the
  // end of the output.
  result.out = ReadFile(out_name);
  result.err = ReadFile(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

namespace {
t_RunResult RunSystemTool(const std::string& name, const std::vector<std::string>& args) {
  // Looks in these fixed folders and not in PATH; the first executable match is run.
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), X_OK) == 0) return RunTool(path, args);
  }
  ADD_FAILURE() << name << " is not installed";
  // The default exit code of -1 makes the callers' own checks fail too.
  return t_RunResult();
}
}  // namespace

std::string Ffprobe(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error"};
  all.insert(all.end(), args.begin(), args.end());
  const t_RunResult result = RunSystemTool("ffprobe", all);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

void Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const t_RunResult result = RunSystemTool("ffmpeg", all);
  // ASSERT_EQ returns from this function only, so the calling test goes on after a failure.
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

std::string ProbeValue(const std::string& file, const std::string& entry, const std::string& streams) {
  std::vector<std::string> args;
  if (!streams.empty()) args.insert(args.end(), {"-select_streams", streams});
  // Prints bare values, one per line: asking for codec_name and bits_per_sample gives
  // "pcm_s24le\n24" once the last line end is cut.
  args.insert(args.end(), {"-show_entries", entry, "-of", "default=noprint_wrappers=1:nokey=1",
                           "file:" + file});
  std::string value = Ffprobe(args);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

void t_ToolsetTest::SetUp() {
  char name[] = "/tmp/ke-toolset-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  scratch = std::string(name) + "/";
}

void t_ToolsetTest::TearDown() {
  // If mkdtemp failed, scratch is still empty and there is nothing to delete.
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
}

void t_ToolsetTest::MakeClip(const std::string& path, bool with_audio) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10"};
  if (with_audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
  args.insert(args.end(), {"-frames:v", "5", "-c:v", "huffyuv"});
  // The sine source has no end of its own; 0.5 s matches five frames at 10 fps.
  if (with_audio) args.insert(args.end(), {"-t", "0.5", "-c:a", "pcm_s16le"});
  args.insert(args.end(), {"-f", "avi", "file:" + path});
  Ffmpeg(args);
}

void t_ToolsetTest::MakeWav(const std::string& path, int channels) {
  // Noise, so that the AAC encoder spends about the bitrate it is given.
  Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:amplitude=0.3", "-t", "0.5", "-ac",
          std::to_string(channels), "-c:a", "pcm_s16le", "-f", "wav", "file:" + path});
}

}  // namespace mox::toolset::test
