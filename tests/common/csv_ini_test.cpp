// The CSV row form and the settings file format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/lines.h"
#include "common/text.h"
#include "fetch/csv_output.h"
#include "fetch/engine_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// BuildCsvLine puts every value in double quotes, the empty one too, joins the values with commas
// and ends the line with CR LF; the FromUtf8 value shows that code page bytes are copied inside
// the quotes unchanged.
TEST(CsvLine, QuotesEveryShiftJisValueAndEndsWithCrLf) {
  EXPECT_EQ(BuildCsvLine({"A", "B"}) + BuildCsvLine({FromUtf8("東京都"), "a,b", "say \"hi\"", ""}),
            "\"A\",\"B\"\r\n\"\x93\x8c\x8b\x9e\x93\x73\",\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n");
}

// Every quote byte is doubled, also one that a broken character puts after a lead byte: a reader
// that meets the undoubled byte would end the field there.
TEST(CsvLine, DoublesEveryQuoteByte) {
  // Each case is one field: value is its raw bytes and expected is the whole line that
  // BuildCsvLine makes from it.
  struct Case {
    std::string value, expected;
  };
  const std::vector<Case> cases = {
      {"\"", "\"\"\"\"\r\n"},
      {"a\"\"b", "\"a\"\"\"\"b\"\r\n"},
      {"\x81\"x", "\"\x81\"\"x\"\r\n"},
      {"\x9f\"", "\"\x9f\"\"\"\r\n"},
  };
  // Worked case: a"" b with no space gives "a""""b" plus CR LF, because each of the two quote
  // bytes is doubled and then the field is quoted.
  for (const auto& c : cases) EXPECT_EQ(BuildCsvLine({c.value}), c.expected) << c.value;
}

TEST(CsvLine, HeaderRowsHoldEveryTitle) {
  EXPECT_EQ(
      BuildCsvLine(HeaderRow(scMcDonalds)),
      FromUtf8("\"店舗コード\",\"店舗名\",\"店舗名カナ\",\"郵便番号\",\"住所\",\"電話番号\","
               "\"平日営業時間\",\"土曜営業時間\",\"休日営業時間\",\"提供サービス\",\"最寄駅\","
               "\"座席数\",\"駐車場台数\",\"備考その他\",\"緯度（世界測地系）\","
               "\"経度（世界測地系）\",\"詳細ページURL\"\r\n"));
  // Only the column counts and a few titles are checked for these two chains; the McDonald's row
  // above is checked in full.
  EXPECT_EQ(HeaderRow(scMosBurger).size(), 18u);
  EXPECT_EQ(ToUtf8(HeaderRow(scMosBurger)[11]), "無線LAN");
  const auto kfc = HeaderRow(scKfc);
  // ASSERT rather than EXPECT, so the indexes up to 23 below are never read past the end of a
  // shorter row.
  ASSERT_EQ(kfc.size(), 28u);
  EXPECT_EQ(ToUtf8(kfc[7]), "共通ポイント「Ponta」");
  EXPECT_EQ(ToUtf8(kfc[11]), "スマホ決済（QRコード）");
  EXPECT_EQ(ToUtf8(kfc[14]), "KFC a.m. ケンタッキーモーニング");
  EXPECT_EQ(ToUtf8(kfc[23]), "UberEats対応");
}

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  // Section and key names match without regard to case, values are trimmed of spaces, and LF and
  // CR LF line ends both work; SelShop in [Other] must not leak into Config.
  const IniFile ini = IniFile::Parse(
      "; comment\r\n[config]\r\n selshop = 2 \r\nArea=0010\r\n[Sites]\nMosBurger=http://x/\n"
      "[Other]\nSelShop=9\n");
  EXPECT_EQ(ini.ReadInteger("Config", "SelShop", 0), 2);
  // Values come back as text, so the leading zeros in 0010 stay.
  EXPECT_EQ(ini.ReadString("Config", "Area", ""), "0010");
  EXPECT_EQ(ini.ReadString("Config", "Missing", "d"), "d");
  // 1x is not a whole integer, so ReadInteger returns its default; a line with no equals sign
  // gives the key no value at all.
  const IniFile bad = IniFile::Parse("[Config]\nSelShop=1x\nArea\n");
  EXPECT_EQ(bad.ReadInteger("Config", "SelShop", 0), 0);
  EXPECT_FALSE(bad.Read("Config", "Area").has_value());

  // ReadEngineSettings drops the trailing slash of a site address, falls back to a built-in
  // address for McDonalds, and leaves KfcList empty when the key is missing.
  const EngineSettings settings = ReadEngineSettings(ini);
  EXPECT_EQ(settings.sites.mosBurger, "http://x");
  EXPECT_EQ(settings.sites.mcdonalds, "https://map.mcdonalds.co.jp");
  EXPECT_EQ(settings.sites.kfcList, "");
}

