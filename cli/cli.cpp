// SPDX-License-Identifier: GPL-2.0-or-later
// kivra-encoder-cli: the engine without a window. It loads the presets as the
// window does, enqueues the paths it is given as "Add video..." would, and
// drives the engine until the queue has no more work, sleeping while a tool
// works and waking at once when it ends or a signal arrives.
#include <atomic>
#include <chrono>
#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/escape.h"
#include "cli/progress_view.h"
#include "notify/keep_awake.h"
#include "pipeline/engine.h"
#include "presets/config.h"
#include "queue/collisions.h"
#include "sys/error_text.h"
#include "sys/number_text.h"
#include "sys/paths.h"
#include "sys/processors.h"
#include "sys/text.h"
#include "sys/version.h"
#include "sys/windows_version.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// How often the live line is redrawn while nothing else happens, for its clock.
constexpr std::chrono::seconds kLiveLineRefresh{1};
// Without a live line nothing needs drawing between the engine's steps.
constexpr std::chrono::hours kNoRefresh{1};

const wchar_t kHelp[] =
    L"Usage: kivra-encoder-cli [OPTION]... PATH...\n"
    L"\n"
    L"Encodes lossless clips (AVI files and AviSynth scripts) to MP4 files that are\n"
    L"put beside each source, named after it with the preset's suffix.\n"
    L"\n"
    L"  PATH            a file or a folder; folders are searched through, and files\n"
    L"                  ending in .avi or .avs (any letter case) are taken\n"
    L"  --preset NAME   encode with this preset (repeat for several); without it the\n"
    L"                  presets that the configuration marks as on are used\n"
    L"  --jobs N        run up to N encoders at once (default 1; 0: one per\n"
    L"                  processor core that the program may use, as its affinity\n"
    L"                  and its control group's quota allow); up to twice as many\n"
    L"                  tasks are worked on at once, each in a working folder of\n"
    L"                  its own, so that the steps around one task's encoder (the\n"
    L"                  sound, the joining) run while the others encode\n"
    L"  --workspace-root DIR\n"
    L"                  make the working folders in DIR (a local scratch disk, a RAM\n"
    L"                  disk) instead of beside each source; each result is copied\n"
    L"                  beside its source under a temporary name, checked, and then\n"
    L"                  renamed over the final name\n"
    L"  --skip-done     pass over a task whose result is already a complete MP4 file\n"
    L"                  newer than its source (\"already done\")\n"
    L"  --list-tasks    print the tasks, one per line (source, preset and result,\n"
    L"                  separated by tabs, paths escaped as in every other output),\n"
    L"                  and encode nothing\n"
    L"  -0              with --list-tasks: end each of the three fields with a NUL\n"
    L"                  byte instead, the names exactly as they are\n"
    L"  --list-presets  print the presets and exit\n"
    L"  --help          print this text and exit\n"
    L"  --version       print the program's name and version and exit\n"
    L"  --              every argument after this is a path\n"
    L"\n"
    L"Presets come from \"Kivra Encoder.config.xml\" beside the program, else from the\n"
    L"built-in default. Every source with every chosen preset becomes one task; the\n"
    L"tasks start in the queue's order. On a terminal each running task shows a\n"
    L"progress line (stage, time so far and left), and with several jobs one line\n"
    L"shows the queue; otherwise one line is printed per stage.\n"
    L"Ctrl+C (or SIGTERM, SIGHUP) stops the running tools, removes their working\n"
#ifndef _WIN32
    L"folders and exits; Ctrl+Z pauses them (the tools are frozen) until the program\n"
    L"is continued.\n"
#else
    L"folders and exits.\n"
#endif
    L"Warnings (a broken configuration, sound left out, what a failing encoder wrote)\n"
    L"go to standard error.\n"
    L"\n"
    L"Exit codes: 0 every task done; 1 a task failed, a path does not exist or nothing\n"
    L"to encode; 2 bad usage;\n"
#ifdef _WIN32
    L"130 interrupted; 1610 no preset could be loaded.\n";
#else
    L"130 interrupted; 78 no preset could be loaded.\n";
#endif

// Every text below that comes from the configuration, the command line or
// the file system is printed escaped (cli/escape.h); paths in the form that
// can be copied back.
void ListPresets(const std::vector<t_Preset>& presets) {
  for (const t_Preset& preset : presets) {
    cli::Print((preset.on ? L"* " : L"  ") + cli::EscapeText(preset.name) + L"  (suffix \"" +
               cli::EscapeText(preset.suffix) + L"\")");
    if (!preset.hint.empty()) cli::Print(L"  " + cli::EscapeText(preset.hint));
    cli::Print(L"\n");
  }
}

