// The window's side of a fetch, driven with scripted answers against the real worker and the
// local test server.
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <thread>

#include "app/save_dialog.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "fetch/run_journal.h"
#include "tests/app/window_fixture.h"
#include "tests/mos/mos_expected.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

// One expected message box. The defaults are an OK box with Yes as the default, kept on top and
// with the information icon, so most entries name only a title and a text.
struct Box {
  const char* title;
  std::string text;
  MessageBoxContent::Buttons buttons = MessageBoxContent::Buttons::Ok;
  bool yesIsDefault = true;
  bool topmost = true;
  MessageBoxContent::Icon icon = MessageBoxContent::Icon::Information;
};

constexpr auto Ok = MessageBoxContent::Buttons::Ok;
constexpr auto YesNo = MessageBoxContent::Buttons::YesNo;
constexpr auto Critical = MessageBoxContent::Icon::Critical;
constexpr auto Question = MessageBoxContent::Icon::Question;

const Box kNoTick{"Error", "都道府県は１つ以上を選択してください。", Ok, true, true, Critical};
// The program folder stands as "{dir}" in texts that name a path.
const Box kFolderAsOutput{
    "Error", "「{dir}/busy.csv」はフォルダーです。\n別のファイル名を指定してください。",
    Ok,      true,
    true,    Critical};
// Unlike the other boxes, the cancel question is not kept on top.
const Box kAskCancel{"中断確認", "取得処理を中断します。\nよろしいですか？", YesNo, true, false,
                     Question};
const Box kAskClose{"終了確認", "取得処理の実行中ですが終了しますか？", YesNo, true, true,
                    Question};
const Box kNoStores{"検索終了", "該当する店舗情報は見つかりませんでした。"};
// This is the question after a run that wrote four stores to out.csv.
const Box kAskOpen{"処理確認",
                   "4件を書き込みました。（out.csv）\n店舗情報の取得が完了しました。\n"
                   "保存したファイルを開きますか？",
                   YesNo,
                   true,
                   true,
                   Question};
const Box kFileGone{"Error", "該当するファイルが見つかりませんでした。", Ok, true, true, Critical};
// {dir} stands for the program folder, which Describe puts in place of the real path when it is
// given one.
const Box kWriteFailed{
    "Error",
    "Shift_JISのCSVのファイルに書き込めませんでした。\n出力ファイルを作成できません: "
    "{dir}/missing/"
    "out.csv（フォルダーがありません）\n前回のファイルがあれば、そのまま残っています。",
    Ok,
    true,
    true,
    Critical};
// The "(…)" stands for the library's own words for the failure, which Describe reduces to the same
// mark.
const Box kUnreachable{"Error",
                       "サイトへのアクセスができませんでした。\nサイト: http://127.0.0.1:1\n"
                       "原因: 接続が拒否されました (…)\n"
                       "しばらく時間を置いてから再度実行してください。",
                       Ok,
                       true,
                       true,
                       Critical};
// This box is asked before an existing file is replaced, and No is its default answer.
Box AskOverwrite(const std::string& name) {
  return {"上書き確認", "「" + name + "」は既に存在します。\n上書きしますか？", YesNo, false, true,
          Question};
}

// Information, and any value not listed, gives "information".
const char* IconName(MessageBoxContent::Icon icon) {
  switch (icon) {
    case MessageBoxContent::Icon::Critical:
      return "critical";
    case MessageBoxContent::Icon::Question:
      return "question";
    case MessageBoxContent::Icon::Information:
      break;
  }
  return "information";
}

// Each box becomes one line with its fields joined by " | ". kNoStores, for example, ends in " |
// OK | topmost | information", and a box that is not kept on top simply lacks "topmost".
std::string Describe(const Box& box) {
  return std::string(box.title) + " | " + box.text +
         (box.buttons == YesNo ? (box.yesIsDefault ? " | Yes/No, Yes" : " | Yes/No, No")
                               : " | OK") +
         (box.topmost ? " | topmost" : "") + " | " + IconName(box.icon);
}
std::vector<std::string> Describe(const std::vector<Box>& boxes) {
  std::vector<std::string> lines;
  for (const Box& box : boxes) lines.push_back(Describe(box));
  return lines;
}
// The shown boxes are put in the same form, so a failed comparison prints both sides line by line.
std::vector<std::string> Describe(const std::vector<MessageBoxContent>& shown,
                                  const std::filesystem::path& folder = {}) {
  std::vector<std::string> lines;
  for (const MessageBoxContent& box : shown) {
    const std::string title = box.title.toStdString();
    std::string text = box.text.toStdString();
    // Only the first occurrence of the folder becomes {dir}. With no folder given nothing is
    // replaced, since an empty path would be found at position 0.
    if (const auto at = text.find(folder.string()); !folder.empty() && at != std::string::npos) {
      text.replace(at, folder.string().size(), "{dir}");
    }
    // The library's own words for a failure vary with its version: only their place is checked.
    text = std::regex_replace(text, std::regex(" \\([^)\n]*\\)\n"), " (…)\n");
    lines.push_back(
        Describe(Box{title.c_str(), text, box.buttons, box.yesIsDefault, box.topmost, box.icon}));
  }
  return lines;
}

// These are the states the window's controls can show; Other is any mix that none of the four
// explains.
enum class Controls { Ready, Locked, Released, Ended, Other };

std::ostream& operator<<(std::ostream& out, Controls controls) {
  // The array is indexed by the enum's value, so the names must keep the enum's order.
  const char* names[] = {"Ready", "Locked", "Released", "Ended", "Other"};
  return out << names[static_cast<int>(controls)];
}

// Ready: choices and Start on. Locked: a fetch runs. Released: the window no longer waits but
// the worker has not ended yet. Ended: the program was told to end.
Controls Observe(const TFrmMain& window) {
  const QWidget* choices[] = {window.chkArea, window.lstArea, window.rdShop1, window.rdShop2,
                              window.rdShop3};
  // allOn and allOff are both false when the choices are mixed, and a mix always gives Other.
  const bool allOn = std::all_of(std::begin(choices), std::end(choices),
                                 [](const QWidget* w) { return w->isEnabled(); });
  const bool allOff = std::none_of(std::begin(choices), std::end(choices),
                                   [](const QWidget* w) { return w->isEnabled(); });
  const bool action = window.btnAction->isEnabled();
  const bool cancel = window.btnCancel->isEnabled();
  // Start and Cancel are never both on in a known state. Released and Ended differ only in whether
  // the choices came back on.
  if (allOn && action && !cancel) return Controls::Ready;
  if (allOff && !action && cancel) return Controls::Locked;
  if (allOn && !action && !cancel) return Controls::Released;
  if (allOff && !action && !cancel) return Controls::Ended;
  return Controls::Other;
}

