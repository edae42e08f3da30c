// The window compares a run with the file it wrote last for the chain (db/qrn.ini [Config]
// LastFile0..2) and says what changed in its completion question.
#include <QListWidget>
#include <QRadioButton>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/ini_file.h"
#include "common/text.h"
#include "tests/app/window_fixture.h"
#include "tests/mos/mos_expected.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

constexpr int kTokyoRow = 12;

// The 東京都 stores of the fixture site as an earlier run listed them: 02418 not yet open, 02110
// with another telephone number, 09999 since closed, and 08888 of 大阪府, which this run does
// not look at (no 閉店).
std::string EarlierTokyoCsv() {
  const std::string expected = ExpectedTokyoKyotoCsv("https://old.example");
  std::string bytes;
  std::string fuchu;
  for (std::size_t start = 0; start < expected.size();) {
    const std::size_t end = std::min(expected.find("\r\n", start), expected.size());
    std::string line = expected.substr(start, end - start);
    start = end + 2;
    if (line.starts_with("\"02418\"")) continue;
    if (line.starts_with("\"02110\"")) line = ReplaceAll(line, "03-3354-0050", "03-0000-0000");
    if (line.starts_with("\"02347\"")) fuchu = line;
    bytes += line + "\r\n";
  }
  bytes += ReplaceAll(fuchu, "\"02347\"", "\"09999\"") + "\r\n";
  bytes += ReplaceAll(ReplaceAll(fuchu, "\"02347\"", "\"08888\""), FromUtf8("東京都府中市"),
                      FromUtf8("大阪府大阪市")) +
           "\r\n";
  return bytes;
}

std::string LocalDateText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

std::string AskOpenText(const std::string& file, const std::string& changes) {
  return "4件を書き込みました。（" + file + "）\n" + changes +
         "店舗情報の取得が完了しました。\n保存したファイルを開きますか？";
}

class LastFileTest : public WindowTest {
 protected:
  void SetUp() override {
    CreateDatabase();
    server_.ServeFixture(kMosDataPath, "mos/shop.json");
  }

  // A 東京都 fetch of MOS Burger into the file; the completion question answered No.
  std::string FetchTokyo(const std::string& chosen) {
    TFrmMain& window = OpenWindow();
    window.rdShop2->setChecked(true);
    Tick({kTokyoRow});
    dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / chosen).string()));
    dialogs_.setNextAnswer(DialogAnswer::No);
    window.btnActionClick();
    EXPECT_EQ(RunEventLoop([this] { return !window_->WorkerAlive(); }), kLoopSettled);
    CloseWindow();
    return dialogs_.shown.empty() ? "" : dialogs_.shown.back().text.toStdString();
  }

  TestServer server_;
};

TEST_F(LastFileTest, TheNextRunOfTheChainSaysWhatChanged) {
  const auto earlier = ProgramFolder() / "last.csv";
  WriteBytes(earlier, EarlierTokyoCsv());
  // Noon UTC: the same day in every time zone of Japan's neighbours and of the build machines.
  const std::chrono::system_clock::time_point written =
      std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::hours(12);
  std::filesystem::last_write_time(earlier, std::chrono::file_clock::from_sys(written));
  WriteSettings("[Sites]\r\nMosBurger=" + server_.BaseUrl() +
                "\r\n[Config]\r\nLastFile1=" + earlier.string() +
                "\r\nLastFile0=" + (ProgramFolder() / "gone.csv").string() + "\r\n");

  EXPECT_EQ(FetchTokyo("out.csv"), AskOpenText("out.csv", "前回（" + LocalDateText(written) +
                                                              "）から 新規1件・閉店1件・変更1件\n"
                                                              "変更点の一覧: out_変更点.csv\n"));
  EXPECT_TRUE(std::filesystem::exists(ProgramFolder() / "out_変更点.csv"));
  const IniFile ini = IniFile::Load(SettingsFile());
  EXPECT_EQ(ini.ReadString("Config", "LastFile1", ""), (ProgramFolder() / "out.csv").string());
  EXPECT_EQ(ini.ReadString("Config", "LastFile0", ""), (ProgramFolder() / "gone.csv").string())
      << "another chain's file stays";

  // The next run compares with the file just written, and finds nothing new.
  EXPECT_EQ(FetchTokyo("again.csv"),
            AskOpenText("again.csv", "前回（" + LocalDateText(std::chrono::system_clock::now()) +
                                         "）から 新規0件・閉店0件・変更0件\n"
                                         "変更点の一覧: again_変更点.csv\n"));

  // Once the last file is gone, the question is as it always was.
  std::filesystem::remove(ProgramFolder() / "again.csv");
  EXPECT_EQ(FetchTokyo("third.csv"), AskOpenText("third.csv", ""));
}

}  // namespace
}  // namespace tovanel::testing