// The whole warning is escaped: the names it quotes come from outside, and
// paths already shown by EscapePath stay as they are.
void Warn(const std::wstring& text) {
  cli::PrintError(L"kivra-encoder-cli: warning: " + cli::EscapeText(text) + L"\n");
}

// Whether two suffixes give one file name: letter case counts where the
// system's file names tell it.
bool SameSuffix(const std::wstring& a, const std::wstring& b) { return SameResultPath(a, b); }

// Two presets in use with one suffix give one result name per source: only
// the later preset's task is kept (KeepLastOfEachCollision).
void WarnAboutSharedSuffixes(const std::vector<t_Preset>& presets) {
  for (size_t second = 0; second < presets.size(); ++second) {
    if (!presets[second].on) continue;
    for (size_t first = 0; first < second; ++first) {
      if (!presets[first].on || !SameSuffix(presets[first].suffix, presets[second].suffix)) continue;
      Warn(L"presets \"" + presets[first].name + L"\" and \"" + presets[second].name +
           L"\" have the same suffix \"" + presets[second].suffix + L"\": the result of \"" +
           presets[second].name + L"\" is made, not the result of \"" + presets[first].name + L"\"");
      break;
    }
  }
}

int Usage(const std::wstring& problem) {
  cli::PrintError(L"kivra-encoder-cli: " + cli::EscapeText(problem) + L"\nTry 'kivra-encoder-cli --help'.\n");
  return kExitUsage;
}

// What the command line asks for.
struct t_Arguments {
  std::vector<std::wstring> chosen;  // preset names
  std::vector<std::wstring> paths;   // made absolute
  std::vector<std::wstring> given;   // each path as the user wrote it
  bool list = false;
  bool list_tasks = false;
  bool null_separated = false;
  t_EngineOptions engine;
};

// How many tasks are worked on at once for `jobs` encoders: each encoder has
// a second task beside it, which makes its workspace, probes its clip and
// encodes its sound, joins and tags while the encoders work. x264 spreads
// one clip over every core, but those steps run on one core each, and a
// queue run with as many tasks as encoders leaves cores idle through them.
size_t TasksFor(size_t jobs) { return std::min(2 * jobs, t_Engine::kMaxJobs); }

// "--jobs N": a count of encoders, 0 for one per usable processor. More than
// the engine runs at once (however many digits) is that most, and `clamped`
// says so.
std::optional<size_t> ParseJobs(const std::wstring& text, bool& clamped) {
  clamped = false;
  if (text.empty()) return std::nullopt;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;  // no sign, no blank
  }
  const size_t first = text.find_first_not_of(L'0');
  if (first == std::wstring::npos) return std::min(mox::sys::UsableProcessorCount(), t_Engine::kMaxJobs);
  const std::wstring digits = text.substr(first);
  const std::optional<uint32_t> number = digits.size() <= 9 ? mox::sys::WholeNumberFrom(digits) : std::nullopt;
  if (!number || *number > t_Engine::kMaxJobs) {
    clamped = true;
    return t_Engine::kMaxJobs;
  }
  return *number;
}

// Reads the options and paths; an exit code when the program ends here
// (help, bad usage).
std::optional<int> ParseArguments(int argc, const std::wstring* argv, t_Arguments& arguments) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring& arg = argv[i];
    if (options_done || arg.empty() || arg[0] != L'-') {
      // As a file dialog would hand them over: a bare "clip.avi" is a file in
      // the current folder, not a path without a folder.
      arguments.paths.push_back(mox::sys::AbsolutePath(arg));
      arguments.given.push_back(arg);
    } else if (arg == L"--") {
      options_done = true;
    } else if (arg == L"--help" || arg == L"-h") {
      cli::Print(kHelp);
      return kExitDone;
    } else if (arg == L"--version") {
      cli::Print(L"kivra-encoder-cli " KE_VERSION_TEXT L"\n");
      return kExitDone;
    } else if (arg == L"--list-presets") {
      arguments.list = true;
    } else if (arg == L"--preset") {
      if (i + 1 >= argc) return Usage(L"--preset needs a name");
      arguments.chosen.push_back(argv[++i]);
    } else if (arg == L"--jobs") {
      bool clamped = false;
      const std::optional<size_t> jobs = i + 1 < argc ? ParseJobs(argv[i + 1], clamped) : std::nullopt;
      if (!jobs) return Usage(L"--jobs needs a number (0: one per processor core)");
      if (clamped) {
        Warn(L"--jobs " + argv[i + 1] + L": at most " + std::to_wstring(t_Engine::kMaxJobs) +
             L" encoders run at once; " + std::to_wstring(t_Engine::kMaxJobs) + L" it is");
      }
      arguments.engine.jobs = *jobs;
      ++i;
    } else if (arg == L"--workspace-root") {
      if (i + 1 >= argc || argv[i + 1].empty()) return Usage(L"--workspace-root needs a folder");
      std::wstring root = mox::sys::AbsolutePath(argv[++i]);
      if (root.back() != mox::sys::kPathSeparator) root += mox::sys::kPathSeparator;
      arguments.engine.workspace_root = root;
    } else if (arg == L"--skip-done") {
      arguments.engine.skip_done = true;
    } else if (arg == L"--list-tasks") {
      arguments.list_tasks = true;
    } else if (arg == L"-0") {
      arguments.null_separated = true;
    } else {
      return Usage(L"unknown option '" + arg + L"'");
    }
  }
  if (arguments.null_separated && !arguments.list_tasks) return Usage(L"-0 goes with --list-tasks");
  return std::nullopt;
}