class FetchControlTest : public WindowTest {
 protected:
  void SetUp() override {
    CreateDatabase();
    // Every site setting names the local server, so no request leaves the machine.
    UseSites(server_.BaseUrl());
    // Every chain's list answers, and lists no store.
    server_.Serve("/list", "");
    server_.Serve("/kfclist.txt", "");
    server_.Serve(kMosDataPath, "[]\n");
  }

  // All four site keys are written, so a test can point every chain at a closed address at once.
  void UseSites(const std::string& base) {
    WriteSettings("[Sites]\r\nMcDonalds=" + base + "\r\nMosBurger=" + base +
                  "\r\nKfcSearch=" + base + "\r\nKfcList=" + base + "\r\n");
  }

  // Starts a fetch of the ticked rows into the chosen file (a name inside the program folder).
  void Start(StoreChain chain, std::initializer_list<int> rows, const std::string& chosen) {
    // The chain is picked by its radio button, and rdShop1 stands for every chain but scMosBurger
    // and scKfc.
    TFrmMain& window = OpenWindow();
    (chain == scMosBurger ? window.rdShop2
     : chain == scKfc     ? window.rdShop3
                          : window.rdShop1)
        ->setChecked(true);
    Tick(rows);
    // The next save dialog will return this path, as if the user had typed it.
    dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / chosen).string()));
    window.btnActionClick();
  }

  // The worker stands at its first call to the window until the loop runs again.
  void WaitUntilRunning() {
    // FetchRunning is polled every millisecond for up to 60 seconds before the test gives up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!window_->FetchRunning() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(window_->FetchRunning());
  }

  // Runs the loop until the worker has been released, or the program was ended (0).
  int RunToEnd() {
    // The loop runs until the worker is no longer alive. A result of 0 means the program was told
    // to end, and kLoopTimedOut means the worker never ended.
    const int result = RunEventLoop([this] { return !window_->WorkerAlive(); });
    EXPECT_NE(result, kLoopTimedOut);
    return result;
  }

  // Both of the worker's temporary files must be gone, whichever way the run ended.
  void ExpectWorkerFilesGone() {
    EXPECT_FALSE(std::filesystem::exists(Data().TempFile()));
    EXPECT_FALSE(std::filesystem::exists(Data().SecondTempFile()));
  }

  TestServer server_;
};

// These are the actions a test takes while the worker runs. CancelAgain clicks Cancel with no
// answer queued, for a second click that must ask nothing.
enum class Event { CancelYes, CancelNo, CancelAgain, CloseYes, CloseNo, EscapeYes, EscapeNo };

struct StateCase {
  const char* name;
  std::vector<Event> events;  // while the worker runs
  // Right after the events.
  std::vector<Box> messages;
  // The state, controls and stop request are read inside the same posted call as the events.
  RunState state;
  Controls controls;
  bool stopRequested;
  // Once the worker has ended.
  std::vector<Box> messagesAtEnd;
  RunState stateAtEnd;
  bool programEnded;
  // What the status line says of the file; the run lists no store.
  const char* statusLineAtEnd;
};
// The test output names the case rather than printing its bytes.
void PrintTo(const StateCase& c, std::ostream* out) {
  *out << c.name;
}

// A Yes to Cancel ends the run early with what was saved, and a No lets it finish with no stores.
// A Yes to Close keeps the state at Closing and ends the program once the worker stops. A second
// Cancel asks nothing: after a Cancel it frees the choices (Released), and after a Close it leaves
// every control off (Ended).
const StateCase kStateCases[] = {
    {"cancel_answered_no",
     {Event::CancelNo},
     {kAskCancel},
     RunState::Running,
     Controls::Locked,
     false,
     {kAskCancel, kNoStores},
     RunState::Idle,
     false,
     "完了: 0件"},
    {"cancel_answered_yes",
     {Event::CancelYes},
     {kAskCancel},
     RunState::Cancelling,
     Controls::Locked,
     true,
     {kAskCancel},
     RunState::Idle,
     false,
     "中断: 0件を保存しました"},
    {"escape_answered_no",
     {Event::EscapeNo},
     {kAskCancel},
     RunState::Running,
     Controls::Locked,
     false,
     {kAskCancel, kNoStores},
     RunState::Idle,
     false,
     "完了: 0件"},
    {"escape_answered_yes",
     {Event::EscapeYes},
     {kAskCancel},
     RunState::Cancelling,
     Controls::Locked,
     true,
     {kAskCancel},
     RunState::Idle,
     false,
     "中断: 0件を保存しました"},
    {"close_answered_no",
     {Event::CloseNo},
     {kAskClose},
     RunState::Running,
     Controls::Locked,
     false,
     {kAskClose, kNoStores},
     RunState::Idle,
     false,
     "完了: 0件"},
    {"close_answered_yes",
     {Event::CloseYes},
     {kAskClose},
     RunState::Closing,
     Controls::Locked,
     true,
     {kAskClose},
     RunState::Closing,
     true,
     "中断: 0件を保存しました"},
    {"close_twice",
     {Event::CloseYes, Event::CloseYes},
     {kAskClose, kAskClose},
     RunState::Closing,
     Controls::Locked,
     true,
     {kAskClose, kAskClose},
     RunState::Closing,
     true,
     "中断: 0件を保存しました"},
    {"close_after_cancel",
     {Event::CancelYes, Event::CloseYes},
     {kAskCancel, kAskClose},
     RunState::Closing,
     Controls::Locked,
     true,
     {kAskCancel, kAskClose},
     RunState::Closing,
     true,
     "中断: 0件を保存しました"},
    {"second_cancel_while_cancel_pending",
     {Event::CancelYes, Event::CancelAgain},
     {kAskCancel},
     RunState::Cancelling,
     Controls::Released,
     true,
     {kAskCancel},
     RunState::Idle,
     false,
     "中断: 0件を保存しました"},
    {"cancel_while_close_pending",
     {Event::CloseYes, Event::CancelAgain},
     {kAskClose},
     RunState::Closing,
     Controls::Ended,
     true,
     {kAskClose},
     RunState::Closing,
     true,
     "中断しました"},
};

class FetchStateTest : public FetchControlTest, public ::testing::WithParamInterface<StateCase> {
 protected:
  // Each event goes through the window's own controls, with the answer to its question queued
  // first.
  void Perform(Event event) {
    TFrmMain& window = *window_;
    switch (event) {
      // Yes is queued, and then this case falls through to the same click that CancelAgain makes
      // without an answer.
      case Event::CancelYes:
        dialogs_.setNextAnswer(DialogAnswer::Yes);
        [[fallthrough]];
      case Event::CancelAgain:
        window.btnCancel->click();
        break;
      case Event::CancelNo:
        dialogs_.setNextAnswer(DialogAnswer::No);
        window.btnCancel->click();
        break;
      case Event::CloseYes:
      case Event::CloseNo:
        dialogs_.setNextAnswer(event == Event::CloseYes ? DialogAnswer::Yes : DialogAnswer::No);
        // close() returns false because the close is refused. A Yes instead marks the run as
        // Closing, and the program ends after the worker.
        EXPECT_FALSE(window.close()) << "the window never closes while a fetch runs";
        break;
      case Event::EscapeYes:
      case Event::EscapeNo:
        dialogs_.setNextAnswer(event == Event::EscapeYes ? DialogAnswer::Yes : DialogAnswer::No);
        // Typed where the focus is: the button passes the key on to the window.
        QTest::keyClick(window.btnCancel, Qt::Key_Escape);
        break;
    }
  }
};

