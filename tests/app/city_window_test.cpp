// The city table refresh as the window runs it.
#include <QLabel>
#include <QProgressBar>

#include "tests/app/window_fixture.h"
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
    TDbQuery query(window_->Adocn);
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(query.Select("SELECT AreaID, CityID, CityName FROM T02_CITY", rows), "");
    return rows;
  }

  TestServer server_;
};

TEST_F(CityWindowTest, RebuildsTheTableWithProgressAndSaysDone) {
  UseSettings("tv5820");
  TFrmMain& window = OpenWindow();
  window.btnUpdateAreaClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, QStringLiteral("完了"));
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

}  // namespace
}  // namespace tovanel::testing
