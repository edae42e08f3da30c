// What the batch command puts on a terminal and in the user's shell: the status line fitted to
// the terminal's width, the error lines, the bash completion and the manual page.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "fetch/fetch_outcome.h"
#include "fetch/store_chain.h"
#include "tests/cli/cli_option_names.h"
#include "tests/support/temp_dir.h"

namespace tovanel {
namespace {

TEST(StatusLineWidth, JapaneseTakesTwoColumns) {
  struct Case {
    std::string text;
    int width;
  };
  const std::vector<Case> cases = {
      {"", 0},         {"abc 1/2", 7},
      {"東京都", 6},   {"[##--] 1/2 モスバーガー店舗 - 東京都 : 3/40件 取得中", 52},
      {"ｱｲｳ", 3},       // half-width katakana
      {"１２Ａ", 6},    // full-width digits and letters
      {"〇×", 3},       // the yes mark is wide, the no mark is not
      {"e\u0301", 1},   // a combining accent takes no column
      {"\xE6\x9D", 2},  // a cut character: each stray byte one column
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(StatusLineWidth, FitsByColumnsNeverCuttingACharacter) {
  struct Case {
    std::string text;
    int columns;
    std::string fitted;
  };
  const std::string line = "[####----] 1/2 モスバーガー店舗 - 東京都 : 3/40件 取得中";
  const std::vector<Case> cases = {
      {"abcdef", 10, "abcdef"},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 3, "abc"},
      {"abcdef", 0, ""},
      {"abcdef", -1, ""},
      {"東京都", 6, "東京都"},
      {"東京都", 5, "東京"},  // the third would straddle the edge: left out whole
      {"東京都", 4, "東京"},
      {"東京都", 1, ""},
      {"a東京", 2, "a"},
      {"ｱｲｳ", 2, "ｱｲ"},
      {"e\u0301x", 1, "e\u0301"},
      {line, 20, "[####----] 1/2 モス"},
      {line, 21, "[####----] 1/2 モスバ"},
      {line, 22, "[####----] 1/2 モスバ"},
      {line, 79, line},
  };
  for (const Case& c : cases) {
    const std::string fitted = FitToColumns(c.text, c.columns);
    EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.columns;
    EXPECT_LE(DisplayWidth(fitted), std::max(c.columns, 0));
  }
}

// A real terminal (a pseudo-terminal) of a given size: what the status line draws on it.
class Terminal {
 public:
  explicit Terminal(unsigned short columns) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    if (openpty(&controller_, &device_, nullptr, nullptr, &size) != 0) std::abort();
    stream_ = fdopen(device_, "w");
  }
  ~Terminal() {
    std::fclose(stream_);
    close(controller_);
  }
  std::FILE* Stream() const { return stream_; }
  void Resize(unsigned short columns) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(device_, TIOCSWINSZ, &size);
  }
  // Everything written so far.
  std::string Drain() {
    std::string text;
    std::array<char, 4096> buffer;
    for (;;) {
      timeval wait = {0, 100000};
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(controller_, &ready);
      if (select(controller_ + 1, &ready, nullptr, nullptr, &wait) <= 0) break;
      const ssize_t got = read(controller_, buffer.data(), buffer.size());
      if (got <= 0) break;
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int controller_ = -1;
  int device_ = -1;
  std::FILE* stream_ = nullptr;
};

// The text of each redraw: between "\r" and the erase-to-end "\x1b[K".
std::vector<std::string> Redraws(const std::string& output) {
  std::vector<std::string> redraws;
  for (auto at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
    const auto end = output.find("\x1b[K", at);
    if (end != std::string::npos) redraws.push_back(output.substr(at + 1, end - at - 1));
  }
  return redraws;
}

TEST(StatusLineWidth, ARedrawStaysNarrowerThanTheTerminalAsItIsNow) {
  Terminal terminal(30);
  StatusLine line(terminal.Stream());
  const std::string status = "[####----] 1/2 モスバーガー店舗 - 神奈川県 : 13/40件 取得中";
  line.Show(status);
  terminal.Resize(45);
  line.Show(status);
  terminal.Resize(200);
  line.Show(status);
  const auto redraws = Redraws(terminal.Drain());
  ASSERT_EQ(redraws.size(), 3u);
  EXPECT_EQ(redraws[0], FitToColumns(status, 29));
  EXPECT_EQ(redraws[1], FitToColumns(status, 44));
  EXPECT_EQ(redraws[2], status);
}

TEST(StatusLineWidth, QuietDrawsNothingOnATerminal) {
  Terminal terminal(80);
  StatusLine line(terminal.Stream(), ProgressDisplay::Quiet);
  line.Show("[----] 0/1 東京都");
  line.Finish();
  EXPECT_EQ(terminal.Drain(), "");
}

TEST(StatusLineWidth, TheBarCountsPrefecturesDone) {
  Terminal terminal(200);
  CliHost host(terminal.Stream());
  // The worker's calls for two prefectures: each starts, shows its stores and ends.
  host.BeginProgress(2);
  host.StepPrefectureProgress();
  host.ReportStoreProgress("");
  host.EndPrefectureProgress();
  host.StepPrefectureProgress();
  host.EndPrefectureProgress();
  host.NotifyFetchEnded();
  const auto redraws = Redraws(terminal.Drain());
  ASSERT_EQ(redraws.size(), 5u);
  EXPECT_EQ(redraws[0], "[--------------------] 0/2");
  EXPECT_EQ(redraws[2], "[##########----------] 1/2");
  EXPECT_EQ(redraws[4], "[####################] 2/2");
  EXPECT_EQ(PrefectureBar(1, 1), "[####################] 1/1");
}

TEST(ErrorLines, EveryLineStartsWithTheProgramName) {
  EXPECT_EQ(ErrorLines("誤り"), "tovanel-cli: 誤り\n");
  EXPECT_EQ(ErrorLines("誤り\n"), "tovanel-cli: 誤り\n");
  EXPECT_EQ(ErrorLines("一\n二"), "tovanel-cli: 一\ntovanel-cli: 二\n");
}

// Output of a command line run by /bin/sh, or what it printed before failing.
std::string Output(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  std::array<char, 4096> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
    text.append(buffer.data(), got);
  return text;
}

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The candidates bash offers after the words typed (the last one being completed), with the
// completion script sourced as a user's shell does.
std::vector<std::string> Candidates(const std::vector<std::string>& words) {
  std::string command = "bash --norc --noprofile -c " +
                        Quoted(
                            "source \"$0\" && COMP_WORDS=(\"$@\") && "
                            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _tovanel_cli && "
                            "printf '%s\\n' \"${COMPREPLY[@]}\"") +
                        " " + Quoted(TOVANEL_SOURCE_DIR "/scripts/tovanel-cli.bash");
  for (const std::string& word : words) command += " " + Quoted(word);
  std::vector<std::string> candidates = Lines(Output(command));
  if (candidates == std::vector<std::string>{""}) candidates.clear();
  return candidates;
}

TEST(Completion, OffersOptionsChainsFormatsPrefecturesAndFiles) {
  testing::TempDir folder;
  const std::string dir = folder.Path().string();
  std::fclose(std::fopen((dir + "/earlier.csv").c_str(), "w"));
  using Words = std::vector<std::string>;
  struct Case {
    Words typed;
    Words offered;
  };
  const std::vector<Case> cases = {
      {{"tovanel-cli", "--chain", ""}, {"mcdonalds", "mos", "kfc"}},
      {{"tovanel-cli", "--chain", "m"}, {"mcdonalds", "mos"}},
      {{"tovanel-cli", "--chain", "=", ""}, {"mcdonalds", "mos", "kfc"}},  // --chain=
      {{"tovanel-cli", "--chain", "=", "k"}, {"kfc"}},                     // --chain=k
      {{"tovanel-cli", "--prefecture", "東"}, {"東京都"}},
      {{"tovanel-cli", "--prefecture", "神"}, {"神奈川県"}},
      {{"tovanel-cli", "--chain", "mos", "--prefecture", "京"}, {"京都府"}},
      {{"tovanel-cli", "--format", ""}, {"sjis-csv", "utf8-csv", "xlsx", "geojson"}},
      {{"tovanel-cli", "--all"}, {"--all-prefectures"}},
      {{"tovanel-cli", "--output", dir + "/ear"}, {dir + "/earlier.csv"}},
      {{"tovanel-cli", "--compare", dir + "/ear"}, {dir + "/earlier.csv"}},
      {{"tovanel-cli", "--diff", dir + "/earlier.csv", dir + "/ear"}, {dir + "/earlier.csv"}},
      {{"tovanel-cli", "--chain", "mos", "x"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Candidates(c.typed), c.offered) << ::testing::PrintToString(c.typed);
}

// The prefecture names in list order, then the codes 1-47.
std::vector<std::string> PrefectureWords() {
  std::vector<std::string> words(kPrefectureNames.begin(), kPrefectureNames.end());
  for (int code = 1; code <= 47; ++code) words.push_back(std::to_string(code));
  return words;
}

TEST(Completion, KnowsEveryOptionAndEveryPrefectureAndCodeInListOrder) {
  const auto options = Candidates({"tovanel-cli", "--"});
  EXPECT_EQ(options, testing::kLongOptions);
  EXPECT_EQ(Candidates({"tovanel-cli", "--prefecture", ""}), PrefectureWords());
  const std::vector<std::string> codesFrom1 = {"1",  "10", "11", "12", "13", "14",
                                               "15", "16", "17", "18", "19"};
  EXPECT_EQ(Candidates({"tovanel-cli", "--prefecture", "1"}), codesFrom1);
  EXPECT_EQ(Candidates({"tovanel-cli", "--prefecture", "47"}), std::vector<std::string>{"47"});
  EXPECT_EQ(Candidates({"tovanel-cli", "--prefecture", "48"}), std::vector<std::string>{});
}

// An interactive bash on a pseudo-terminal 80 columns wide, with the completion script sourced.
class InteractiveBash {
 public:
  InteractiveBash() {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "dumb", 1);
      execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Every candidate shown, one screen, row by row; the marker is printed, never typed.
    Type(
        "PS1='$ '; bind 'set completion-query-items 1000'; bind 'set page-completions off'; "
        "bind 'set print-completions-horizontally on'; bind 'set enable-bracketed-paste off'; "
        "source " +
        Quoted(TOVANEL_SOURCE_DIR "/scripts/tovanel-cli.bash") + "; printf '%s\\n' RE''ADY\n");
    ReadUntilPrompt("READY\r\n");
  }
  ~InteractiveBash() {
    Type(
        "\x15"
        "exit\n");
    close(terminal_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // The list bash shows for a double Tab after the text typed (between the first Tab's bell and
  // the prompt drawn again); the line is then cleared.
  std::string ShowCandidates(const std::string& typed) {
    Type(typed + "\t\t");
    Type(
        "\x15"
        "printf '%s\\n' DO''NE\n");
    const std::string shown = ReadUntilPrompt("DONE\r\n");
    const auto bell = shown.find('\a');
    if (bell == std::string::npos) return {};
    return shown.substr(bell + 1, shown.find("\n$ ", bell) - bell);
  }

 private:
  void Type(const std::string& keys) {
    if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "cannot type into the terminal";
    }
  }
  // Everything the terminal shows until marker and the prompt after it (or until bash is gone):
  // keys typed before the prompt would meet the terminal's own line editing, not bash's.
  std::string ReadUntilPrompt(const std::string& marker) {
    std::string text;
    std::array<char, 4096> buffer;
    for (;;) {
      const auto at = text.find(marker);
      if (at != std::string::npos && text.find("$ ", at) != std::string::npos) break;
      const ssize_t got = read(terminal_, buffer.data(), buffer.size());
      if (got <= 0) break;
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
};

// The words of text that are among words, in the order shown.
std::vector<std::string> WordsShown(const std::string& text,
                                    const std::vector<std::string>& words) {
  std::vector<std::string> shown;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) {
    if (std::find(words.begin(), words.end(), word) != words.end()) shown.push_back(word);
  }
  return shown;
}

// Bash sorts candidates unless the completion asks it not to.
TEST(Completion, ATerminalShowsThePrefecturesInListOrder) {
  InteractiveBash bash;
  const std::vector<std::string> words = PrefectureWords();
  const std::string all = bash.ShowCandidates("tovanel-cli --prefecture ");
  EXPECT_EQ(WordsShown(all, words), words) << all;
  const std::string fromOne = bash.ShowCandidates("tovanel-cli --prefecture 1");
  const std::vector<std::string> codesFrom1 = {"1",  "10", "11", "12", "13", "14",
                                               "15", "16", "17", "18", "19"};
  EXPECT_EQ(WordsShown(fromOne, words), codesFrom1) << fromOne;
}

// The manual page as `man ./docs/tovanel-cli.1` shows it, and what groff warns about it.
TEST(ManualPage, FormatsCleanlyAndListsEveryOptionAndExitCode) {
  const std::string page = Quoted(TOVANEL_SOURCE_DIR "/docs/tovanel-cli.1");
  EXPECT_EQ(Output("preconv " + page + " | groff -man -Tutf8 -ww -z 2>&1"), "");
  const std::string shown = Output("MANWIDTH=100 MANPAGER=cat man -l " + page + " 2>&1");
  ASSERT_NE(shown.find("SYNOPSIS"), std::string::npos) << shown;
  for (const char* section : {"NAME", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"})
    EXPECT_NE(shown.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  const auto lines = Lines(shown);
  auto hasLineStarting = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      const auto text = line.find_first_not_of(' ');
      return text != std::string::npos && line.compare(text, start.size(), start) == 0;
    });
  };
  for (const std::string& option : testing::kLongOptions) {
    EXPECT_TRUE(hasLineStarting(option) ||
                hasLineStarting("-" + option.substr(2, 1) + ", " + option))
        << option;
  }
  for (const ExitCodeEntry& entry : ExitCodeTable())
    EXPECT_TRUE(hasLineStarting(std::to_string(entry.code) + "  ")) << entry.code;
  for (const char* key : {"[Sites]", "[Download] TimeoutSeconds", "[Download] MaxMegabytes"})
    EXPECT_NE(shown.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace tovanel
