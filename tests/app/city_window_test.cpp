// The city table refresh as the window runs it.
#include <QLabel>
#include <QProgressBar>

#include "tests/app/window_fixture.h"
#include "tests/support/database_rows.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

class CityWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    CreateDatabase();
    server_.Serve("/shop/13/",
                  "<select name=\"c\">\n<option value=\"\">-</option>\n"
                  "<option value=\"13101\">千代田区</option>\n</select>\n");
  }
  void UseSettings(const std::string& password) {
    WriteSettings("[Sites]\r\nMosBurger=" + server_.BaseUrl() +
                  "\r\n[Database]\r\nPassword=" + password + "\r\n");
  }
  std::vector<std::vector<std::string>> Cities() {
    const Result<DbRows> rows =
        testing::SelectRows(window_->Adocn, "SELECT AreaID, CityID, CityName FROM T02_CITY");
    EXPECT_TRUE(rows) << rows.Message();
    return rows ? rows.Value() : DbRows{};
  }

  TestServer server_;
};

TEST_F(CityWindowTest, RebuildsTheTableWithProgressAndSaysHowManyPrefecturesFailed) {
  UseSettings("tv5820");
  TFrmMain& window = OpenWindow();
  window.btnUpdateAreaClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text,
            QStringLiteral("市区町村を更新しましたが、46件の都道府県のページを読めませんでした"
                           "（都道府県 1件、市区町村 1件）。"));
  EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("Tovanel"));
  EXPECT_EQ(window.prgBar->maximum(), 47);
  EXPECT_EQ(window.prgBar->value(), 47);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("都道府県 47件/47件 取得中..."));
  EXPECT_EQ(pauser_.Pauses(), std::vector<int>(47, 300));
  EXPECT_EQ(Cities(), (std::vector<std::vector<std::string>>{{"13", "13101", "千代田区"}}));
}

TEST_F(CityWindowTest, AWrongPasswordShowsTheDatabaseMessageBeforeAnyDownload) {
  UseSettings("wrong");
  TFrmMain& window = OpenWindow();
  window.btnUpdateAreaClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("Error"));
  EXPECT_FALSE(dialogs_.shown[0].text.isEmpty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(CityWindowTest, NoPageReadKeepsTheOldTableAndSaysSo) {
  WriteSettings("[Sites]\r\nMosBurger=" + ClosedBaseUrl() + "\r\n");
  TFrmMain& window = OpenWindow();
  ASSERT_TRUE(window.Adocn.Exec("INSERT INTO T02_CITY VALUES (5, 'old', 'x')"));
  window.btnUpdateAreaClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("Error"));
  EXPECT_TRUE(dialogs_.shown[0].text.contains(QStringLiteral("元のまま")))
      << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(Cities(), (std::vector<std::vector<std::string>>{{"5", "old", "x"}}));
  EXPECT_FALSE(std::filesystem::exists(Data().TempFile()));
}

}  // namespace
}  // namespace tovanel::testing