TEST_P(FetchStateTest, EventsWhileFetching) {
  const StateCase& c = GetParam();
  // One prefecture, row 12, is fetched for scMosBurger into out.csv.
  Start(scMosBurger, {12}, "out.csv");
  ASSERT_TRUE(window_->WorkerAlive());
  WaitUntilRunning();
  TFrmMain& window = *window_;
  // The worker pointer is taken before the events, since Terminated is read on it inside the
  // posted call.
  const TMyThread* worker = window.Worker();

  // The events run before the worker's first call is served, so it is still running.
  FirstInQueue first;
  std::vector<MessageBoxContent> messages;
  std::optional<RunState> state;
  Controls controls = Controls::Other;
  bool stopRequested = false;
  // The events and the snapshot of boxes, state, controls and stop request all happen in one
  // posted call, before the loop serves the worker.
  first.Post([&] {
    for (Event event : c.events) Perform(event);
    messages = dialogs_.shown;
    state = window.FetchStatus();
    controls = Observe(window);
    stopRequested = worker->Terminated();
  });
  const int loop = RunToEnd();

  // The snapshot holds only the boxes raised by the events themselves.
  EXPECT_EQ(Describe(messages), Describe(c.messages));
  EXPECT_EQ(state, c.state);
  EXPECT_EQ(controls, c.controls);
  EXPECT_EQ(stopRequested, c.stopRequested);
  // No event closes the window, not even a Yes to Close.
  EXPECT_TRUE(window.isVisible());

  // Once the worker has ended, the boxes it added, such as the no-store message, are compared as
  // well.
  EXPECT_EQ(Describe(dialogs_.shown), Describe(c.messagesAtEnd));
  EXPECT_EQ(window.FetchStatus(), c.stateAtEnd);
  // A program that was told to end shows as a loop result of 0.
  EXPECT_EQ(loop == 0, c.programEnded);
  EXPECT_EQ(Observe(window), c.programEnded ? Controls::Ended : Controls::Ready);
  // The busy cursor is removed whichever way the run ends.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window.lblStatus->text().toStdString(), c.statusLineAtEnd);
  // The choices reach the settings file only when the program ends.
  if (c.programEnded) {
    EXPECT_EQ(IniFile::Load(SettingsFile()).Read("Config", "SelShop"), "1")
        << "saved on the way out";
  }

  // Ending the program waits for a worker that still runs.
  CloseWindow();
  ExpectWorkerFilesGone();
  // Even a run cancelled at once has written the header row, which starts with a quote.
  EXPECT_EQ(ReadFileBytes(ProgramFolder() / "out.csv").substr(0, 1), "\"") << "the header row";
}

