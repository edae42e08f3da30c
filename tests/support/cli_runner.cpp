#include "tests/support/cli_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace tovanel::testing {
namespace {

int WaitForExit(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string Substituted(std::string text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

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
  TempDir folder;
  const auto program = folder.Path() / "tovanel-cli";
  std::filesystem::copy_file(CliPath(), program);
  if (!options.iniContent.empty()) {
    std::ofstream(folder.Db() / "qrn.ini", std::ios::binary) << options.iniContent;
  }
  const std::string output = (folder.Path() / options.outputName).string();
  if (!options.existingOutput.empty())
    std::ofstream(output, std::ios::binary) << options.existingOutput;
  if (options.prepare) options.prepare(folder.Path().string());
  std::vector<std::string> args = {program.string()};
  for (const std::string& arg : options.args)
    args.push_back(Substituted(Substituted(arg, "{out}", output), "{dir}", folder.Path().string()));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string errPath = (folder.Path() / "stderr.txt").string();
  const std::string outPath = (folder.Path() / "stdout.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("XDG_RUNTIME_DIR=", 0) != 0)
      environment.emplace_back(*entry);
  }
  environment.push_back("XDG_RUNTIME_DIR=" +
                        (options.runtimeDir.empty() ? folder.Path().string() : options.runtimeDir));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  CliRun run;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  if (options.whileRunning) options.whileRunning(pid);
  run.exitCode = WaitForExit(pid, options.timeout);
  run.stdErr = ReadFileBytes(errPath);
  run.stdOut = ReadFileBytes(outPath);
  run.csv = ReadFileBytes(output);
  run.tempFilesLeft = std::filesystem::exists(folder.Db() / "tmp.dat") ||
                      std::filesystem::exists(folder.Db() / "tmp2.dat");
  return run;
}

}  // namespace tovanel::testing