// Loads the presets and turns on the chosen ones (without a choice, those
// the configuration marks as on); an exit code when the program ends here
// (no preset, --list-presets, bad usage).
std::optional<int> ChoosePresets(const t_Arguments& arguments, std::vector<t_Preset>& presets) {
  t_ConfigReport report;
  const bool loaded = LoadPresets(presets, report);
  // The configuration's path is named in the form that can be copied back.
  t_ConfigReport shown_report = report;
  shown_report.path = cli::EscapePath(report.path);
  for (const std::wstring& warning : ConfigWarnings(shown_report)) Warn(warning);
  if (!loaded) {
    cli::PrintError(L"kivra-encoder-cli: no preset could be loaded\n");
    return kNoPresetExitCode;
  }
  if (arguments.list) {
    ListPresets(presets);
    return kExitDone;
  }
  if (arguments.paths.empty()) return Usage(L"no file or folder to encode");

  if (!arguments.chosen.empty()) {
    for (t_Preset& preset : presets) preset.on = false;
    for (const std::wstring& name : arguments.chosen) {
      bool found = false;
      for (t_Preset& preset : presets) {
        if (preset.name == name) preset.on = found = true;
      }
      if (!found) return Usage(L"no preset named '" + name + L"' (see --list-presets)");
    }
  }
  WarnAboutSharedSuffixes(presets);
  return std::nullopt;
}

// The paths that name something; each one that names nothing is reported now
// and sets `missing` (the others still run, and the run ends as failed).
std::vector<std::wstring> ExistingPaths(const t_Arguments& arguments, bool& missing) {
  std::vector<std::wstring> existing;
  for (size_t i = 0; i < arguments.paths.size(); ++i) {
    const mox::sys::t_SystemError error = mox::sys::PathError(arguments.paths[i]);
    if (error.Ok()) {
      existing.push_back(arguments.paths[i]);
    } else if (mox::sys::IsNoSuchFile(error)) {
      cli::PrintError(L"kivra-encoder-cli: no such file or folder: " + cli::EscapePath(arguments.given[i]) + L"\n");
      missing = true;
    } else {
      // A folder on the way that cannot be searched, a name too long: the
      // system's words, not "no such file".
      cli::PrintError(L"kivra-encoder-cli: cannot reach " + cli::EscapePath(arguments.given[i]) + L": " +
                      cli::EscapeText(mox::sys::SystemErrorText(error)) + L"\n");
      missing = true;
    }
  }
  return existing;
}

// The tasks as a scheduler takes them: source, preset and result. Escaped
// and tab-separated, one task per line; or each field ending in a NUL, the
// names exactly as the system has them.
void ListTasks(const t_Engine& engine, bool null_separated) {
  for (const t_Task& task : engine.Tasks()) {
    const std::wstring result = ResultPathOf(task);
    if (null_separated) {
      std::string record;
      for (const std::wstring* field : {&task.source_path, &task.Preset().name, &result}) {
        record += mox::sys::ToSystemName(*field);
        record += '\0';
      }
      cli::PrintBytes(record);
    } else {
      cli::Print(cli::EscapePath(task.source_path) + L"\t" + cli::EscapeText(task.Preset().name) + L"\t" +
                 cli::EscapePath(result) + L"\n");
    }
  }
}

// Tasks that would write one result file keep only the last of them, which
// is the result one job at a time always left, whatever --jobs says; each
// group is named before the run. Two presets with one suffix were named
// with the presets.
void KeepLastOfEachCollision(t_Engine& engine) {
  std::vector<uint64_t> dropped;
  for (const t_Collision& collision : FindCollisions(engine.Tasks())) {
    if (!collision.one_source || collision.repeated)
      Warn(CollisionWarning(engine.Tasks(), collision, [](const std::wstring& path) { return cli::EscapePath(path); }));
    for (size_t i = 0; i + 1 < collision.tasks.size(); ++i) dropped.push_back(engine.Tasks()[collision.tasks[i]].serial);
  }
  if (!dropped.empty()) engine.Remove(dropped);
}