INSTANTIATE_TEST_SUITE_P(Table, FetchStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// NotFound keeps the empty list, MosStores serves the fixture with its four stores, and Closed
// points every site at port 1, where nothing answers.
enum class Site { NotFound, MosStores, Closed };

struct OutcomeCase {
  const char* name;
  Site site;
  bool outputInMissingFolder;
  // This is the answer to the question of opening the file, or none when no question is expected.
  std::optional<DialogAnswer> openAnswer;
  bool fileGoneBeforeAnswer;
  std::vector<Box> messages;
  FetchOutcome outcome;
  bool opened;
  const char* statusLine;  // once the window is ready again
};
void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

// A run with rows asks to open the file and ends at "完了: 4件". A file removed before the Yes adds
// the file-missing box. An unreachable site and a missing output folder each end with one error
// box and an empty status line.
const OutcomeCase kOutcomeCases[] = {
    {"without_rows",
     Site::NotFound,
     false,
     {},
     false,
     {kNoStores},
     FetchOutcome::NoStores,
     false,
     "完了: 0件"},
    {"rows_open_declined",
     Site::MosStores,
     false,
     DialogAnswer::No,
     false,
     {kAskOpen},
     FetchOutcome::Complete,
     false,
     "完了: 4件"},
    {"rows_open_accepted",
     Site::MosStores,
     false,
     DialogAnswer::Yes,
     false,
     {kAskOpen},
     FetchOutcome::Complete,
     true,
     "完了: 4件"},
    {"rows_file_gone_before_open",
     Site::MosStores,
     false,
     DialogAnswer::Yes,
     true,
     {kAskOpen, kFileGone},
     FetchOutcome::Complete,
     false,
     "完了: 4件"},
    {"site_unreachable",
     Site::Closed,
     false,
     {},
     false,
     {kUnreachable},
     FetchOutcome::SiteUnreachable,
     false,
     ""},
    {"write_failure",
     Site::MosStores,
     true,
     {},
     false,
     {kWriteFailed},
     FetchOutcome::OutputFailed,
     false,
     ""},
};

class FetchOutcomeTest : public FetchControlTest,
                         public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(FetchOutcomeTest, OutcomeOfTheRun) {
  const OutcomeCase& c = GetParam();
  // The fixture replaces the empty answer that SetUp served for this chain.
  if (c.site == Site::MosStores) server_.ServeFixture(kMosDataPath, "mos/shop.json");
  if (c.site == Site::Closed) UseSites("http://127.0.0.1:1");
  if (c.openAnswer) dialogs_.setNextAnswer(*c.openAnswer);
  // The run's report lasts as long as its worker: the outcome is read while the first box is up.
  std::optional<FetchOutcome> outcome;
  // This is called as each box is shown, while the worker still lives. The outcome is read at the
  // first box, and the output is removed before the answer when the case asks for it.
  dialogs_.onMessage = [this, &c, &outcome](const MessageBoxContent&) {
    if (!outcome) outcome = window_->Outcome();
    if (c.fileGoneBeforeAnswer) std::filesystem::remove(window_->OutputPath());
  };
  // "missing/out.csv" names a folder that does not exist, so the write fails.
  Start(scMosBurger, {12}, c.outputInMissingFolder ? "missing/out.csv" : "out.csv");
  ASSERT_TRUE(window_->WorkerAlive());
  // kLoopSettled means the worker ended without the program ending.
  EXPECT_EQ(RunToEnd(), kLoopSettled);

  // Paths in the boxes are compared with the program folder shown as {dir}.
  EXPECT_EQ(Describe(dialogs_.shown, ProgramFolder()), Describe(c.messages));
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(window_->FetchStatus(), RunState::Idle);
  EXPECT_EQ(Observe(*window_), Controls::Ready);
  EXPECT_EQ(window_->Worker(), nullptr);
  EXPECT_EQ(window_->lblStatus->text().toStdString(), c.statusLine);
  // The status line's right edge stays at 306 whatever its text.
  EXPECT_EQ(window_->lblStatus->x() + window_->lblStatus->width(), 306);
  // The bar goes back to 0 once the run is over.
  EXPECT_EQ(window_->prgBar->value(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Only an accepted question opens out.csv, and then exactly once.
  const std::vector<QString> opened =
      c.opened
          ? std::vector<QString>{QString::fromStdString((ProgramFolder() / "out.csv").string())}
          : std::vector<QString>{};
  EXPECT_EQ(dialogs_.opened, opened);
  CloseWindow();
  ExpectWorkerFilesGone();
}

INSTANTIATE_TEST_SUITE_P(Table, FetchOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(FetchControlTest, ProgressOnTheBarAndTheStatusLine) {
  server_.ServeFixture(kMosDataPath, "mos/shop.json");
  struct Seen {
    int maximum, value;
    QString status;
    int statusRight;
  };
  std::optional<Seen> atEnd;
  // The window is recorded as it stands when the open question comes up, which is after the last
  // progress call.
  dialogs_.onMessage = [this, &atEnd](const MessageBoxContent&) {
    const QLabel* status = window_->lblStatus;
    atEnd = Seen{window_->prgBar->maximum(), window_->prgBar->value(), status->text(),
                 status->x() + status->width()};
  };
  // "stores" has no extension, so the file written is stores.csv.
  Start(scMosBurger, {25, 12}, "stores");

  // Locked and on screen before the worker starts.
  TFrmMain& window = *window_;
  // These checks come right after the click, before the event loop has run once.
  EXPECT_EQ(Observe(window), Controls::Locked);
  EXPECT_EQ(window.lblStatus->text(),
            QStringLiteral("ページ情報を取得中です。しばらくお待ちください。"));
  EXPECT_EQ(window.lblStatus->x() + window.lblStatus->width(), 306);
  // The label must be wider than 16 pixels, so its text is not squeezed away.
  EXPECT_GT(window.lblStatus->width(), 16);
  EXPECT_EQ(window.prgBar->value(), 0);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_EQ(window.FetchStatus(), RunState::Running);

  // No answers the open question, so nothing is opened.
  dialogs_.setNextAnswer(DialogAnswer::No);
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  ASSERT_TRUE(atEnd);
  // The whole run in thousandths.
  EXPECT_EQ(atEnd->maximum, 1000);
  EXPECT_EQ(atEnd->value, 1000);
  EXPECT_EQ(atEnd->status, QStringLiteral("モスバーガー店舗 - 京都府 : 2/2件 取得中"));
  EXPECT_EQ(atEnd->statusRight, 306);
  EXPECT_EQ(window.OutputPath(), ProgramFolder() / "stores.csv");
  // The bytes must match the expected CSV for both prefectures, which is built with the server's
  // address.
  EXPECT_EQ(ReadFileBytes(window.OutputPath()), ExpectedTokyoKyotoCsv(server_.BaseUrl()));
  EXPECT_EQ(window.lblStatus->x() + window.lblStatus->width(), 306);
}

struct RefusedCase {
  const char* name;
  std::vector<int> ticked;
  std::optional<std::string> chosen;  // none: the dialog is cancelled
  // These are made before the window opens: a folder that collides with the chosen name, or a file
  // the user is asked about.
  std::optional<std::string> existingFolder, existingFile;
  bool dialogShown;
  std::vector<Box> messages;
};
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

// With nothing ticked the run stops before the dialog, and a cancelled dialog shows no box. A
// chosen name that is a folder is refused. "a.txt" becomes "a.txt.csv", which exists, and the No
// answer leaves that file alone.
const RefusedCase kRefusedCases[] = {
    {"nothing_ticked", {}, "out.csv", {}, {}, false, {kNoTick}},
    {"dialog_cancelled", {0}, {}, {}, {}, true, {}},
    {"folder_as_output", {0}, "busy.csv", "busy.csv/inside", {}, true, {kFolderAsOutput}},
    {"appended_name_exists_answer_no",
     {0},
     "a.txt",
     {},
     "a.txt.csv",
     true,
     {AskOverwrite("a.txt.csv")}},
};

class RefusedStartTest : public FetchControlTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedStartTest, NothingStarts) {
  const RefusedCase& c = GetParam();
  // Creating "busy.csv/inside" makes busy.csv a folder.
  if (c.existingFolder) std::filesystem::create_directories(ProgramFolder() / *c.existingFolder);
  if (c.existingFile) WriteBytes(ProgramFolder() / *c.existingFile, "old");
  TFrmMain& window = OpenWindow();
  for (int row : c.ticked) window.lstArea->item(row)->setCheckState(Qt::Checked);
  dialogs_.setNextFileName(c.chosen ? QString::fromStdString((ProgramFolder() / *c.chosen).string())
                                    : QString());
  // No answers an overwrite question, if one comes.
  dialogs_.setNextAnswer(DialogAnswer::No);
  window.btnActionClick();

  // The save dialog appears only once a row is ticked.
  EXPECT_EQ(dialogs_.saveRequests.size(), c.dialogShown ? 1u : 0u);
  EXPECT_EQ(Describe(dialogs_.shown, ProgramFolder()), Describe(c.messages));
  // In no case does a worker start.
  EXPECT_FALSE(window.WorkerAlive());
  EXPECT_EQ(Observe(window), Controls::Ready);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  if (c.existingFile) {
    // The old file keeps its bytes.
    EXPECT_EQ(ReadFileBytes(ProgramFolder() / *c.existingFile), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedStartTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Settings that cannot serve the chosen chain stop the start before the save dialog, with a
// message that names the file, the section and the key to fix.
TEST_F(FetchControlTest, SettingsThatCannotServeTheChainStartNothing) {
  struct Case {
    const char* name;
    std::string settings;  // empty: db/qrn.ini is a folder
    std::vector<std::string> named;
  };
  const std::vector<Case> cases = {
      {"kfc_list_missing",
       "[Sites]\r\nKfcSearch=" + server_.BaseUrl() + "\r\n",
       {"db/qrn.ini", "[Sites]", "KfcList"}},
      {"kfc_list_empty", "[Sites]\r\nKfcList=\r\n", {"db/qrn.ini", "[Sites]", "KfcList"}},
      {"not_a_web_address", "[Sites]\r\nKfcList=ftp://127.0.0.1\r\n", {"KfcList", "ftp://"}},
      {"settings_file_is_a_folder", "", {"qrn.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings file is removed with remove_all, since the previous case may have left it as a
    // folder.
    std::filesystem::remove_all(SettingsFile());
    if (c.settings.empty()) {
      std::filesystem::create_directory(SettingsFile());
    } else {
      WriteSettings(c.settings);
    }
    dialogs_.shown.clear();
    dialogs_.saveRequests.clear();
    TFrmMain& window = OpenWindow();
    // rdShop3 picks scKfc, whose list site is the setting these cases break.
    window.rdShop3->setChecked(true);
    window.lstArea->item(12)->setCheckState(Qt::Checked);
    window.btnActionClick();

    // The settings are checked before the save dialog would open.
    EXPECT_TRUE(dialogs_.saveRequests.empty());
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].title.toStdString(), "設定エラー");
    EXPECT_EQ(dialogs_.shown[0].icon, Critical);
    for (const std::string& part : c.named) {
      EXPECT_NE(dialogs_.shown[0].text.toStdString().find(part), std::string::npos)
          << dialogs_.shown[0].text.toStdString();
    }
    EXPECT_FALSE(window.WorkerAlive());
    EXPECT_EQ(Observe(window), Controls::Ready);
    // No request reaches the server.
    EXPECT_TRUE(server_.Requests().empty());
  }
}

// The save dialog's file types, in their order, the default first.
constexpr const char* kShiftJisType = "CSVファイル Shift_JIS (*.csv)";
constexpr const char* kUtf8Type = "CSVファイル UTF-8 (*.csv)";
constexpr const char* kXlsxType = "Excelブック (*.xlsx)";
constexpr const char* kGeoJsonType = "GeoJSON (*.geojson)";
// Qt separates file-type filters with ";;", and they appear in the dialog in this order.
const std::string kFileTypes =
    std::string(kShiftJisType) + ";;" + kUtf8Type + ";;" + kXlsxType + ";;" + kGeoJsonType;

struct NameCase {
  const char* name;
  StoreChain chain;
  std::vector<int> ticked;
  std::string chosen;
  std::optional<std::string> existing;
  // This is the name the dialog proposes for the chosen chain.
  std::string proposed;
  std::string output;
  std::vector<Box> messages;
};
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

// Rows 0 through 46, one for every prefecture in the list.
std::vector<int> All47() {
  std::vector<int> rows;
  for (int row = 0; row < 47; ++row) rows.push_back(row);
  return rows;
}

// A missing or other extension gets ".csv" added, and ".CSV" is kept. A dot in a folder's name
// does not count. A chosen existing .csv is replaced without a question, while an added extension
// that hits an existing file asks first.
const NameCase kNameCases[] = {
    {"no_extension", scMcDonalds, {0}, "a", {}, "マクドナルド店舗一覧.csv", "a.csv", {kNoStores}},
    {"upper_case_csv",
     scMosBurger,
     {0},
     "a.CSV",
     {},
     "モスバーガー店舗一覧.csv",
     "a.CSV",
     {kNoStores}},
    {"other_extension",
     scKfc,
     {0},
     "a.txt",
     {},
     "ケンタッキー店舗一覧.csv",
     "a.txt.csv",
     {kNoStores}},
    {"dot_in_folder_name",
     scMcDonalds,
     {0},
     "x.y/b",
     {},
     "マクドナルド店舗一覧.csv",
     "x.y/b.csv",
     {kNoStores}},
    {"existing_file_replaced_without_question",
     scMcDonalds,
     {0},
     "a.csv",
     "a.csv",
     "マクドナルド店舗一覧.csv",
     "a.csv",
     {kNoStores}},
    {"appended_name_exists_answer_yes",
     scMcDonalds,
     {0},
     "a.txt",
     "a.txt.csv",
     "マクドナルド店舗一覧.csv",
     "a.txt.csv",
     {AskOverwrite("a.txt.csv"), kNoStores}},
    {"all_47_ticked",
     scMosBurger,
     All47(),
     "all.csv",
     {},
     "モスバーガー店舗一覧.csv",
     "all.csv",
     {kNoStores}},
};

class OutputNameTest : public FetchControlTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OutputNameTest, ChosenNameAndDefaultName) {
  const NameCase& c = GetParam();
  // This folder is for dot_in_folder_name; no other case uses it.
  std::filesystem::create_directories(ProgramFolder() / "x.y");
  if (c.existing) WriteBytes(ProgramFolder() / *c.existing, "old");
  TFrmMain& window = OpenWindow();
  (c.chain == scMosBurger ? window.rdShop2
   : c.chain == scKfc     ? window.rdShop3
                          : window.rdShop1)
      ->setChecked(true);
  for (int row : c.ticked) window.lstArea->item(row)->setCheckState(Qt::Checked);
  dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / c.chosen).string()));
  // Yes answers the overwrite question wherever one is asked.
  dialogs_.setNextAnswer(DialogAnswer::Yes);
  window.btnActionClick();

  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs_.saveRequests[0].title, QStringLiteral("取得情報の保存先を指定してください"));
  // Every request offers all four types, with Shift_JIS first and selected.
  EXPECT_EQ(dialogs_.saveRequests[0].filter.toStdString(), kFileTypes);
  EXPECT_EQ(dialogs_.saveRequests[0].selectedType.toStdString(), kShiftJisType);
  EXPECT_EQ(dialogs_.saveRequests[0].proposedName.toStdString(), c.proposed);
  // The output path is set as soon as the click is handled, before the worker runs.
  EXPECT_EQ(window.OutputPath(), ProgramFolder() / c.output);
  ASSERT_TRUE(window.WorkerAlive());
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  EXPECT_EQ(Describe(dialogs_.shown), Describe(c.messages));
  // A run without a store row leaves a file that was there as it was.
  EXPECT_EQ(ReadFileBytes(ProgramFolder() / c.output).substr(0, 1), c.existing ? "o" : "\"")
      << "the worker's file, or the earlier one";
  EXPECT_EQ(Observe(window), Controls::Ready);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ".csv" in any case is kept and anything else gets ".csv" added, so "a." becomes "a..csv". A name
// that is only ".csv" is kept, and a folder called d.csv does not count.
TEST(OutputName, CsvExtensionRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"/d/stores.csv", "/d/stores.csv"},
      {"/d/stores.Csv", "/d/stores.Csv"},
      {"/d/stores", "/d/stores.csv"},
      {"/d/stores.txt", "/d/stores.txt.csv"},
      {"/d.csv/stores", "/d.csv/stores.csv"},
      {"/d/.csv", "/d/.csv"},
      {"/d/a.", "/d/a..csv"},
  };
  for (const auto& [chosen, written] : cases) {
    EXPECT_EQ(WithExtension(chosen, OutputFormat::ShiftJisCsv), std::filesystem::path(written))
        << chosen;
  }
}