TEST(EngineSettingsRead, DownloadLimitsFallBackToTheDefaultsUnlessPositive) {
  // 1048576 bytes; MaxMegabytes=3 becomes 3145728 bytes.
  constexpr std::int64_t kMiB = 1024 * 1024;
  struct Case {
    std::string section;
    long totalSeconds;
    std::int64_t maxBytes;
  };
  // A value is used only when it is a positive whole number in range: zero, a negative, a word, a
  // fraction, an empty value and 99999999999 all give 300 seconds and 100 MiB, while 4096 is still
  // taken.
  const std::vector<Case> cases = {
      {"", 300, 100 * kMiB},
      {"[Download]\nTimeoutSeconds=20\nMaxMegabytes=3\n", 20, 3 * kMiB},
      {"[download]\ntimeoutseconds = 4000 \nmaxmegabytes=4096\n", 4000, 4096 * kMiB},
      {"[Download]\nTimeoutSeconds=0\nMaxMegabytes=-5\n", 300, 100 * kMiB},
      {"[Download]\nTimeoutSeconds=ten\nMaxMegabytes=2.5\n", 300, 100 * kMiB},
      {"[Download]\nTimeoutSeconds=\nMaxMegabytes=99999999999\n", 300, 100 * kMiB},
  };
  for (const Case& c : cases) {
    const DownloadLimits limits = ReadEngineSettings(IniFile::Parse(c.section)).download;
    EXPECT_EQ(limits.totalSeconds, c.totalSeconds) << c.section;
    EXPECT_EQ(limits.maxBytes, c.maxBytes) << c.section;
    // The connect and stall limits have no keys here and stay at 30 and 60 whatever the section
    // says.
    EXPECT_EQ(limits.connectSeconds, 30) << c.section;
    EXPECT_EQ(limits.stallSeconds, 60) << c.section;
  }
}

TEST(IniFile, WritesKeysAndKeepsEverythingElse) {
  IniFile ini = IniFile::Parse("; keep me\n[Sites]\nKfcList=http://list\n[Config]\nSelShop=0\n");
  // Write changes an existing key where it stands, adds a new key at the end of its section and a
  // new section at the end of the file; Serialize writes CR LF and keeps the comment.
  ini.Write("Config", "SelShop", "2");
  ini.Write("Config", "Area", "01");
  ini.Write("New", "Key", "v");
  EXPECT_EQ(ini.Serialize(),
            "; keep me\r\n[Sites]\r\nKfcList=http://list\r\n[Config]\r\nSelShop=2\r\nArea=01\r\n"
            "[New]\r\nKey=v\r\n");

  TempDir dir;
  ASSERT_TRUE(ini.Save(dir.Db() / "qrn.ini"));
  EXPECT_EQ(IniFile::Load(dir.Db() / "qrn.ini").ReadString("Sites", "KfcList", ""), "http://list");
  // Save reports failure when the folder of the target does not exist.
  EXPECT_FALSE(ini.Save(dir.Path() / "missing" / "qrn.ini"));
}

// An editor that writes a UTF-8 byte order mark: the first section still reads, and a save keeps
// the mark once, in front, with everything still read the same.
TEST(IniFile, AByteOrderMarkHidesNoSection) {
  const std::string marked =
      "\xEF\xBB\xBF[Sites]\r\nMosBurger=http://marked/\r\n[Config]\r\nSelShop=1\r\n";
  // The same checks run with the mark and without it, so a difference between the two shows as a
  // failure in only one trace.
  for (const std::string& content : {marked, marked.substr(3)}) {
    SCOPED_TRACE(content.substr(0, 3) == "\xEF\xBB\xBF" ? "with mark" : "without");
    IniFile ini = IniFile::Parse(content);
    EXPECT_EQ(ReadEngineSettings(ini).sites.mosBurger, "http://marked");
    // Serialize gives back exactly the text that was parsed, mark included.
    EXPECT_EQ(ini.Serialize(), content);
    ini.Write("Sites", "KfcList", "http://list");
    TempDir dir;
    ASSERT_TRUE(ini.Save(dir.Db() / "qrn.ini"));
    const std::string saved = ReadFileBytes(dir.Db() / "qrn.ini");
    // rfind returns 0 only when the one mark is at the front, and npos shows that no mark was
    // added to a file that had none.
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF"),
              content.substr(0, 3) == "\xEF\xBB\xBF" ? 0 : std::string::npos);
    const IniFile again = IniFile::Load(dir.Db() / "qrn.ini");
    // ReadString keeps the trailing slash; only ReadEngineSettings trims it.
    EXPECT_EQ(again.ReadString("Sites", "MosBurger", ""), "http://marked/");
    EXPECT_EQ(again.ReadString("Sites", "KfcList", ""), "http://list");
    EXPECT_EQ(again.ReadInteger("Config", "SelShop", 0), 1);
  }
}