// What the signal handlers tell the loop; it lives until the program ends,
// as the handlers stay installed.
struct t_Signals {
  t_Signals() {
    cli::InstallStopHandler(stop_requested, wake);
    cli::InstallTerminalHandlers(terminal_requests, wake);
  }
  const mox::process::t_WakeSource wake;
  std::atomic<bool> stop_requested{false};
  cli::t_TerminalRequests terminal_requests;
};

// Drives the engine until the queue has no more work, showing it through
// `view`; false when a stop signal ended the run (the running task stopped,
// its workspace removed).
bool RunQueue(t_Engine& engine, t_Signals& signals, t_ProgressView& view, bool terminal) {
  const mox::process::t_WakeSource& wake = signals.wake;
  std::atomic<bool>& stop_requested = signals.stop_requested;
  cli::t_TerminalRequests& terminal_requests = signals.terminal_requests;
  // Withdrawn when the loop ends, whichever way.
  t_KeepAwake keep_awake(SystemAwakeRequest());
  for (;;) {
    if (stop_requested.load()) {
      view.Interrupted();
      engine.StopRunning();  // the tool is terminated, the workspace removed
      return false;
    }
    if (terminal_requests.suspend.exchange(false)) {
      // Freeze the tool, stop as the shell expects, thaw it when continued.
      if (!engine.Paused()) engine.TogglePause();
      view.Paused();
      cli::SuspendSelf();
      if (stop_requested.load()) continue;
      if (engine.Paused()) engine.TogglePause();
    }
    if (terminal_requests.resized.exchange(false)) view.SetColumns(cli::TerminalWidth());
    keep_awake.Follow(engine);
    const auto deadline = std::chrono::steady_clock::now() +
                          (terminal ? std::chrono::duration_cast<std::chrono::seconds>(kLiveLineRefresh)
                                    : std::chrono::duration_cast<std::chrono::seconds>(kNoRefresh));
    const t_DriveResult result = engine.Drive(deadline, &wake);
    if (result == t_DriveResult::NoWork) return true;
    if (result == t_DriveResult::Deadline) view.Update();
  }
}

}  // namespace

int RunCli(int argc, const std::wstring* argv) {
  t_Arguments arguments;
  if (const std::optional<int> exit_code = ParseArguments(argc, argv, arguments)) return *exit_code;
  std::vector<t_Preset> presets;
  if (const std::optional<int> exit_code = ChoosePresets(arguments, presets)) return *exit_code;
  bool missing = false;
  const std::vector<std::wstring> existing = ExistingPaths(arguments, missing);

  // Workspaces go as the window program removes them on this system.
  arguments.engine.use_file_operation = mox::sys::Windows7OrLater();
  if (!arguments.engine.workspace_root.empty() && !mox::sys::PathIsFolder(arguments.engine.workspace_root)) {
    cli::PrintError(L"kivra-encoder-cli: the workspace root is no folder: " +
                    cli::EscapePath(arguments.engine.workspace_root) + L"\n");
    return kExitFailed;
  }
  arguments.engine.tasks = TasksFor(arguments.engine.jobs);
  const bool terminal = cli::IsTerminal();
  // Made before the engine, which tells it of every step; it shows nothing
  // until it is given the run.
  t_ProgressView view(terminal);
  t_Engine engine(std::move(presets), arguments.engine, &view);
  std::vector<t_Unsearched> unsearched;
  const size_t added = engine.EnqueuePaths(existing, &unsearched);
  // What the search could not look into may hide clips: said by name, and
  // the run ends as failed.
  for (const t_Unsearched& path : unsearched) {
    cli::PrintError(L"kivra-encoder-cli: not searched: " + cli::EscapePath(path.path) + L": " +
                    cli::EscapeText(mox::sys::SystemErrorText(path.error)) + L"\n");
    missing = true;
  }
  if (added == 0) {
    if (!unsearched.empty()) return kExitFailed;
    if (existing.empty()) return kExitFailed;  // each path has been reported
    cli::PrintError(L"kivra-encoder-cli: nothing to encode: no .avi or .avs file among the paths"
                    L" (or no preset is on)\n");
    return kExitFailed;
  }
  KeepLastOfEachCollision(engine);
  if (arguments.list_tasks) {
    ListTasks(engine, arguments.null_separated);
    return missing ? kExitFailed : kExitDone;
  }

  t_Signals signals;
  view.Show(engine);
  if (terminal) view.SetColumns(cli::TerminalWidth());
  const bool finished = RunQueue(engine, signals, view, terminal);
  if (!finished) return kExitInterrupted;
  view.Summary();
  if (missing) return kExitFailed;
  for (const t_Task& task : engine.Tasks()) {
    if (task.state != t_TaskState::Done) return kExitFailed;
  }
  return kExitDone;
}