struct FormatCase {
  const char* name;
  const char* fileType;  // chosen in the dialog
  std::string chosen;
  std::optional<std::string> existing;
  std::string output;
  std::string formatName;  // remembered in [Config] OutputFormat
  std::string fileStart;   // the first bytes of the file written
  std::string nextProposed;
  std::vector<Box> messages;
};
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

// The chosen type adds its extension, but a typed extension that names a type overrides it.
// ".json" names no type, so ".geojson" is added. A UTF-8 CSV starts with the byte order mark, a
// workbook with "PK" and GeoJSON with "{".
const FormatCase kFormatCases[] = {
    {"shift_jis_csv",
     kShiftJisType,
     "a",
     {},
     "a.csv",
     "sjis-csv",
     "\"",
     "マクドナルド店舗一覧.csv",
     {kNoStores}},
    {"utf8_csv",
     kUtf8Type,
     "a",
     {},
     "a.csv",
     "utf8-csv",
     "\xEF\xBB\xBF\"",
     "マクドナルド店舗一覧.csv",
     {kNoStores}},
    {"xlsx", kXlsxType, "a", {}, "a.xlsx", "xlsx", "PK", "マクドナルド店舗一覧.xlsx", {kNoStores}},
    {"xlsx_upper_case_kept",
     kXlsxType,
     "a.XLSX",
     {},
     "a.XLSX",
     "xlsx",
     "PK",
     "マクドナルド店舗一覧.xlsx",
     {kNoStores}},
    // A typed extension that names a type picks it (.csv the chosen CSV type, else Shift_JIS).
    {"typed_csv_while_xlsx_chosen",
     kXlsxType,
     "a.csv",
     {},
     "a.csv",
     "sjis-csv",
     "\"",
     "マクドナルド店舗一覧.csv",
     {kNoStores}},
    {"typed_csv_keeps_the_utf8_type",
     kUtf8Type,
     "a.CSV",
     {},
     "a.CSV",
     "utf8-csv",
     "\xEF\xBB\xBF\"",
     "マクドナルド店舗一覧.csv",
     {kNoStores}},
    {"typed_xlsx_while_csv_chosen",
     kShiftJisType,
     "list.xlsx",
     {},
     "list.xlsx",
     "xlsx",
     "PK",
     "マクドナルド店舗一覧.xlsx",
     {kNoStores}},
    {"typed_geojson_while_xlsx_chosen",
     kXlsxType,
     "a.GeoJSON",
     {},
     "a.GeoJSON",
     "geojson",
     "{",
     "マクドナルド店舗一覧.geojson",
     {kNoStores}},
    {"typed_existing_xlsx_confirmed_by_the_dialog",
     kUtf8Type,
     "a.xlsx",
     "a.xlsx",
     "a.xlsx",
     "xlsx",
     "PK",
     "マクドナルド店舗一覧.xlsx",
     {kNoStores}},
    {"geojson_after_json_name",
     kGeoJsonType,
     "a.json",
     {},
     "a.json.geojson",
     "geojson",
     "{",
     "マクドナルド店舗一覧.geojson",
     {kNoStores}},
    {"geojson_appended_name_exists",
     kGeoJsonType,
     "a",
     "a.geojson",
     "a.geojson",
     "geojson",
     "{",
     "マクドナルド店舗一覧.geojson",
     {AskOverwrite("a.geojson"), kNoStores}},
};

