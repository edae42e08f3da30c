/*
 * Runs the built command-line program as a child process and reports what it did. RunCli picks a
 * folder (a temporary one, or one the caller gives), copies the program into it and writes
 * db/qrn.ini and any earlier output file. It then spawns the program with redirected streams and a
 * merged environment. While the program runs, it polls for its exit, samples its peak memory, and
 * kills it once the timeout passes. Finally it reads back the streams, the output file and the db/
 * listing. File copies and spawns share one mutex so that a spawn never inherits a copy's write
 * descriptor.
 */
#include "tests/support/cli_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace tovanel::testing {
namespace {

// The high-water mark of the process's resident memory in kB, 0 once it is gone. Read from /proc:
// the wait's rusage would also count the memory of this process, which the spawned child shared
// until it started the program.
long PeakKilobytes(pid_t pid) {
  // The line reads like "VmHWM:   1234 kB". atol skips the spaces after the label and stops at "
  // kB". A file that cannot be opened, or that has no such line, gives 0.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Polls every 10 ms without blocking and keeps the largest memory sample. Returns the exit code,
// or 128 + the signal number (SIGKILL, 9, gives 137). Returns -1 after a timeout kill or any other
// status.
int WaitForExit(pid_t pid, std::chrono::seconds timeout, long& peakKilobytes) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    peakKilobytes = std::max(peakKilobytes, PeakKilobytes(pid));
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie remains.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The search resumes after the inserted value, so a value that contains the name is not
// substituted again.
std::string Substituted(std::string text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

// Copies of the program are written with a descriptor that a child spawned meanwhile would
// inherit and keep, and executing a file open for writing fails: copies and spawns take turns.
std::mutex& SpawnMutex() {
  // A function-local static, so every run in the process shares this one mutex.
  static std::mutex mutex;
  return mutex;
}

// The program folder and its db/, whether made for the run or given.
class FolderPaths {
 public:
  // create_directories also succeeds when the folder and db/ already exist, so a given folder can
  // be reused.
  explicit FolderPaths(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_ / "db");
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Db() const { return path_ / "db"; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string CliPath() {
  return TOVANEL_CLI_PATH;
}

CliRun RunCliInTempFolder(const std::string& iniContent, const std::vector<std::string>& args) {
  CliRunOptions options;
  options.iniContent = iniContent;
  options.args = args;
  return RunCli(options);
}

CliRun RunCli(const CliRunOptions& options) {
  std::optional<TempDir> ownFolder;
  // ownFolder lives until RunCli returns, so the folder stays in place while its files are read
  // back.
  if (options.programFolder.empty()) ownFolder.emplace();
  const FolderPaths folder(ownFolder ? ownFolder->Path()
                                     : std::filesystem::path(options.programFolder));
  const auto program = folder.Path() / "tovanel-cli";
  {
    std::lock_guard lock(SpawnMutex());
    // The copy is made only when missing, so a reused folder keeps the first copy it got.
    if (!std::filesystem::exists(program)) std::filesystem::copy_file(CliPath(), program);
  }
  if (!options.iniContent.empty()) {
    // No second try of a failed page unless the test sets its own: the waits are real here.
    const bool ownRetries = options.iniContent.find("Retries") != std::string::npos;
    // The temporary stream is flushed and closed at the end of this statement, before the spawn.
    std::ofstream(folder.Db() / "qrn.ini", std::ios::binary)
        << options.iniContent << (ownRetries ? "" : "\n[Download]\nRetries=0\n");
  }
  const std::string output = (folder.Path() / options.outputName).string();
  // Written before prepare runs, so prepare already sees it.
  if (!options.existingOutput.empty())
    std::ofstream(output, std::ios::binary) << options.existingOutput;
  if (options.prepare) options.prepare(folder.Path().string());
  // With a launcher, argv[0] and the spawned path are the launcher's first entry. posix_spawn does
  // not search PATH, so that entry must be a full path.
  std::vector<std::string> args = options.launcher;
  args.push_back(program.string());
  for (const std::string& arg : options.args)
    args.push_back(Substituted(Substituted(arg, "{out}", output), "{dir}", folder.Path().string()));
  std::vector<char*> argv;
  // These pointers point into args' strings, so args must not change until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Runs may share a folder: each keeps its own streams.
  static std::atomic<int> runs{0};
  // fetch_add gives each concurrent run a distinct number, so runs that share a folder never
  // truncate each other's stream files.
  const std::string number = std::to_string(runs.fetch_add(1));
  const std::string errPath = (folder.Path() / ("stderr" + number + ".txt")).string();
  const std::string outPath = (folder.Path() / ("stdout" + number + ".txt")).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (options.standardOutput >= 0) {
    // The caller's descriptor becomes standard output, and outPath is not opened by the child.
    posix_spawn_file_actions_adddup2(&actions, options.standardOutput, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  std::vector<std::string> environment = options.environment;
  environment.push_back("XDG_RUNTIME_DIR=" +
                        (options.runtimeDir.empty() ? folder.Path().string() : options.runtimeDir));
  // The variables set above win over this process's own.
  const auto setAbove = [&](std::string_view entry) {
    return std::any_of(environment.begin(), environment.end(), [&](const std::string& set) {
      const std::size_t equals = set.find('=');
      return entry.substr(0, equals + 1) == std::string_view(set).substr(0, equals + 1);
    });
  };
  // Inherited variables are appended after the ones set above, unless a variable of the same name
  // is already there.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!setAbove(*entry)) environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  CliRun run;
  const auto started = std::chrono::steady_clock::now();
  int spawned = 0;
  {
    std::lock_guard lock(SpawnMutex());
    spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns the default CliRun: exit code -1, empty texts and zero time.
  if (spawned != 0) return run;
  // Runs before the wait starts, so the timeout deadline is counted only after it returns, while
  // wallTime includes it.
  if (options.whileRunning) options.whileRunning(pid);
  run.exitCode = WaitForExit(pid, options.timeout, run.peakKilobytes);
  run.wallTime = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  run.stdErr = ReadFileBytes(errPath);
  run.stdOut = ReadFileBytes(outPath);
  run.csv = ReadFileBytes(output);
  std::error_code error;
  // symlink_status counts a dangling symlink at the output path as existing, and the error_code
  // overload does not throw.
  run.outputExists = std::filesystem::exists(std::filesystem::symlink_status(output, error));
  // With the error_code overload, a missing db/ yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Db(), error))
    run.dbEntries.push_back(entry.path().filename().string());
  std::sort(run.dbEntries.begin(), run.dbEntries.end());
  run.tempFilesLeft = std::filesystem::exists(folder.Db() / "tmp.dat") ||
                      std::filesystem::exists(folder.Db() / "tmp2.dat");
  return run;
}

}  // namespace tovanel::testing
