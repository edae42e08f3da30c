// Runs tovanel-cli from a temporary copy of the program folder with its own db/qrn.ini.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tovanel::testing {

struct CliRun {
  int exitCode = -1;  // 128 + signal number when it died of a signal
  std::string stdErr;
  std::string stdOut;
  std::string csv;  // bytes of the file written at "{out}"
  bool outputExists = false;
  bool tempFilesLeft = false;
  std::vector<std::string> dbEntries;  // names in db/ after the run, sorted
  std::chrono::milliseconds wallTime{0};
  long peakKilobytes = 0;  // the program's peak resident memory, polled while it runs
};

struct CliRunOptions {
  std::string iniContent;  // db/qrn.ini; empty: no file
  // "{out}" stands for the output path in the folder, "{dir}" for the folder, anywhere in an
  // argument ("--output={out}", "{dir}/earlier.csv").
  std::vector<std::string> args;
  std::string outputName = "out.csv";  // file name of "{out}" in the folder
  std::string existingOutput;          // content left at "{out}" before the run, if not empty
  // Runs in the folder before the process starts (e.g. to create a database in db/).
  std::function<void(const std::string& programFolder)> prepare;
  // Called once the process runs, with its pid (e.g. to send SIGINT).
  std::function<void(int pid)> whileRunning;
  std::chrono::seconds timeout{120};
  // XDG_RUNTIME_DIR of the process, which holds the single-instance lock. Empty: a folder of
  // this run only, so parallel tests never see each other's lock.
  std::string runtimeDir;
  // A program folder to run in (holding db/), kept afterwards; empty: a new one for this run.
  std::string programFolder;
  // The process's standard output (e.g. a pipe); -1: a file, read back into stdOut.
  int standardOutput = -1;
  // A program that starts tovanel-cli (by exec, so the pid stays), with its arguments in front of
  // the program's path: {"/usr/bin/prlimit", "--as=1073741824", "--"}. Empty: started directly.
  std::vector<std::string> launcher;
  // Set in the program's environment, in addition to this process's.
  std::vector<std::string> environment;
};

CliRun RunCliInTempFolder(const std::string& iniContent, const std::vector<std::string>& args);
CliRun RunCli(const CliRunOptions& options);

// Path of the built tovanel-cli.
std::string CliPath();

}  // namespace tovanel::testing