class OutputFormatTest : public FetchControlTest,
                         public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OutputFormatTest, TheFileTypeChosenDecidesFormatAndExtensionAndIsProposedNextTime) {
  const FormatCase& c = GetParam();
  if (c.existing) WriteBytes(ProgramFolder() / *c.existing, "old");
  TFrmMain& window = OpenWindow();
  // Only row 0 is ticked, with the default chain.
  Tick({0});
  // Both the path and the type the dialog returns are set.
  dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / c.chosen).string()),
                           QString::fromUtf8(c.fileType));
  dialogs_.setNextAnswer(DialogAnswer::Yes);
  window.btnActionClick();
  EXPECT_EQ(window.OutputPath(), ProgramFolder() / c.output);
  ASSERT_TRUE(window.WorkerAlive());
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  EXPECT_EQ(Describe(dialogs_.shown), Describe(c.messages));
  // A run without a store row leaves a file that was there as it was.
  const std::string start = c.existing ? std::string("old") : c.fileStart;
  // Only the first bytes are compared, as many as the expected start holds.
  EXPECT_EQ(ReadFileBytes(ProgramFolder() / c.output).substr(0, start.size()), start);

  const IniFile ini = IniFile::Load(SettingsFile());
  // The format remembered is the one actually used, not the type chosen, so a typed ".csv" under
  // the workbook type stores "sjis-csv".
  EXPECT_EQ(ini.Read("Config", "OutputFormat"), c.formatName);
  // LastFolder is the folder of the file written.
  EXPECT_EQ(ini.Read("Config", "LastFolder"), ProgramFolder().string());
  EXPECT_EQ(ini.Read("Sites", "MosBurger"), server_.BaseUrl()) << "other keys stay";
  EXPECT_EQ(ini.Read("Config", "SelShop"), std::nullopt) << "the choices wait for the close";

  window.btnActionClick();  // the dialog is cancelled this time
  ASSERT_EQ(dialogs_.saveRequests.size(), 2u);
  // This maps each remembered format name back to the type the dialog selects.
  const std::map<std::string, const char*> typeOfFormat = {{"sjis-csv", kShiftJisType},
                                                           {"utf8-csv", kUtf8Type},
                                                           {"xlsx", kXlsxType},
                                                           {"geojson", kGeoJsonType}};
  EXPECT_EQ(dialogs_.saveRequests[1].selectedType.toStdString(), typeOfFormat.at(c.formatName));
  // The next proposal carries the remembered type's extension.
  EXPECT_EQ(dialogs_.saveRequests[1].proposedName.toStdString(), c.nextProposed);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputFormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(FetchControlTest, AnUnknownRememberedFormatProposesTheShiftJisCsv) {
  WriteSettings("[Config]\r\nOutputFormat=pdf\r\n");
  TFrmMain& window = OpenWindow();
  Tick({0});
  // No file name is queued, so the dialog is cancelled once it has been checked.
  window.btnActionClick();
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs_.saveRequests[0].selectedType.toStdString(), kShiftJisType);
  EXPECT_EQ(dialogs_.saveRequests[0].proposedName.toStdString(), "マクドナルド店舗一覧.csv");
}

TEST_F(FetchControlTest, OpenTheFileOpensTheWorkbookThatWasWritten) {
  server_.ServeFixture(kMosDataPath, "mos/shop.json");
  dialogs_.setNextAnswer(DialogAnswer::Yes);
  TFrmMain& window = OpenWindow();
  window.rdShop2->setChecked(true);
  Tick({12});
  // "out" with the workbook type becomes out.xlsx, which the question names and the desktop is
  // asked to open.
  dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / "out").string()),
                           QString::fromUtf8(kXlsxType));
  window.btnActionClick();
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text.toStdString(),
            "4件を書き込みました。（out.xlsx）\n店舗情報の取得が完了しました。\n"
            "保存したファイルを開きますか？");
  EXPECT_EQ(dialogs_.opened,
            std::vector<QString>{QString::fromStdString((ProgramFolder() / "out.xlsx").string())});
  // A workbook is a zip archive, so it starts with "PK".
  EXPECT_EQ(ReadFileBytes(ProgramFolder() / "out.xlsx").substr(0, 2), "PK");
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("完了: 4件"));
}

