// The main window: its controls, start-up check, settings file and the prefecture ticks.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <stdexcept>

#include "app/application.h"
#include "app/launcher_progress.h"
#include "common/ini_file.h"
#include "tests/app/window_fixture.h"

namespace tovanel::testing {
namespace {

// One expected control, checked field by field against the real widget: `kind` is tested with
// inherits(). An empty `parent` means the window itself. `text` is compared with what TextOf
// returns. `geometry` is relative to the parent. `visible` is judged against the window, so it
// does not depend on whether the window is on screen yet.
struct ControlRow {
  const char* name;
  const char* kind;
  const char* parent;
  const char* text;
  QRect geometry;
  bool visible;
  bool enabled;
  // Empty for controls with no check state. When set, the test casts the control to
  // QAbstractButton without a null check, so set it only on buttons.
  std::optional<bool> checked;
};

// Row i is compared with members[i] in ControlsAreAsDesigned, so this table and that array must
// list the controls in the same order. Texts are UTF-8, and btnUpdateArea is expected hidden and
// disabled with a negative y.
const ControlRow kControls[] = {
    {"GroupBox1", "QGroupBox", "", "店舗の選択", {8, 10, 145, 103}, true, true, {}},
    {"rdShop1",
     "QRadioButton",
     "GroupBox1",
     "マクドナルド店舗",
     {12, 20, 120, 20},
     true,
     true,
     true},
    {"rdShop2",
     "QRadioButton",
     "GroupBox1",
     "モスバーガー店舗",
     {12, 46, 120, 20},
     true,
     true,
     false},
    {"rdShop3",
     "QRadioButton",
     "GroupBox1",
     "ケンタッキー店舗",
     {12, 72, 120, 20},
     true,
     true,
     false},
    {"chkArea", "QCheckBox", "", " 都道府県の選択 : ", {165, 8, 119, 17}, true, true, false},
    {"lstArea", "QListWidget", "", "", {162, 28, 145, 164}, true, true, {}},
    {"btnAction", "QPushButton", "", "取得開始 (&R)", {8, 121, 145, 32}, true, true, {}},
    {"btnCancel", "QPushButton", "", "キャンセル (&C)", {8, 154, 145, 32}, true, false, {}},
    {"lblStatus", "QLabel", "", "　　", {290, 195, 16, 12}, true, true, {}},
    {"prgBar", "QProgressBar", "", "", {0, 208, 314, 15}, true, true, {}},
    {"btnUpdateArea", "QPushButton", "", "ｴﾘｱ", {125, -2, 28, 16}, false, false, {}},
};

// Returns the visible caption: button or label text, or a group box title. Any other widget gives
// an empty string, so rows such as the list and the progress bar must carry "" as their text.
QString TextOf(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

// Each control is found twice, once by object name and once through the window's public member.
// This proves that both lead to the same widget.
TEST_F(WindowTest, ControlsAreAsDesigned) {
  CreateDatabase();
  TFrmMain& window = OpenWindow();
  const QWidget* members[] = {window.GroupBox1, window.rdShop1,      window.rdShop2,
                              window.rdShop3,   window.chkArea,      window.lstArea,
                              window.btnAction, window.btnCancel,    window.lblStatus,
                              window.prgBar,    window.btnUpdateArea};
  // Stops the test before the loop could index past the shorter of the two arrays.
  ASSERT_EQ(std::size(members), std::size(kControls));
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    const ControlRow& row = kControls[i];
    SCOPED_TRACE(row.name);
    const auto* control = window.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control, members[i]);
    EXPECT_TRUE(control->inherits(row.kind));
    // A non-empty parent name is looked up among the window's children, so rdShop1 to rdShop3 must
    // be children of GroupBox1 itself.
    const QWidget* parent = *row.parent
                                ? window.findChild<QWidget*>(QString::fromLatin1(row.parent))
                                : static_cast<QWidget*>(&window);
    EXPECT_EQ(control->parentWidget(), parent);
    EXPECT_EQ(TextOf(control), QString::fromUtf8(row.text));
    EXPECT_EQ(control->geometry(), row.geometry);
    EXPECT_EQ(control->isVisibleTo(&window), row.visible);
    EXPECT_EQ(control->isEnabled(), row.enabled);
    if (row.checked) {
      // Only reached for rows whose `checked` is set, which are all buttons, so the cast cannot
      // yield null here.
      EXPECT_EQ(qobject_cast<const QAbstractButton*>(control)->isChecked(), *row.checked);
    }
  }
  EXPECT_EQ(window.prgBar->value(), 0);
  EXPECT_EQ(window.prgBar->minimum(), 0);
}

TEST_F(WindowTest, WindowFontsListAndTabOrder) {
  CreateDatabase();
  TFrmMain& window = OpenWindow();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tovanel"));
  EXPECT_EQ(window.size(), QSize(314, 223));
  // Equal minimum and maximum sizes make the window fixed-size at 314 by 223.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.pos(), QPoint(0, 0));
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

  EXPECT_EQ(window.font().families().value(0), QStringLiteral("MS PGothic"));
  EXPECT_EQ(window.font().pixelSize(), 12);
  EXPECT_EQ(window.lstArea->font().families().value(0), QStringLiteral("MS Gothic"));
  EXPECT_EQ(window.lstArea->font().pixelSize(), 13);
  EXPECT_FALSE(window.lstArea->testAttribute(Qt::WA_InputMethodEnabled));

  // One row per prefecture, in the order of kPrefectureNames. The loop below indexes that list by
  // row, so the count must be right before it runs.
  ASSERT_EQ(window.lstArea->count(), 47);
  for (int row = 0; row < 47; ++row) {
    const QListWidgetItem* item = window.lstArea->item(row);
    EXPECT_EQ(item->text().toStdString(), kPrefectureNames[static_cast<std::size_t>(row)]);
    EXPECT_EQ(window.lstArea->visualItemRect(item).height(), 16);
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
  }

  // Tab order: the chain group, chkArea, lstArea, btnAction, btnCancel, prgBar, btnUpdateArea.
  const QWidget* expected[] = {window.rdShop1,   window.rdShop2, window.rdShop3,
                               window.chkArea,   window.lstArea, window.btnAction,
                               window.btnCancel, window.prgBar,  window.btnUpdateArea};
  // Walks the circular focus chain from rdShop1 until it comes back to rdShop1. Only widgets named
  // in `expected` are kept, so the group box, viewports and the window itself may sit anywhere in
  // the chain. Only the relative order of the named widgets is compared.
  std::vector<const QWidget*> order;
  const QWidget* widget = window.rdShop1;
  do {
    if (std::find(std::begin(expected), std::end(expected), widget) != std::end(expected)) {
      order.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget != window.rdShop1);
  EXPECT_EQ(order, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
}

// One settings file and the control state it must produce after start-up. `ticked` and
// `highlighted` are 0-based list rows.
struct LoadCase {
  const char* name;
  std::optional<std::string> settings;  // none: no settings file
  StoreChain chain;
  std::vector<int> ticked;
  int highlighted;
  bool chkArea;
};
// Lets gtest print a failing case by its name instead of dumping the settings bytes, which run to
// 10 MB in one case.
void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.name;
}

// An Area value with one '1' for each of the 47 rows, which ticks every prefecture.
std::string AllOnes() {
  return std::string(47, '1');
}
// Deterministic bytes from (i*131+7)%251, so every run writes the same file. For example, i=0
// gives 7 and i=1 gives 138.
std::string Garbage(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}
// The row numbers 0 to 46, as TickedRows returns them when every prefecture is ticked.
std::vector<int> AllRows() {
  std::vector<int> rows(47);
  for (int row = 0; row < 47; ++row) rows[static_cast<std::size_t>(row)] = row;
  return rows;
}

// In Area, character k stands for row k, and only '1' ticks it. For example, "0010" ticks row 2,
// and row 2 is also highlighted. The highlighted row is the first ticked row, or 0 when none is.
// Characters past the 47th are ignored: "1x2 1"+43 zeros+"11111" ticks rows 0 and 4, and the
// trailing ones fall beyond row 46. SelShop=1 picks rdShop2's chain and SelShop=2 picks rdShop3's.
// Any other value, or none, gives the first chain. chkArea is checked only when all 47 rows are
// ticked. Names match in any case, and LF works as well as CRLF.
const LoadCase kLoadCases[] = {
    {"no settings file", std::nullopt, scMcDonalds, {}, 0, false},
    {"Area 0010", "[Config]\r\nArea=0010\r\n", scMcDonalds, {2}, 2, false},
    {"all 47 ticked", "[Config]\r\nSelShop=1\r\nArea=" + AllOnes() + "\r\n", scMosBurger, AllRows(),
     0, true},
    {"46 ticked", "[Config]\r\nArea=" + std::string(46, '1') + "0\r\n", scMcDonalds,
     [] {
       // Rows 0 to 45. Row 46 stays unticked because of the final '0'.
       auto rows = AllRows();
       rows.pop_back();
       return rows;
     }(),
     0, false},
    {"SelShop 2", "[Config]\r\nSelShop=2\r\n", scKfc, {}, 0, false},
    {"SelShop 7", "[Config]\r\nSelShop=7\r\nArea=1\r\n", scMcDonalds, {0}, 0, false},
    {"SelShop not a number",
     "[Config]\nSelShop=x1\nArea=0000000000001\n",
     scMcDonalds,
     {12},
     12,
     false},
    {"names in another case", "[config]\nselshop=2\narea=01\n", scKfc, {1}, 1, false},
    {"characters other than 1 and beyond the 47th",
     "[Config]\r\nArea=1x2 1" + std::string(43, '0') + "11111\r\n",
     scMcDonalds,
     {0, 4},
     0,
     false},
    {"Area in another section", "[Other]\r\nArea=111\r\nSelShop=1\r\n", scMcDonalds, {}, 0, false},
    {"binary garbage", Garbage(4096), scMcDonalds, {}, 0, false},
    {"10 MB of garbage before the section",
     Garbage(10 * 1024 * 1024) + "\r\n[Config]\r\nSelShop=2\r\nArea=001\r\n",
     scKfc,
     {2},
     2,
     false},
};

// Runs the WindowTest fixture once per LoadCase.
class LoadSettingsTest : public WindowTest, public ::testing::WithParamInterface<LoadCase> {};

// No case here may raise a dialog, not even the binary garbage or the missing file.
TEST_P(LoadSettingsTest, SettingsFileIntoControls) {
  const LoadCase& c = GetParam();
  CreateDatabase();
  if (c.settings) WriteSettings(*c.settings);
  TFrmMain& window = OpenWindow();
  EXPECT_EQ(window.SelectedChain(), c.chain);
  EXPECT_EQ(TickedRows(), c.ticked);
  EXPECT_EQ(window.lstArea->currentRow(), c.highlighted);
  EXPECT_EQ(window.chkArea->isChecked(), c.chkArea);
  if (c.chkArea) {
    EXPECT_EQ(window.focusWidget(), window.lstArea);
  }
  EXPECT_TRUE(dialogs_.shown.empty());
}

// Test names may hold only letters, digits and '_'. For example, "Area 0010" becomes "Area_0010".
INSTANTIATE_TEST_SUITE_P(Table, LoadSettingsTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& caseInfo) {
                           std::string name = caseInfo.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Settings reach the controls only through the UM_STARTUP event. That event is posted when the
// window is shown and handled when posted events are delivered.
TEST_F(WindowTest, SettingsAreLoadedOnceTheWindowIsShown) {
  CreateDatabase();
  WriteSettings("[Config]\r\nSelShop=2\r\n");
  window_ = std::make_unique<TFrmMain>(Data(), dialogs_, pauser_);
  // Flushing UM_STARTUP before show() proves that construction alone posts nothing that loads the
  // settings.
  QCoreApplication::sendPostedEvents(window_.get(), UM_STARTUP);
  EXPECT_EQ(window_->SelectedChain(), scMcDonalds) << "nothing before the window is shown";
  window_->show();
  EXPECT_EQ(window_->SelectedChain(), scMcDonalds) << "the check is posted, not run at once";
  QCoreApplication::sendPostedEvents(window_.get(), UM_STARTUP);
  EXPECT_EQ(window_->SelectedChain(), scKfc);
}

// Closing rewrites only SelShop and Area under [Config]. Other keys, other sections and the
// comment line survive. rdShop3 saves as "2". Ticking rows 0 and 46 saves "1", 45 zeros and "1",
// 47 characters in all.
TEST_F(WindowTest, CloseSavesChoicesAndKeepsEverythingElse) {
  CreateDatabase();
  WriteSettings(
      "; kept\r\n[Sites]\r\nMosBurger=http://127.0.0.1:9\r\n[Config]\r\nSelShop=0\r\nNote=mine\r\n"
      "[Database]\r\nPassword=tv5820\r\n");
  TFrmMain& window = OpenWindow();
  window.rdShop3->setChecked(true);
  Tick({0, 46});
  EXPECT_TRUE(window.close());

  const std::string saved = ReadFileBytes(SettingsFile());
  const IniFile ini = IniFile::Parse(saved);
  EXPECT_EQ(ini.Read("Config", "SelShop"), "2");
  EXPECT_EQ(ini.Read("Config", "Area"), "1" + std::string(45, '0') + "1");
  EXPECT_EQ(ini.Read("Config", "Note"), "mine");
  EXPECT_EQ(ini.Read("Sites", "MosBurger"), "http://127.0.0.1:9");
  EXPECT_EQ(ini.Read("Database", "Password"), "tv5820");
  EXPECT_NE(saved.find("; kept"), std::string::npos);
}

// With no data folder, close neither writes settings nor creates the folder.
TEST_F(WindowTest, CloseWithoutDbFolderSavesNothing) {
  TFrmMain window(DataFolder(ProgramFolder() / "elsewhere"), dialogs_, pauser_);
  window.show();
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(std::filesystem::exists(ProgramFolder() / "elsewhere"));
}

// Any file write past one byte fails while this lives, as on a full disk.
class FileSizeLimit {
 public:
  // The SIGXFSZ handler is set to ignore before the 1-byte soft limit is applied. A write past the
  // limit then fails with an error instead of ending the test process. The old limit and handler
  // are kept for the destructor.
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tiny);
  }
  // The limit is restored before the handler, so no write can cross the small limit while SIGXFSZ
  // is no longer ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  // The limits in force before construction, written back on destruction.
  rlimit saved_{};
  // The SIGXFSZ disposition that was in force before, written back on destruction.
  void (*previousHandler_)(int) = nullptr;
};

// A close whose save fails says why and closes all the same; the file that was there stays as it
// was.
TEST_F(WindowTest, AFailedSaveIsSaidAndKeepsTheOldFile) {
  // Three ways to stop the save: a full disk, a folder at the temporary file's path, and a folder
  // at the settings file's path.
  enum class Blocker { FullDisk, FolderAsTemporaryFile, FolderAsSettingsFile };
  struct Case {
    const char* name;
    Blocker blocker;
    // "{ini}" is replaced by the settings path before the message is compared.
    std::string cause;  // "{ini}" stands for the settings file
  };
  const std::vector<Case> cases = {
      {"full disk", Blocker::FullDisk,
       "設定ファイルの一時ファイル {ini}.new "
       "に書き込めません（ファイルの大きさの上限を超えました）。"},
      {"a folder has the temporary file's name", Blocker::FolderAsTemporaryFile,
       "設定ファイルの一時ファイル {ini}.new を作成できません（フォルダーです）。"},
      {"the settings file is a folder", Blocker::FolderAsSettingsFile,
       "設定ファイル {ini} がフォルダのため読めません。"},
  };
  CreateDatabase();
  // The file must come through byte for byte whenever the save fails.
  const std::string old = "[Config]\r\nSelShop=1\r\nArea=01\r\n[Sites]\r\nKfcList=http://x\r\n";
  // The save first writes beside the settings file under this name, as the expected messages show.
  const std::filesystem::path temporary = SettingsFile().string() + ".new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case shares one program folder, so the leftovers of the previous case are removed
    // first.
    std::filesystem::remove_all(SettingsFile());
    std::filesystem::remove_all(temporary);
    dialogs_.shown.clear();
    if (c.blocker == Blocker::FolderAsSettingsFile) {
      std::filesystem::create_directory(SettingsFile());
    } else {
      WriteSettings(old);
    }
    if (c.blocker == Blocker::FolderAsTemporaryFile) std::filesystem::create_directory(temporary);
    TFrmMain& window = OpenWindow();
    window.rdShop3->setChecked(true);
    {
      // The limit lives only around close(). The test's own reads below then run under the
      // restored limit.
      std::optional<FileSizeLimit> full;
      if (c.blocker == Blocker::FullDisk) full.emplace();
      EXPECT_TRUE(window.close());
    }
    std::string cause = c.cause;
    // "{ini}" is 5 characters long, hence the 5.
    cause.replace(cause.find("{ini}"), 5, SettingsFile().string());
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs_.shown[0].icon, MessageBoxContent::Icon::Critical);
    // The message is always the fixed first line, then the cause from the case table.
    EXPECT_EQ(dialogs_.shown[0].text.toStdString(), "設定を保存できませんでした。\n" + cause);
    if (c.blocker == Blocker::FolderAsSettingsFile) {
      EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
    } else {
      EXPECT_EQ(ReadFileBytes(SettingsFile()), old);
    }
    // Counts the database, the settings file (or the folder in its place) and, in one case, the
    // folder at the temporary path. One more entry would mean a temporary file was left behind.
    const int entries = c.blocker == Blocker::FolderAsTemporaryFile ? 3 : 2;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Data().Db()), {}), entries)
        << "only the database, the settings file and what blocked the save";
  }
}