// A save that cannot be made says which step failed and why, and leaves the file it would have
// replaced as it was. Folders stand in the way, which stops root as well.
TEST(IniFile, AFailedSaveSaysWhyAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    const char* settings;  // relative to the test's folder
    const char* folder;    // made before the save
    std::string says;      // "{ini}" stands for the settings file
  };
  const std::vector<Case> cases = {
      {"its folder is missing", "missing/qrn.ini", nullptr,
       "設定ファイルの一時ファイル {ini}.new を作成できません（フォルダーがありません）。"},
      {"a folder has its name", "db/qrn.ini", "db/qrn.ini",
       "設定ファイル {ini} を置き換えられません（フォルダーです）。"},
      {"a folder has the temporary file's name", "db/qrn.ini", "db/qrn.ini.new",
       "設定ファイルの一時ファイル {ini}.new を作成できません（フォルダーです）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path ini = dir.Path() / c.settings;
    const std::string old = "[Config]\r\nSelShop=1\r\n";
    if (c.folder) std::filesystem::create_directory(dir.Path() / c.folder);
    // The old file is written only when its folder exists and no test folder holds its name, so
    // the first case has no old file to compare.
    if (std::filesystem::exists(ini.parent_path()) && !std::filesystem::exists(ini)) {
      std::ofstream(ini, std::ios::binary) << old;
    }
    IniFile changed = IniFile::Parse(old);
    changed.Write("Config", "SelShop", "2");

    // The expected messages show that Save makes the temporary file named with .new first and then
    // uses it to replace the settings file.
    const Result<void> saved = changed.Save(ini);
    ASSERT_FALSE(saved);
    std::string says = c.says;
    says.replace(says.find("{ini}"), 5, ini.string());
    EXPECT_EQ(saved.Message(), says);
    if (std::filesystem::is_regular_file(ini)) {
      EXPECT_EQ(ReadFileBytes(ini), old);
    }
    const std::filesystem::path temporary = ini.string() + ".new";
    // When the temporary name is the test's own folder, that folder is expected to stay, so only
    // in the other cases is the absence checked.
    if (!std::filesystem::is_directory(temporary)) {
      EXPECT_FALSE(std::filesystem::exists(temporary)) << "no temporary file is left";
    }
  }
}

// A settings file or a page file that is a folder or cannot be read: a message, never an abort.
TEST(IniFile, AFolderOrAnUnreadableFileIsAnErrorThatSaysWhich) {
  TempDir dir;
  const std::filesystem::path ini = dir.Db() / "qrn.ini";
  // Open succeeds for a missing file, which then reads as empty.
  ASSERT_TRUE(IniFile::Open(ini)) << "a missing file is no error: every key has its default";
  EXPECT_EQ(IniFile::Open(ini).Value().ReadString("Sites", "MosBurger", "d"), "d");

  std::filesystem::create_directory(ini);
  const Result<IniFile> folder = IniFile::Open(ini);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.Message().find("フォルダ"), std::string::npos) << folder.Message();
  EXPECT_NE(folder.Message().find(ini.string()), std::string::npos) << folder.Message();
  // Load gives an empty file rather than an error where Open reports the folder.
  EXPECT_EQ(IniFile::Load(ini).Serialize(), "");
  std::filesystem::remove(ini);

  { std::ofstream(ini) << "[Config]\nSelShop=1\n"; }
  std::filesystem::permissions(ini, std::filesystem::perms::none);
  // Root can read a file with no permissions, so the unreadable case cannot be made there.
  if (std::ifstream(ini)) GTEST_SKIP() << "running as root: every file is readable";
  const Result<IniFile> unreadable = IniFile::Open(ini);
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.Message().find("アクセス権"), std::string::npos) << unreadable.Message();
}

TEST(Lines, AFolderReadsAsNoLines) {
  TempDir dir;
  const std::filesystem::path page = dir.Db() / "tmp.dat";
  std::filesystem::create_directory(page);
  // A folder in place of the page file gives no lines and an empty first line, not a failure.
  EXPECT_TRUE(ReadLines(page).empty());
  EXPECT_EQ(ReadFirstLine(page), "");
}

}  // namespace
}  // namespace tovanel