// The choice of file and the run's file are kept in the settings as the run starts and ends; a
// save that fails is said each time and the run goes on.
TEST_F(FetchControlTest, SettingsThatCannotBeSavedAreSaidAndTheRunGoesOn) {
  server_.ServeFixture(kMosDataPath, "mos/shop.json");
  // A folder where the settings' temporary file would go makes every save fail.
  std::filesystem::create_directory(SettingsFile().string() + ".new");
  dialogs_.setNextAnswer(DialogAnswer::No);  // do not open the file
  Start(scMosBurger, {12}, "out.csv");
  ASSERT_TRUE(window_->WorkerAlive());
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  const Box notSaved{
      "Error",
      "設定を保存できませんでした。\n設定ファイルの一時ファイル {dir}/db/qrn.ini.new "
      "を作成できません（フォルダーです）。",
      Ok,
      true,
      true,
      Critical};
  // The failure box shows once at the start and once at the end, then the open question follows,
  // so the run itself was not stopped.
  EXPECT_EQ(Describe(dialogs_.shown, ProgramFolder()), Describe({notSaved, notSaved, kAskOpen}));
  // Nothing of the run reached the settings.
  EXPECT_EQ(IniFile::Load(SettingsFile()).Read("Config", "LastFile1"), std::nullopt);
  EXPECT_EQ(Observe(*window_), Controls::Ready);
}

TEST_F(FetchControlTest, AFileTheDesktopCannotOpenIsSaid) {
  server_.ServeFixture(kMosDataPath, "mos/shop.json");
  dialogs_.opening = Opening::Failed;  // the completion question gets its default, Yes
  Start(scMosBurger, {12}, "out.csv");
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  const Box failed{"Error",
                   "「out.csv」を開けませんでした。\n開くプログラムがないか、起動できません。"
                   "\n保存先: {dir}",
                   Ok,
                   true,
                   true,
                   Critical};
  // The failure box follows the accepted question and names the folder the file was saved in.
  EXPECT_EQ(Describe(dialogs_.shown, ProgramFolder()), Describe({kAskOpen, failed}));
  EXPECT_EQ(dialogs_.opened,
            std::vector<QString>{QString::fromStdString((ProgramFolder() / "out.csv").string())});
  EXPECT_EQ(Observe(*window_), Controls::Ready);
}

TEST_F(FetchControlTest, EscapeWithoutARunDoesNothing) {
  TFrmMain& window = OpenWindow();
  Tick({0});
  // Escape is sent both to the window and to the list.
  QTest::keyClick(&window, Qt::Key_Escape);
  QTest::keyClick(window.lstArea, Qt::Key_Escape);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(dialogs_.saveRequests.empty());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Observe(window), Controls::Ready);
}

// The desktop's documents folder, named in a user-dirs file of a configuration folder of the
// test's own, for as long as the object lives.
class DocumentsFolder {
 public:
  // root/config/user-dirs.dirs names root/Dokumente as the documents folder, and XDG_CONFIG_HOME
  // points at root/config.
  explicit DocumentsFolder(const std::filesystem::path& root)
      : documents_(root / "Dokumente"), saved_(qgetenv("XDG_CONFIG_HOME")) {
    std::filesystem::create_directories(documents_);
    std::filesystem::create_directories(root / "config");
    WriteBytes(root / "config" / "user-dirs.dirs",
               "XDG_DOCUMENTS_DIR=\"" + documents_.string() + "\"\n");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
  }
  ~DocumentsFolder() {
    // An earlier empty value is treated as none, so the variable is left unset.
    if (saved_.isEmpty()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", saved_);
    }
  }
  const std::filesystem::path& Path() const { return documents_; }

 private:
  std::filesystem::path documents_;
  QByteArray saved_;
};

TEST_F(FetchControlTest, SaveDialogOpensInTheDocumentsFolderThenWhereTheUserSavedLast) {
  TempDir home;
  const DocumentsFolder documents(home.Path());
  const std::filesystem::path chosenFolder = ProgramFolder() / "lists";
  std::filesystem::create_directories(chosenFolder);
  TFrmMain& window = OpenWindow();
  Tick({0});

  dialogs_.setNextFileName(QString::fromStdString((chosenFolder / "a").string()));
  // The first run saves into lists, and that folder is remembered.
  window.btnActionClick();
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  // The second and third clicks queue no file name, so their dialogs are cancelled. The third
  // comes after lists has been removed.
  window.btnActionClick();
  std::filesystem::remove_all(chosenFolder);
  window.btnActionClick();

  ASSERT_EQ(dialogs_.saveRequests.size(), 3u);
  EXPECT_EQ(dialogs_.saveRequests[0].folder.toStdString(), documents.Path().string())
      << "never the program folder";
  EXPECT_EQ(dialogs_.saveRequests[1].folder.toStdString(), chosenFolder.string());
  EXPECT_EQ(dialogs_.saveRequests[2].folder.toStdString(), documents.Path().string())
      << "a folder that is gone";
}

// Records the status line and the bar's tooltip as each call of the worker arrives, which is
// what the previous call left.
class WindowCallWatcher final : public QObject {
 public:
  // The filter sits on the window, so it sees each queued call to the window before that call
  // runs.
  explicit WindowCallWatcher(TFrmMain& window) : window_(window) {
    window.installEventFilter(this);
  }
  std::vector<std::pair<std::string, std::string>> seen;
  void Record() {
    std::pair<std::string, std::string> now{window_.lblStatus->text().toStdString(),
                                            window_.prgBar->toolTip().toStdString()};
    // A record equal to the last one is not added, so calls that change nothing leave a single
    // entry.
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // Queued cross-thread calls arrive as MetaCall events. The state read here is what the
    // previous call left behind.
    if (event->type() == QEvent::MetaCall) Record();
    return false;
  }

 private:
  TFrmMain& window_;
};