// The settings tick rows 0 to 45, so row 46 is the only one left.
TEST_F(WindowTest, TickingTheLastItemChecksChkAreaAlone) {
  CreateDatabase();
  WriteSettings("[Config]\r\nArea=" + std::string(46, '1') + "\r\n");
  TFrmMain& window = OpenWindow();
  ASSERT_FALSE(window.chkArea->isChecked());
  window.lstArea->setFocus();
  // Row 46 is the 47th prefecture, the last one unticked.
  window.lstArea->setCurrentRow(46);
  QTest::keyClick(window.lstArea, Qt::Key_Space);
  EXPECT_TRUE(window.chkArea->isChecked());
  EXPECT_EQ(TickedRows(), AllRows());

  // Unticking one of 47 unchecks the box and leaves the other 46 ticks.
  window.lstArea->setCurrentRow(20);
  // Space toggles the current item, row 20, which was ticked.
  QTest::keyClick(window.lstArea, Qt::Key_Space);
  EXPECT_FALSE(window.chkArea->isChecked());
  std::vector<int> expected = AllRows();
  // All rows except row 20.
  expected.erase(expected.begin() + 20);
  EXPECT_EQ(TickedRows(), expected);
}

// Starts from rows 1 and 3 ticked, to show that a click ticks every row whatever was ticked
// before. The click also moves focus to the list.
TEST_F(WindowTest, ChkAreaTicksAndUnticksAll) {
  CreateDatabase();
  WriteSettings("[Config]\r\nArea=0101\r\n");
  TFrmMain& window = OpenWindow();
  window.btnAction->setFocus();
  QTest::mouseClick(window.chkArea, Qt::LeftButton);
  EXPECT_EQ(TickedRows(), AllRows());
  EXPECT_EQ(window.focusWidget(), window.lstArea);
  QTest::mouseClick(window.chkArea, Qt::LeftButton);
  EXPECT_TRUE(TickedRows().empty());
}

