// The city table refresh as the window runs it.
#include <QLabel>
#include <QProgressBar>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"
#include "tests/support/database_rows.h"
#include "tests/support/fault_server.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

class CityWindowTest : public WindowTest {
 protected:
  // Only prefecture 13's page is served, and it lists one city; no other prefecture's page is
  // served at all.
  void SetUp() override {
    CreateDatabase();
    server_.Serve("/shop/13/",
                  "<select name=\"c\">\n<option value=\"\">-</option>\n"
                  "<option value=\"13101\">千代田区</option>\n</select>\n");
  }
  // The MosBurger site is pointed at the local server, and the password the window opens the city
  // table with is set.
  void UseSettings(const std::string& password) {
    WriteSettings("[Sites]\r\nMosBurger=" + server_.BaseUrl() +
                  "\r\n[Database]\r\nPassword=" + password + "\r\n");
  }
  // Rows are read through the window's own connection. A failed query is flagged and gives no
  // rows.
  std::vector<std::vector<std::string>> Cities() {
    const Result<DbRows> rows =
        testing::SelectRows(window_->Adocn, "SELECT AreaID, CityID, CityName FROM T02_CITY");
    EXPECT_TRUE(rows) << rows.Message();
    return rows ? rows.Value() : DbRows{};
  }

  TestServer server_;
};

// One page of 47 is read, so 46 count as failed. The bar ends at 47 of 47, the status line keeps
// the last prefecture, each page is followed by one 300 ms pause, and the table holds only the one
// city served.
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

// The database is opened before the site is asked, so with a wrong password the error box appears
// and the server sees no request.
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
  // ClosedBaseUrl gives an address that no server answers, so no page is read at all.
  WriteSettings("[Sites]\r\nMosBurger=" + ClosedBaseUrl() + "\r\n");
  TFrmMain& window = OpenWindow();
  ASSERT_TRUE(window.Adocn.Exec("INSERT INTO T02_CITY VALUES (5, 'old', 'x')"));
  window.btnUpdateAreaClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("Error"));
  EXPECT_TRUE(dialogs_.shown[0].text.contains(QStringLiteral("元のまま")))
      << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(Cities(), (std::vector<std::vector<std::string>>{{"5", "old", "x"}}));
  // The refresh's temporary file is removed even when nothing was read.
  EXPECT_FALSE(std::filesystem::exists(Data().TempFile()));
}

// Leaves an environment variable unset while it lives.
class UnsetVariable {
 public:
  // Any earlier value is kept and put back by the destructor, and a variable that was unset stays
  // unset. name_ keeps only the pointer, so the name must outlive the object, as a string literal
  // does.
  explicit UnsetVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
    unsetenv(name);
  }
  ~UnsetVariable() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
  }
  UnsetVariable(const UnsetVariable&) = delete;
  UnsetVariable& operator=(const UnsetVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The window's refresh asks the site within the [Download] settings, as a fetch does: each limit
// ends the first page, and with no second try and giving up after one page nothing more is asked.
TEST_F(CityWindowTest, TheDownloadSettingsHoldForTheRefresh) {
  const std::string page =
      "<select name=\"c\">\n<option value=\"\">-</option>\n"
      "<option value=\"13101\">千代田区</option>\n</select>\n";
  struct Case {
    const char* name;
    std::string download;  // under [Download], besides Retries=0 and GiveUpAfter=1
    Fault fault;           // of the first prefecture's page
    std::string pageBody;
    bool throughProxy;
    int requestsAtTheSite;
    const char* cause;  // of the failed download; none for a site that answered busy
  };
  // Status503 makes the one request answer busy, so no cause is shown. 2 << 20 spaces, 2 MiB, pass
  // the 1 MB limit. A silent site is ended by the one-second stall. The proxy names a closed
  // address, so the site itself gets no request.
  const std::vector<Case> cases = {
      {"Retries and GiveUpAfter", "", Fault::Status503, page, false, 1, nullptr},
      {"MaxMegabytes", "MaxMegabytes=1\r\n", Fault::None, page + std::string(2 << 20, ' ') + "\n",
       false, 1, "サイズの上限を超えました"},
      // A site that takes the request and sends nothing: the stall ends the wait, not the default.
      {"StallSeconds", "StallSeconds=1\r\n", Fault::Silent, page, false, 1,
       "応答がありませんでした（タイムアウト）"},
      {"Proxy", "Proxy=" + ClosedBaseUrl() + "\r\n", Fault::None, page, true, 0,
       "接続が拒否されました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer site;
    site.Serve("/shop/01/", c.pageBody);
    site.Break("/shop/01/", c.fault);
    // A local address must not pass the proxy by.
    std::optional<UnsetVariable> noProxy, noProxyUpper;
    // Both spellings of the variable are unset only for the proxy case, and they come back as the
    // objects end with the loop round.
    if (c.throughProxy) {
      noProxy.emplace("no_proxy");
      noProxyUpper.emplace("NO_PROXY");
    }
    WriteSettings("[Sites]\r\nMosBurger=" + site.BaseUrl() +
                  "\r\n[Download]\r\nRetries=0\r\nGiveUpAfter=1\r\n" + c.download);
    // The previous case's boxes are cleared, since each case opens the window again and expects
    // exactly one box.
    dialogs_.shown.clear();
    TFrmMain& window = OpenWindow();
    // Each case starts from one old row, which must survive the failed refresh.
    ASSERT_TRUE(window.Adocn.Exec("DELETE FROM T02_CITY"));
    ASSERT_TRUE(window.Adocn.Exec("INSERT INTO T02_CITY VALUES (5, 'old', 'x')"));
    window.btnUpdateAreaClick();

    ASSERT_EQ(dialogs_.shown.size(), 1u);
    const std::string text = dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("Error")) << text;
    EXPECT_NE(text.find("元のまま"), std::string::npos) << text;
    // The cause is checked only where the case names one.
    if (c.cause) {
      EXPECT_NE(text.find(std::string("原因: ") + c.cause), std::string::npos) << text;
    }
    EXPECT_NE(text.find("応答しなくなったため、更新を打ち切りました"), std::string::npos) << text;
    // Retries=0 and GiveUpAfter=1 hold the site to one request, or to none when the proxy refuses
    // first.
    EXPECT_EQ(site.Requests(), c.requestsAtTheSite);
    EXPECT_EQ(Cities(), (std::vector<std::vector<std::string>>{{"5", "old", "x"}}));
  }
}

}  // namespace
}  // namespace tovanel::testing