TEST_F(FetchControlTest, TimeLeftShowsInTheStatusLineAndOnTheBarWhileStoresRemain) {
  server_.ServeFixture(kMosDataPath, "mos/shop.json");
  dialogs_.setNextAnswer(DialogAnswer::No);
  TFrmMain& window = OpenWindow();
  window.rdShop2->setChecked(true);
  // Rows 12 and 25 are ticked, with scMosBurger picked on rdShop2.
  Tick({12, 25});
  WindowCallWatcher watcher(window);
  // The window is recorded once more when the open question comes up, which shows the effect of
  // the last progress call.
  dialogs_.onMessage = [&watcher](const MessageBoxContent&) { watcher.Record(); };
  dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / "out.csv").string()));
  window.btnActionClick();
  EXPECT_EQ(RunToEnd(), kLoopSettled);
  // A final record after the run catches the "完了" line.
  watcher.Record();

  // MOS Burger pauses 300 ms a store: one store left is under a minute, shown as one. The end of
  // 東京都 still has 京都府 to come, reckoned at 東京都's four stores.
  using Seen = std::pair<std::string, std::string>;
  EXPECT_EQ(watcher.seen, (std::vector<Seen>{
                              {"ページ情報を取得中です。しばらくお待ちください。", ""},
                              {"モスバーガー店舗 - 東京都 : 1/4件 残り約1分", "残り約1分"},
                              {"モスバーガー店舗 - 東京都 : 2/4件 残り約1分", "残り約1分"},
                              {"モスバーガー店舗 - 東京都 : 3/4件 残り約1分", "残り約1分"},
                              {"モスバーガー店舗 - 東京都 : 4/4件 残り約1分", "残り約1分"},
                              {"モスバーガー店舗 - 京都府 : 1/2件 残り約1分", "残り約1分"},
                              {"モスバーガー店舗 - 京都府 : 2/2件 取得中", ""},
                              {"完了: 6件", ""},
                          }));
  const std::vector<int> pauses = pauser_.Pauses();
  // There is one 500 ms pause for the data file, then 300 ms for each of the six stores.
  EXPECT_EQ(pauses, (std::vector<int>{500, 300, 300, 300, 300, 300, 300}))
      << "the pauses behind it";
}

// A run cancelled part way leaves its state beside the chosen file; choosing the file again asks
// whether to continue, and the continued run ends with the file one run without a break writes,
// without the pauses of the stores already written.
TEST_F(FetchControlTest, AnUnfinishedRunIsContinuedWhenTheUserSaysSo) {
  server_.ServeFixture(kMosDataPath, "mos/shop.json");
  // The uninterrupted run, for its bytes.
  Start(scMosBurger, {12, 25}, "whole.csv");
  dialogs_.setNextAnswer(DialogAnswer::No);  // do not open the file
  ASSERT_EQ(RunToEnd(), kLoopSettled);
  const std::string whole = ReadFileBytes(ProgramFolder() / "whole.csv");
  ASSERT_FALSE(whole.empty());
  // A finished run removes its state file.
  EXPECT_FALSE(HasUnfinishedRun(ProgramFolder() / "whole.csv")) << "a whole run leaves no state";

  // Cancelled after its third store (the data file's pause, then 300 ms a store).
  const int firstPause = static_cast<int>(pauser_.Pauses().size());
  // Pauses are counted from the start of the test, so firstPause is this run's data-file pause and
  // firstPause + 3 is the pause of its third store.
  pauser_.onPause = [this, firstPause](int index) {
    if (index == firstPause + 3) window_->Worker()->RequestStop(StopReason::Cancel);
  };
  // The earlier run's window is destroyed before a new one opens.
  window_.reset();
  Start(scMosBurger, {12, 25}, "resumed.csv");
  ASSERT_EQ(RunToEnd(), kLoopSettled);
  pauser_.onPause = nullptr;
  ASSERT_TRUE(HasUnfinishedRun(ProgramFolder() / "resumed.csv"));
  // Only the pauses of the continued run are counted from here on.
  const std::size_t pausesBefore = pauser_.Pauses().size();

  dialogs_.shown.clear();
  window_.reset();
  // The answers are used in order: continue first, then decline to open the file.
  dialogs_.setNextAnswer(DialogAnswer::Yes);  // continue
  dialogs_.setNextAnswer(DialogAnswer::No);   // do not open the file
  Start(scMosBurger, {12, 25}, "resumed.csv");
  ASSERT_EQ(RunToEnd(), kLoopSettled);
  ASSERT_FALSE(dialogs_.shown.empty());
  EXPECT_EQ(dialogs_.shown.front().text.toStdString(), "前回の続きから取得しますか？");
  // The continued file equals the uninterrupted one byte for byte.
  EXPECT_EQ(ReadFileBytes(ProgramFolder() / "resumed.csv"), whole);
  EXPECT_FALSE(HasUnfinishedRun(ProgramFolder() / "resumed.csv"));
  // The data file's pause and the three stores not yet written: 6 stores in all.
  EXPECT_EQ(pauser_.Pauses().size() - pausesBefore, 1u + 3u);
}

// A data file that holds fewer stores than its own count is a failed download: the run has
// gaps, and neither the question nor the status line says it is done.
TEST_F(FetchControlTest, ARunWithGapsIsNeverCalledDone) {
  std::string counted = ReadFixture("mos/shop.json");
  // The count is raised to 13 while the stores stay the same, so the file claims one store more
  // than it holds.
  counted.replace(counted.find("\"count\": 12"), 12, "\"count\": 13");
  server_.Serve(kMosDataPath, counted);
  dialogs_.setNextAnswer(DialogAnswer::No);  // do not open the file
  Start(scMosBurger, {12}, "gaps.csv");
  ASSERT_EQ(RunToEnd(), kLoopSettled);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  const std::string question = dialogs_.shown[0].text.toStdString();
  EXPECT_NE(question.find("取得できなかったページ: 1件"), std::string::npos) << question;
  EXPECT_EQ(question.find("完了"), std::string::npos) << question;
  // The status line counts the four stores written and marks the run as partial.
  EXPECT_EQ(window_->lblStatus->text().toStdString(), "一部未取得: 4件");
}

TEST_F(FetchControlTest, TheLongestProgressLineFitsTheWindow) {
  TFrmMain& window = OpenWindow();
  // The progress call goes through the FetchHost interface, as the worker makes it.
  FetchHost& host = window;
  // The worker's calls come from another thread and wait for the window.
  std::thread worker([&host] {
    host.ReportStoreProgressAndTimeLeft(FromUtf8("マクドナルド店舗 - 神奈川県 : 999/999件 取得中"),
                                        120);
  });
  // The loop runs until the bar's tooltip shows the time left, which means the call has been
  // served.
  RunEventLoop([&window] { return window.prgBar->toolTip() == QStringLiteral("残り約120分"); });
  // The thread is joined only after the loop has served its call.
  worker.join();
  EXPECT_EQ(window.lblStatus->text(),
            QStringLiteral("マクドナルド店舗 - 神奈川県 : 999/999件 残り約120分"));
  EXPECT_GE(window.lblStatus->x(), 0);
  EXPECT_EQ(window.lblStatus->x() + window.lblStatus->width(), 306);
  // The longest line fits within the window's fixed size.
  EXPECT_EQ(window.size(), QSize(314, 223)) << "the window keeps its size";
}

}  // namespace
}  // namespace tovanel::testing