// No database is created here. The start-up check shows its error, and the event loop ends with 0.
// Closing afterwards must not write a settings file.
TEST_F(WindowTest, MissingDatabaseEndsTheProgramWithoutSaving) {
  window_ = std::make_unique<TFrmMain>(Data(), dialogs_, pauser_);
  window_->show();
  EXPECT_EQ(RunEventLoop({}), 0);

  ASSERT_EQ(dialogs_.shown.size(), 1u);
  const MessageBoxContent& box = dialogs_.shown[0];
  // The message names this path and the commands that would create the file.
  const std::string database = Data().DatabaseFile().string();
  EXPECT_EQ(box.text.toStdString(),
            "DBファイルの設定が正しくありません。\n管理者に確認してください。\n\n"
            "見つからないファイル: " +
                database + "\n作成するには: ./scripts/prepare-data-folder " +
                ProgramFolder().string() + "\n（または tovanel-initdb " + database + "）");
  EXPECT_EQ(box.title, QStringLiteral("設定エラー"));
  EXPECT_EQ(box.buttons, MessageBoxContent::Buttons::Ok);
  EXPECT_EQ(box.icon, MessageBoxContent::Icon::Critical) << "an error, not information";
  EXPECT_TRUE(box.topmost);
  CloseWindow();
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

// Only the file's existence is checked at start-up. The bad content surfaces at the first
// statement, which fails.
TEST_F(WindowTest, DatabaseFileThatIsNoDatabaseStillStarts) {
  WriteBytes(Data().DatabaseFile(), "not a database");
  WriteSettings("[Config]\r\nSelShop=1\r\n");
  TFrmMain& window = OpenWindow();
  EXPECT_TRUE(window.DatabaseFound());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(window.SelectedChain(), scMosBurger);
  EXPECT_FALSE(window.Adocn.Exec("SELECT 1;"));
}

// The database is created with a password that only the settings file supplies.
TEST_F(WindowTest, DatabaseOpensWithThePasswordFromTheSettings) {
  ASSERT_TRUE(CreateCityDatabase(Data().DatabaseFile(), "other").Ok());
  WriteSettings("[Database]\r\nPassword=other\r\n");
  TFrmMain& window = OpenWindow();
  // The connection opens on its first statement, not when the window starts.
  EXPECT_FALSE(window.Adocn.Connected()) << "opened by the first statement only";
  EXPECT_TRUE(window.Adocn.Exec("INSERT INTO T02_CITY VALUES (13, '13101', 'x');"));
  EXPECT_TRUE(window.Adocn.Connected());
}

// With no launcher progress service available, the progress calls report failure instead of
// raising an error.
TEST_F(WindowTest, WithoutSessionBusThereIsNoLauncherProgress) {
  CreateDatabase();
  TFrmMain& window = OpenWindow();
  EXPECT_FALSE(window.TaskbarAvailable());
  EXPECT_FALSE(SetTaskbarProgressValue(1, 2));
  EXPECT_FALSE(SetTaskbarProgressState(tbpsNone));
}

// One Tab or Backtab press from `from`, and the object name of the control that must have focus
// afterwards.
struct TabCase {
  const char* name;
  const char* settings;
  const char* from;  // the control that has the focus
  Qt::Key key;
  const char* to;
};

// Entering the radio group lands on the checked button, whichever direction the key goes. Empty
// settings leave rdShop1 checked.
const TabCase kTabCases[] = {
    {"back_into_kfc", "[Config]\r\nSelShop=2\r\n", "chkArea", Qt::Key_Backtab, "rdShop3"},
    {"out_of_kfc", "[Config]\r\nSelShop=2\r\n", "rdShop3", Qt::Key_Tab, "chkArea"},
    {"around_into_mos", "[Config]\r\nSelShop=1\r\n", "btnAction", Qt::Key_Tab, "rdShop2"},
    {"back_into_mcdonalds", "", "chkArea", Qt::Key_Backtab, "rdShop1"},
};

// Each case writes its own settings and opens a fresh window. CloseWindow ends each pass, so the
// next OpenWindow reads the new file.
TEST_F(WindowTest, TabIntoTheChainGroupLandsOnTheChosenChain) {
  CreateDatabase();
  for (const TabCase& c : kTabCases) {
    SCOPED_TRACE(c.name);
    WriteSettings(c.settings);
    TFrmMain& window = OpenWindow();
    window.activateWindow();
    // Key events move focus only in the active window, so the test waits for activation, with a
    // generous 60 s limit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    auto* from = window.findChild<QWidget*>(QString::fromLatin1(c.from));
    // A reason other than Tab, so that focus comes from the setFocus call itself and not from tab
    // navigation.
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, c.key);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.to);
    CloseWindow();
  }
}

// Up moves both the check and the focus from rdShop3 to rdShop2. Backtab back into the group then
// follows that new choice.
TEST_F(WindowTest, ArrowKeysStillMoveWithinTheChainGroup) {
  CreateDatabase();
  WriteSettings("[Config]\r\nSelShop=2\r\n");
  TFrmMain& window = OpenWindow();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
  window.rdShop3->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window.rdShop3, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), window.rdShop2);
  EXPECT_EQ(window.SelectedChain(), scMosBurger);
  window.chkArea->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(window.chkArea, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), window.rdShop2) << "the chain chosen by the keys";
}

// The dotted frame that marks the current item appears only while the list has focus.
TEST_F(WindowTest, TheFocusedPrefectureListFramesItsCurrentItem) {
  CreateDatabase();
  WriteSettings("[Config]\r\nArea=001\r\n");
  TFrmMain& window = OpenWindow();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
  // Row 2 is current because Area=001 ticks row 2 first.
  const QRect item = window.lstArea->visualItemRect(window.lstArea->item(2));
  // Colour changes down the item's left and right edges: a dotted frame has many.
  auto dotsOnTheEdges = [&window, &item] {
    const QImage image = window.lstArea->viewport()->grab().toImage();
    int changes = 0;
    for (int x : {item.left(), item.right()}) {
      for (int y = item.top() + 1; y <= item.bottom(); ++y) {
        if (image.pixel(x, y) != image.pixel(x, y - 1)) ++changes;
      }
    }
    return changes;
  };
  window.btnAction->setFocus(Qt::OtherFocusReason);
  // Without focus, at most 2 steps are allowed, for the item's top and bottom edges.
  EXPECT_LE(dotsOnTheEdges(), 2);
  // A mouse reason, with no key pressed, must still show the frame.
  window.lstArea->setFocus(Qt::MouseFocusReason);  // a click: no key has been pressed
  ASSERT_EQ(window.lstArea->currentRow(), 2);
  // The style's own frame of a focused item is a faint line with a few steps of shading.
  EXPECT_GE(dotsOnTheEdges(), 16);
}

// A body for RunGuarded, the return value expected from it, and the text of its one message box,
// or none.
struct GuardCase {
  const char* name;
  std::function<int()> body;
  int result;
  std::optional<QString> shown;
};

// A std::exception shows its what() text. Any other thrown value shows an empty text. Both still
// end with 0, the same as a normal return.
TEST(StartupGuard, ExceptionShowsTheStandardBoxAndEndsNormally) {
  const GuardCase cases[] = {
      {"normal end", [] { return 0; }, 0, std::nullopt},
      {"library exception", []() -> int { throw std::runtime_error("no window"); }, 0,
       QStringLiteral("no window")},
      {"other exception", []() -> int { throw 42; }, 0, QString()},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    EXPECT_EQ(RunGuarded(dialogs, c.body), c.result);
    ASSERT_EQ(dialogs.shown.size(), c.shown ? 1u : 0u);
    if (!c.shown) continue;
    EXPECT_EQ(dialogs.shown[0].text, *c.shown);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Tovanel"));
    EXPECT_EQ(dialogs.shown[0].buttons, MessageBoxContent::Buttons::Ok);
  }
}

}  // namespace
}  // namespace tovanel::testing
