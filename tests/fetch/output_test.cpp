// Every output format, written from the three chains' rows and read back by readers that share no
// code with ours: iconv for the UTF-8 CSV, openpyxl for the workbook, Python's json for GeoJSON.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#else
#include <io.h>
// _pclose gives the exit code itself.
#define WIFEXITED(status) true
#define WEXITSTATUS(status) (status)
// Whether a descriptor is open.
#define F_GETFD 1
// Gives -1 when _get_osfhandle finds no handle for the descriptor and 0 otherwise; the second
// argument is never read.
inline int fcntl(int descriptor, int) {
  return _get_osfhandle(descriptor) == -1 ? -1 : 0;
}
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "fetch/csv_output.h"
#include "fetch/fetch_worker.h"
#include "fetch/output_file.h"
#include "fetch/store_output.h"
#include "tests/support/engine_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::ParseCsv;
using testing::ReadFileBytes;
using testing::TempDir;
using Row = std::vector<std::string>;

// The three-byte UTF-8 byte order mark, which starts the UTF-8 CSV file and is absent from its
// text form.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The base put into the fixtures' addresses. Both the expected files and the rows written use it,
// so their bytes agree.
constexpr std::string_view kBase = "http://127.0.0.1:1";

// ---- running the independent readers ----

struct CommandResult {
  // Stays -1 when popen fails or the command did not exit normally.
  int status = -1;
  std::string output;
};

// Wraps text in single quotes for a POSIX shell, turning each ' into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads the command's whole output until end of file, then pclose waits for it to end. A command
// that cannot start leaves status -1 and no output.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, count);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Two hex digits make one byte, so "4142" gives "AB". A lone trailing digit is dropped, and a pair
// that is not hex makes stoi throw.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Splits at every tab and keeps empty fields: "a\t\tb" gives {"a", "", "b"} and "" gives {""}. The
// last field is taken with npos - start as its length, which reaches the end of the line.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// What read_output.py prints, one fact a line split at tabs; empty when the reader refused.
std::vector<std::vector<std::string>> ReadBack(std::string_view kind,
                                               const std::filesystem::path& path) {
  // 2>&1 merges the reader's errors into its output, so a refusal shows in the failed assertion
  // below.
  const CommandResult read =
      RunCommand(ShellQuoted(TOVANEL_PYTHON) + " " + ShellQuoted(TOVANEL_OUTPUT_READER) + " " +
                 std::string(kind) + " " + ShellQuoted(path.string()) + " 2>&1");
  EXPECT_EQ(read.status, 0) << read.output;
  if (read.status != 0) return {};
  std::vector<std::vector<std::string>> facts;
  std::size_t start = 0;
  // A final newline adds no empty fact: after the last line, start equals the size and the loop
  // stops.
  while (start < read.output.size()) {
    std::size_t end = read.output.find('\n', start);
    if (end == std::string::npos) end = read.output.size();
    facts.push_back(SplitTabs(read.output.substr(start, end - start)));
    start = end + 1;
  }
  return facts;
}

// CP932 to UTF-8. A failure is recorded, but whatever iconv printed is still returned.
std::string Iconv932ToUtf8(const std::filesystem::path& path) {
  const CommandResult converted =
      RunCommand("iconv -f CP932 -t UTF-8 " + ShellQuoted(path.string()));
  EXPECT_EQ(converted.status, 0) << "iconv refused " << path;
  return converted.output;
}

// ---- the rows of each chain ----

struct ChainCase {
  StoreChain chain;
  std::string fixture;  // the expected CSV of the chain's collector tests
};

// Built once. Tests index this list as [0] McDonald's, [1] MOS Burger and [2] KFC, so the order
// matters.
const std::vector<ChainCase>& ChainCases() {
  static const std::vector<ChainCase> cases = {
      {scMcDonalds, "mcdonalds/expected_tokyo.csv"},
      {scMosBurger, "mos/expected_tokyo_kyoto.csv"},
      {scKfc, "kfc/kfc_expected.csv"},
  };
  return cases;
}

// The rows as the worker hands them over (Shift_JIS) and as a reader should see them (UTF-8).
struct RowTable {
  // Row 0 of both tables is the header; sjis feeds the outputs, utf8 is what a reader should find.
  std::vector<Row> sjis;
  std::vector<Row> utf8;
  // Column indexes of the chain's latitude and longitude, so checks can find the coordinate cells.
  std::size_t latitude = 0, longitude = 0;
};

// Rows that trip up spreadsheets and JSON: leading zeros, marks, empty and unreadable
// coordinates, quotes, a backslash, NUL, control characters, the characters that differ
// between Shift_JIS tables, and values a spreadsheet would take for a formula (a workbook keeps
// them as text, a CSV exactly as given).
std::vector<Row> AwkwardRows(StoreChain chain) {
  struct Awkward {
    std::string code, name, telephone, postalCode, latitude, longitude, detailUrl;
  };
  // Each entry fills only seven roles and leaves the rest empty. std::string("a\0b", 3) keeps the
  // NUL, which a plain literal would end at.
  const std::vector<Awkward> awkward = {
      {"00012", "〇", "×", "〒001-0001", "35.681236", "139.767125", "say \"hi\", C:\\tmp"},
      {"0", std::string("a\0b", 3), "タブ\tと\x01制御", "～－①髙", "", "", "\"\""},
      {"0123", "011-000-0000", "", "", "不明", "139.7", "\\"},
      {"0000", "", "", "", " -35.5 ", "-0.25", ""},
      {"0001", "", "", "", "91", "181", ""},
      {"=1+2", "+81-3-0000-0000", "-5", "=HYPERLINK(\"http://x.invalid\")", "", "", "@SUM(A1:A2)"},
  };
  std::vector<Row> rows;
  for (const Awkward& a : awkward) {
    // As wide as the chain's header, so every column exists even though only seven are set.
    Row row(HeaderTitles(chain).size());
    row[ColumnOf(chain, ColumnRole::Code)] = a.code;
    row[ColumnOf(chain, ColumnRole::Name)] = a.name;
    row[ColumnOf(chain, ColumnRole::Telephone)] = a.telephone;
    row[ColumnOf(chain, ColumnRole::PostalCode)] = a.postalCode;
    row[ColumnOf(chain, ColumnRole::Latitude)] = a.latitude;
    row[ColumnOf(chain, ColumnRole::Longitude)] = a.longitude;
    row[ColumnOf(chain, ColumnRole::DetailUrl)] = a.detailUrl;
    rows.push_back(row);
  }
  return rows;
}

// The fixture is written to a file only so iconv can convert it. The awkward rows are added in
// Shift_JIS for writing, while their UTF-8 source text is kept as what a reader should see.
RowTable TableOf(const ChainCase& c, bool withAwkwardRows = true) {
  TempDir dir;
  const std::string fixture = testing::ReadFixtureWithBase(c.fixture, std::string(kBase));
  std::ofstream(dir.Path() / "fixture.csv", std::ios::binary) << fixture;
  RowTable table;
  table.sjis = ParseCsv(fixture);
  table.utf8 = ParseCsv(Iconv932ToUtf8(dir.Path() / "fixture.csv"));
  EXPECT_EQ(table.utf8.size(), table.sjis.size());
  EXPECT_EQ(table.sjis.front(), HeaderRow(c.chain)) << "the fixture starts with the header";
  table.latitude = ColumnOf(c.chain, ColumnRole::Latitude);
  table.longitude = ColumnOf(c.chain, ColumnRole::Longitude);
  if (withAwkwardRows) {
    for (Row& row : AwkwardRows(c.chain)) {
      Row sjis;
      for (const std::string& value : row) sjis.push_back(FromUtf8(value));
      table.sjis.push_back(sjis);
      table.utf8.push_back(row);
    }
  }
  return table;
}

RunFigures FiguresOf(StoreChain chain, int rows) {
  RunFigures figures;
  figures.chain = chain;
  figures.started = std::chrono::system_clock::now() - std::chrono::minutes(3);
  figures.ended = std::chrono::system_clock::now();
  figures.rowsWritten = rows;
  // Two stores more than were written, with one of nine downloads failing, so the run reads as
  // incomplete. The facts-sheet test expects rows + 2 and 1 from these figures.
  figures.storesExpected = rows + 2;
  figures.downloadsTried = 9;
  figures.downloadsHttpError = 1;
  figures.prefecturesTicked = 2;
  figures.prefecturesDone = 2;
  figures.prefectures = {{.name = "北海道"}, {.name = "東京都"}};
  return figures;
}

void WriteAll(OutputFormat format, StoreChain chain, const std::vector<Row>& rows,
              const std::filesystem::path& path) {
  // Every row is written, the header included; Close is told rows.size() - 1 stores, because the
  // first row is the header.
  auto output = MakeStoreOutput(format, chain);
  ASSERT_TRUE(output->Open(path).Ok()) << path;
  for (const Row& row : rows) output->WriteRow(row);
  const auto closed = output->Close(FiguresOf(chain, static_cast<int>(rows.size()) - 1));
  ASSERT_TRUE(closed.Ok()) << closed.Message();
  EXPECT_FALSE(output->Failed());
}

std::string WithoutByte(std::string text, char byte) {
  // Removes every copy of the byte, not just the first.
  std::erase(text, byte);
  return text;
}

// What a workbook cell holds of a value: NUL and the control characters XML cannot carry go.
std::string XlsxText(const std::string& utf8) {
  std::string text = utf8;
  // Tab, LF and CR stay. The unsigned cast keeps the bytes of multibyte UTF-8 (0x80 and up) from
  // counting as control characters.
  std::erase_if(text, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
  return text;
}

// The number a coordinate cell should hold. Blanks are trimmed, the whole text must parse, and its
// size must not pass the limit. So " -35.5 " gives -35.5; "91" against 90 gives nothing; "不明"
// makes stod throw, which also gives nothing.
std::optional<double> Coordinate(const std::string& text, double limit) {
  try {
    std::size_t used = 0;
    const std::string trimmed = TrimBlanks(text);
    const double value = std::stod(trimmed, &used);
    if (used != trimmed.size() || std::abs(value) > limit) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// Turns a 0-based column into spreadsheet letters with no zero digit. 0 gives A and 25 gives Z.
// For 26: n = 27 adds 'A', then n = 1 adds 'A', giving "AA".
std::string ColumnLetters(std::size_t column) {
  std::string letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

// The cell of the chain's column of the role in a sheet row (1-based), e.g. "A3".
std::string CellOf(StoreChain chain, ColumnRole role, std::size_t row) {
  return ColumnLetters(ColumnOf(chain, role)) + std::to_string(row);
}

// ---- the Shift_JIS and UTF-8 CSV ----

TEST(ShiftJisCsvOutput, WritesTheCollectorsFileByteForByte) {
  for (const ChainCase& c : ChainCases()) {
    TempDir dir;
    const RowTable table = TableOf(c, false);
    WriteAll(OutputFormat::ShiftJisCsv, c.chain, table.sjis, dir.Path() / "out.csv");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "out.csv"),
              testing::ReadFixtureWithBase(c.fixture, std::string(kBase)))
        << c.fixture;
  }
}

TEST(ShiftJisCsvOutput, DropsNulBytesAndKeepsEverythingElse) {
  TempDir dir;
  // NUL bytes go wherever they are, even between two bytes of one character, which are then
  // joined. Every value is quoted, inner quotes are doubled, and rows end in CR LF.
  WriteAll(OutputFormat::ShiftJisCsv, scKfc,
           {{std::string("\0a\0", 3), "b"}, {std::string("\x81\0\x5a", 3), "\"c\""}},
           dir.Path() / "out.csv");
  EXPECT_EQ(ReadFileBytes(dir.Path() / "out.csv"), "\"a\",\"b\"\r\n\"\x81\x5a\",\"\"\"c\"\"\"\r\n");
}

TEST(Utf8CsvOutput, IsTheShiftJisFileThroughIconvAfterAByteOrderMark) {
  for (const ChainCase& c : ChainCases()) {
    TempDir dir;
    const RowTable table = TableOf(c);
    WriteAll(OutputFormat::ShiftJisCsv, c.chain, table.sjis, dir.Path() / "sjis.csv");
    // Both files come from the same Shift_JIS rows, so the UTF-8 file must equal the byte order
    // mark plus iconv's conversion of the other.
    WriteAll(OutputFormat::Utf8Csv, c.chain, table.sjis, dir.Path() / "utf8.csv");
    const std::string utf8 = ReadFileBytes(dir.Path() / "utf8.csv");
    EXPECT_EQ(utf8, std::string(kByteOrderMark) + Iconv932ToUtf8(dir.Path() / "sjis.csv"))
        << c.fixture;
    // Read back, every value is the UTF-8 text without its NUL bytes.
    const std::vector<Row> rows = ParseCsv(utf8.substr(kByteOrderMark.size()));
    ASSERT_EQ(rows.size(), table.utf8.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      Row expected;
      // The expected values are the UTF-8 source text minus NUL bytes, matching what the Shift_JIS
      // test shows being dropped.
      for (const std::string& value : table.utf8[r]) expected.push_back(WithoutByte(value, '\0'));
      EXPECT_EQ(rows[r], expected) << c.fixture << " row " << r;
    }
  }
}

// The text form for a pipe or a terminal: the UTF-8 file without its mark, each CR LF ending a
// row an LF (a line break inside a value stays as the site gave it).
TEST(Utf8CsvOutput, AsTextHasNoMarkAndEndsEveryRowWithLf) {
  for (const ChainCase& c : ChainCases()) {
    TempDir dir;
    std::vector<Row> rows = TableOf(c).sjis;
    // A row whose every value holds a CR LF, so row ends can be told from line breaks inside
    // values.
    rows.push_back(Row(rows[0].size(), "a\r\nb"));
    WriteAll(OutputFormat::Utf8Csv, c.chain, rows, dir.Path() / "utf8.csv");
    WriteAll(OutputFormat::Utf8CsvText, c.chain, rows, dir.Path() / "text.csv");
    std::string expected = ReadFileBytes(dir.Path() / "utf8.csv").substr(kByteOrderMark.size());
    // Every value is quoted, so a quote followed by CR LF ends a row, and the CR after it is
    // removed. An embedded "a\r\nb" has no quote before its CR and keeps it. The search restarts
    // at the shortened quote, which no longer matches.
    for (auto at = expected.find("\"\r\n"); at != std::string::npos;
         at = expected.find("\"\r\n", at))
      expected.erase(at + 1, 1);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "text.csv"), expected) << c.fixture;
    // Shows that the embedded break survived in the expected text, so the comparison above covers
    // it.
    EXPECT_NE(expected.find("a\r\nb"), std::string::npos);
  }
}

// ---- the workbook ----

struct Workbook {
  std::vector<std::string> sheets;
  // Keyed by sheet name: the frozen cell and the auto-filter range, both as the reader prints
  // them.
  std::map<std::string, std::string> freeze, filter;
  std::map<std::string, std::map<std::string, double>> widths;  // sheet, column letters
  // type is the reader's name for the cell's value, e.g. "str", "float", "int" or "datetime"; bold
  // is "bold" or "plain"; numberFormat is the format code.
  struct Cell {
    std::string type, bold, numberFormat, value;  // value: UTF-8, or the number as Python shows it
  };
  // A cell the reader did not report is absent, which the checks treat as a blank cell.
  std::map<std::string, std::map<std::string, Cell>> cells;  // sheet, coordinate
};

// The first field of a fact names its kind. Sheet names and text values come hex-encoded and are
// decoded here, while numbers come as printed. Kinds not listed are skipped.
Workbook ReadWorkbook(const std::filesystem::path& path) {
  Workbook book;
  for (const auto& fact : ReadBack("xlsx", path)) {
    if (fact[0] == "sheets") {
      for (std::size_t i = 1; i < fact.size(); ++i) book.sheets.push_back(FromHex(fact[i]));
    } else if (fact[0] == "freeze") {
      book.freeze[FromHex(fact[1])] = fact[2];
    } else if (fact[0] == "filter") {
      book.filter[FromHex(fact[1])] = fact[2];
    } else if (fact[0] == "width") {
      book.widths[FromHex(fact[1])][fact[2]] = std::stod(fact[3]);
    } else if (fact[0] == "cell") {
      const bool text = fact[3] == "str";
      book.cells[FromHex(fact[1])][fact[2]] = {fact[3], fact[4], fact[5],
                                               text ? FromHex(fact[6]) : fact[6]};
    }
  }
  return book;
}

TEST(XlsxOutput, KeepsEveryValueAsTextButTheCoordinates) {
  for (const ChainCase& c : ChainCases()) {
    SCOPED_TRACE(c.fixture);
    TempDir dir;
    const RowTable table = TableOf(c);
    WriteAll(OutputFormat::Xlsx, c.chain, table.sjis, dir.Path() / "out.xlsx");
    const Workbook book = ReadWorkbook(dir.Path() / "out.xlsx");
    const std::string sheet(ChainLabel(c.chain));
    // Two sheets in this order: the chain's label, then the facts sheet.
    ASSERT_EQ(book.sheets, (std::vector<std::string>{sheet, "取得情報"}));
    const std::size_t columns = table.utf8.front().size();
    EXPECT_EQ(book.freeze.at(sheet), "A2");
    // The filter runs from A1 to the last column of the last row. With 18 columns and 3 rows it is
    // "A1:R3", as the cancelled-run test expects.
    EXPECT_EQ(book.filter.at(sheet),
              "A1:" + ColumnLetters(columns - 1) + std::to_string(table.utf8.size()));

    const auto& cells = book.cells.at(sheet);
    std::size_t numbers = 0;
    for (std::size_t r = 0; r < table.utf8.size(); ++r) {
      for (std::size_t col = 0; col < columns; ++col) {
        // Table row r is sheet row r + 1, because sheet rows count from 1.
        const std::string where = ColumnLetters(col) + std::to_string(r + 1);
        const std::string& value = table.utf8[r][col];
        const auto found = cells.find(where);
        std::optional<double> number;
        // Only data rows get numbers, and only when the value parses within ±90 or ±180. "91" in
        // the latitude column stays the text "91", while " -35.5 " becomes -35.5.
        if (r > 0 && col == table.latitude) number = Coordinate(value, 90);
        if (r > 0 && col == table.longitude) number = Coordinate(value, 180);
        if (number) {
          ASSERT_NE(found, cells.end()) << where;
          EXPECT_EQ(found->second.type, "float") << where << " " << value;
          EXPECT_DOUBLE_EQ(std::stod(found->second.value), *number) << where;
          ++numbers;
        } else if (XlsxText(value).empty()) {
          EXPECT_EQ(found, cells.end()) << where << " should be blank";
        } else {
          ASSERT_NE(found, cells.end()) << where;
          EXPECT_EQ(found->second.type, "str") << where;
          EXPECT_EQ(found->second.value, XlsxText(value)) << where;
          // The "@" format keeps a value such as "00012" or "=1+2" as text when it is edited.
          EXPECT_EQ(found->second.numberFormat, "@") << where << " stays text when edited";
          EXPECT_EQ(found->second.bold, r == 0 ? "bold" : "plain") << where;
        }
      }
    }
    EXPECT_GE(numbers, 4u) << "the fixture and the awkward rows hold coordinates";
    // The six awkward rows take the last table indexes, size-6 to size-1, which are sheet rows
    // size-5 to size; so the first of them is in sheet row size-5.
    const std::size_t firstAwkward = table.utf8.size() - 5;
    // The leading zeros survive, because the code is stored as text.
    EXPECT_EQ(cells.at(CellOf(c.chain, ColumnRole::Code, firstAwkward)).value, "00012");
    EXPECT_EQ(cells.at(CellOf(c.chain, ColumnRole::Name, firstAwkward)).value, "〇");

    // Every column is wide enough for its header, and the address wider than the code.
    const auto& widths = book.widths.at(sheet);
    // One width for every column, and for no other.
    ASSERT_EQ(widths.size(), columns);
    EXPECT_GT(widths.at(ColumnLetters(ColumnOf(c.chain, ColumnRole::Address))),
              widths.at(ColumnLetters(ColumnOf(c.chain, ColumnRole::Code))));
    for (std::size_t col = 0; col < columns; ++col) {
      EXPECT_GE(widths.at(ColumnLetters(col)), 6) << ColumnLetters(col);
    }
    // Two width units for each of the nine full-width characters in the latitude header.
    EXPECT_GE(widths.at(ColumnLetters(table.latitude)), 2.0 * 9) << "緯度（世界測地系）";
  }
}

TEST(XlsxOutput, TheFactsSheetTellsTheRun) {
  TempDir dir;
  // MOS Burger rows with the awkward rows added. B5, B6 and B7 then follow from FiguresOf: the
  // rows written, rows + 2, and the one HTTP error.
  const RowTable table = TableOf(ChainCases()[1]);
  WriteAll(OutputFormat::Xlsx, scMosBurger, table.sjis, dir.Path() / "out.xlsx");
  const Workbook book = ReadWorkbook(dir.Path() / "out.xlsx");
  const auto& facts = book.cells.at("取得情報");
  // Gives "type:value", or "(none)" for a missing cell, so a missing cell shows in the failure
  // message.
  const auto value = [&facts](const std::string& where) {
    const auto found = facts.find(where);
    return found == facts.end() ? std::string("(none)")
                                : found->second.type + ":" + found->second.value;
  };
  const int rows = static_cast<int>(table.sjis.size()) - 1;
  EXPECT_EQ(value("A1"), "str:チェーン");
  EXPECT_EQ(value("B1"), "str:モスバーガー店舗");
  EXPECT_EQ(value("A2"), "str:都道府県");
  EXPECT_EQ(value("B2"), "str:北海道、東京都");
  // Start and end are written as dates and times; their values come from the clock and are not
  // compared.
  EXPECT_EQ(facts.at("B3").type, "datetime");
  EXPECT_EQ(facts.at("B4").type, "datetime");
  EXPECT_EQ(value("A5"), "str:書き込んだ店舗数");
  EXPECT_EQ(value("B5"), "int:" + std::to_string(rows));
  EXPECT_EQ(value("A6"), "str:予定の店舗数");
  EXPECT_EQ(value("B6"), "int:" + std::to_string(rows + 2));
  EXPECT_EQ(value("A7"), "str:失敗したページ数");
  EXPECT_EQ(value("B7"), "int:1");
  EXPECT_EQ(value("A8"), "str:結果");
  EXPECT_EQ(value("B8"), "str:未完了（書き込んだ行は残ります）");
}

// ---- GeoJSON ----

struct Feature {
  // "point" only when both coordinates were usable.
  std::string geometry;  // "null" or "point"
  double longitude = 0, latitude = 0;
  // In the order the reader lists them; the value is hex-decoded when its type is str.
  std::vector<std::pair<std::string, std::string>> properties;  // key, "type:value"
};

// The "collection" fact gives the top-level keys and the feature count, and the list is sized from
// it. Later facts index into it with at(), so a fact naming a feature past the count throws.
std::vector<Feature> ReadGeoJson(const std::filesystem::path& path, std::string* topLevel) {
  std::vector<Feature> features;
  for (const auto& fact : ReadBack("geojson", path)) {
    if (fact[0] == "collection") {
      *topLevel = fact[1];
      features.resize(std::stoul(fact[2]));
    } else if (fact[0] == "geometry") {
      Feature& feature = features.at(std::stoul(fact[1]));
      feature.geometry = fact[2];
      if (fact[2] == "point") {
        feature.longitude = std::stod(fact[3]);
        feature.latitude = std::stod(fact[4]);
      }
    } else if (fact[0] == "property") {
      const std::string value = fact[3] == "str" ? FromHex(fact[4]) : fact[4];
      features.at(std::stoul(fact[1]))
          .properties.emplace_back(FromHex(fact[2]), fact[3] + ":" + value);
    }
  }
  return features;
}

TEST(GeoJsonOutput, OneFeaturePerStoreWithLongitudeFirst) {
  const std::map<StoreChain, std::string> chainNames = {
      {scMcDonalds, "マクドナルド"}, {scMosBurger, "モスバーガー"}, {scKfc, "ケンタッキー"}};
  for (const ChainCase& c : ChainCases()) {
    SCOPED_TRACE(c.fixture);
    TempDir dir;
    const RowTable table = TableOf(c);
    WriteAll(OutputFormat::GeoJson, c.chain, table.sjis, dir.Path() / "out.geojson");
    std::string topLevel;
    const std::vector<Feature> features = ReadGeoJson(dir.Path() / "out.geojson", &topLevel);
    EXPECT_EQ(topLevel, "features,type");
    // One feature per data row; the header row gives none.
    ASSERT_EQ(features.size(), table.utf8.size() - 1);
    std::size_t points = 0;
    for (std::size_t f = 0; f < features.size(); ++f) {
      const Row& row = table.utf8[f + 1];
      const auto latitude = Coordinate(row[table.latitude], 90);
      const auto longitude = Coordinate(row[table.longitude], 180);
      // A point needs both coordinates in range. The awkward "91" and "181" give a null geometry,
      // while " -35.5 " and "-0.25" give a point.
      if (latitude && longitude) {
        ASSERT_EQ(features[f].geometry, "point") << f;
        EXPECT_DOUBLE_EQ(features[f].longitude, *longitude) << f;
        EXPECT_DOUBLE_EQ(features[f].latitude, *latitude) << f;
        ++points;
      } else {
        EXPECT_EQ(features[f].geometry, "null") << f << " " << row[table.latitude];
      }
      std::vector<std::pair<std::string, std::string>> expected;
      for (std::size_t col = 0; col < row.size(); ++col) {
        // Every column becomes a text property keyed by its header title, in column order,
        // coordinates included, with NUL bytes dropped; "chain" comes last.
        expected.emplace_back(table.utf8.front()[col], "str:" + WithoutByte(row[col], '\0'));
      }
      expected.emplace_back("chain", "str:" + chainNames.at(c.chain));
      EXPECT_EQ(features[f].properties, expected) << f;
    }
    // The fixture and the awkward rows always give at least two usable points.
    EXPECT_GE(points, 2u);
  }
}

TEST(GeoJsonOutput, ARunWithoutStoresIsAnEmptyCollection) {
  TempDir dir;
  // Only the header row: no features, but the collection still has both top-level keys.
  WriteAll(OutputFormat::GeoJson, scKfc, {HeaderRow(scKfc)}, dir.Path() / "out.geojson");
  std::string topLevel;
  EXPECT_TRUE(ReadGeoJson(dir.Path() / "out.geojson", &topLevel).empty());
  EXPECT_EQ(topLevel, "features,type");
}

// ---- standard output ----

// Runs write with standard output sent to a file, and gives that file's bytes.
template <class Write>
std::string CaptureStandardOutput(const std::filesystem::path& file, Write write) {
  // stdio is flushed before descriptor 1 is swapped, so earlier buffered output does not end up in
  // the file. The flush after write sends the run's buffered bytes there before descriptor 1 is
  // restored from the saved duplicate.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int target = ::open(file.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(target, STDOUT_FILENO);
  ::close(target);
  write();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return ReadFileBytes(file);
}

// Each format that can stream writes once to a file and once to standard output, and the two must
// match byte for byte.
TEST(StoreOutput, ADashWritesCsvAndGeoJsonToStandardOutput) {
  for (const OutputFormat format :
       {OutputFormat::ShiftJisCsv, OutputFormat::Utf8Csv, OutputFormat::GeoJson}) {
    TempDir dir;
    const RowTable table = TableOf(ChainCases()[0]);
    // The file written here is the reference that the captured output must equal.
    WriteAll(format, scMcDonalds, table.sjis, dir.Path() / "file");
    const std::string captured = CaptureStandardOutput(dir.Path() / "captured", [&] {
      WriteAll(format, scMcDonalds, table.sjis, std::string(kStandardOutputPath));
    });
    EXPECT_EQ(captured, ReadFileBytes(dir.Path() / "file")) << OutputFormatName(format);
    // The dash must not create a file by that name.
    EXPECT_FALSE(std::filesystem::exists(kStandardOutputPath));
  }
  // Standard output stays open for whatever the program prints after the run.
  EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
}

// A workbook cannot be streamed. Open refuses standard output, the output is marked failed, Close
// fails too, and no file named by the dash appears.
TEST(StoreOutput, AWorkbookCannotGoToStandardOutput) {
  auto output = MakeStoreOutput(OutputFormat::Xlsx, scKfc);
  const auto opened = output->Open(std::string(kStandardOutputPath));
  ASSERT_FALSE(opened.Ok());
  EXPECT_NE(opened.Message().find("標準出力"), std::string::npos);
  EXPECT_TRUE(output->Failed());
  EXPECT_FALSE(output->Close(FiguresOf(scKfc, 0)).Ok());
  EXPECT_FALSE(std::filesystem::exists(kStandardOutputPath));
}

// ---- failures ----

const std::vector<OutputFormat>& AllFormats() {
  // A copy of AllOutputFormats, made once, so the loops below cover every format the dialog
  // offers.
  static const std::vector<OutputFormat> formats(AllOutputFormats().begin(),
                                                 AllOutputFormats().end());
  return formats;
}

// Each format refuses a folder that is missing when it opens. The output then stays failed: a row
// written afterwards does not let Close succeed.
TEST(StoreOutput, AFolderThatIsMissingIsReportedAtOpen) {
  for (const OutputFormat format : AllFormats()) {
    auto output = MakeStoreOutput(format, scMcDonalds);
    const auto opened =
        output->Open("/nonexistent-folder/out" + std::string(OutputExtension(format)));
    ASSERT_FALSE(opened.Ok()) << OutputFormatName(format);
    EXPECT_NE(opened.Message().find("フォルダーがありません"), std::string::npos)
        << opened.Message();
    EXPECT_TRUE(output->Failed());
    output->WriteRow({"x"});
    EXPECT_FALSE(output->Close(FiguresOf(scMcDonalds, 0)).Ok());
  }
}

TEST(StoreOutput, ADeviceIsRefusedAndNeverWrittenBeside) {
  // The test needs the /dev/full character device, and skips where it is missing.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const OutputFormat format : AllFormats()) {
    SCOPED_TRACE(OutputFormatName(format));
    auto output = MakeStoreOutput(format, scMosBurger);
    const auto opened = output->Open("/dev/full");
    ASSERT_FALSE(opened.Ok());
    EXPECT_NE(opened.Message().find("通常のファイルではありません"), std::string::npos)
        << opened.Message();
    EXPECT_TRUE(output->Failed());
    EXPECT_FALSE(output->Close(FiguresOf(scMosBurger, 1)).Ok());
    // Refusing the device must neither remove nor replace it.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")) << "never removed";
    EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor("/dev/full")));
  }
}

#ifndef _WIN32
// A file size limit makes writes to a regular file fail like a full disk does.
class FileSizeLimit {
 public:
  // The limit is saved first so the destructor can put it back. Ignoring SIGXFSZ makes writes past
  // the limit fail with an error instead of ending the process. Only the soft limit changes.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the old handler, so SIGXFSZ is never handled the old way while the
  // lowered limit still holds.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// A write that fails part way (here a file size limit, as with a full disk) leaves the file that
// was there exactly as it was, and no temporary file.
TEST(StoreOutput, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
  // Used only to size a second limit: 0 bytes makes the very first write fail, and header.size() +
  // 10 lets the failure come after the first bytes rather than at them.
  const std::string header = BuildCsvLine(HeaderRow(scMcDonalds));
  for (const OutputFormat format :
       {OutputFormat::ShiftJisCsv, OutputFormat::Utf8Csv, OutputFormat::GeoJson}) {
    for (const rlim_t bytes : {rlim_t{0}, rlim_t{header.size() + 10}}) {
      SCOPED_TRACE(std::string(OutputFormatName(format)) + " " + std::to_string(bytes));
      TempDir dir;
      const auto path = dir.Path() / "out";
      // The earlier file, which must still be there byte for byte after the failed run.
      testing::WriteFileBytes(path, "last month");
      auto output = MakeStoreOutput(format, scMcDonalds);
      {
        FileSizeLimit limit(bytes);
        // Opening works even with a zero limit, so the failure shows at a write and not at Open.
        ASSERT_TRUE(output->Open(path).Ok());
        output->WriteRow(HeaderRow(scMcDonalds));
        output->WriteRow(Row(HeaderTitles(scMcDonalds).size(), "0123456789"));
        EXPECT_TRUE(output->Failed());
        // A row written after the failure must not make Close succeed.
        output->WriteRow(Row(HeaderTitles(scMcDonalds).size(), "later rows are ignored"));
        const auto closed = output->Close(FiguresOf(scMcDonalds, 1));
        ASSERT_FALSE(closed.Ok());
        EXPECT_NE(closed.Message().find("ファイルの大きさの上限"), std::string::npos)
            << closed.Message();
      }
      // Checked after the limit is lifted, so reading cannot fail because of it.
      EXPECT_EQ(ReadFileBytes(path), "last month");
      EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(path)));
    }
  }
}

// A small disk of its own (tmpfs), filled by the run: every format stops at the row that finds
// the disk full, says so, and leaves the earlier file and no temporary file.
class SmallDisk {
 public:
  // Mounts a 2 MiB tmpfs on the folder. This needs privileges; without them Mounted is false and
  // the test skips. Unmounting happens only if the mount worked.
  explicit SmallDisk(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    mounted_ = ::mount("tovanel-test", folder_.c_str(), "tmpfs", 0, "size=2m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount(folder_.c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

TEST(StoreOutput, AFullDiskStopsEveryFormatAndKeepsTheEarlierFile) {
  TempDir dir;
  SmallDisk disk(dir.Path() / "disk");
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
  for (const OutputFormat format : AllFormats()) {
    SCOPED_TRACE(OutputFormatName(format));
    const auto path = dir.Path() / "disk" / ("out" + std::string(OutputExtension(format)));
    testing::WriteFileBytes(path, "last month");
    auto output = MakeStoreOutput(format, scMcDonalds);
    ASSERT_TRUE(output->Open(path).Ok());
    output->WriteRow(HeaderRow(scMcDonalds));
    int rows = 0;
    // Rows of text that does not compress away, until the disk is full.
    std::string value;
    // Each number adds at most five digits.
    for (int i = 0; i < 20000; ++i) value += std::to_string(i * 7919 % 10007);
    // The 400-row cap ends the loop even if the disk never fills; Failed is checked right after.
    while (!output->Failed() && rows < 400) {
      output->WriteRow(Row(HeaderTitles(scMcDonalds).size(), value + std::to_string(rows)));
      ++rows;
    }
    EXPECT_TRUE(output->Failed()) << rows << " rows";
    const auto closed = output->Close(FiguresOf(scMcDonalds, rows));
    ASSERT_FALSE(closed.Ok());
    EXPECT_NE(closed.Message().find("ディスクの空きがありません"), std::string::npos)
        << closed.Message();
    EXPECT_EQ(ReadFileBytes(path), "last month");
    EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(path)));
    // Two formats share the .csv name, so the file is removed; each format then starts again from
    // "last month" on an emptied disk.
    std::filesystem::remove(path);
  }
}
#else
TEST(StoreOutput, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
  GTEST_SKIP() << "Windows has no file size limit to make a write fail";
}
TEST(StoreOutput, AFullDiskStopsEveryFormatAndKeepsTheEarlierFile) {
  GTEST_SKIP() << "Windows has no small disk (tmpfs) to fill";
}
#endif

// A run with no stores still keeps its file, which holds just the header: its Shift_JIS bytes, or
// the byte order mark plus the same header in UTF-8.
TEST(StoreOutput, ARunWithoutStoresKeepsItsHeaderOnlyFile) {
  for (const OutputFormat format : {OutputFormat::ShiftJisCsv, OutputFormat::Utf8Csv}) {
    TempDir dir;
    WriteAll(format, scKfc, {HeaderRow(scKfc)}, dir.Path() / "out.csv");
    const std::string bytes = ReadFileBytes(dir.Path() / "out.csv");
    const std::string header = BuildCsvLine(HeaderRow(scKfc));
    EXPECT_EQ(bytes, format == OutputFormat::Utf8Csv ? std::string(kByteOrderMark) + ToUtf8(header)
                                                     : header);
  }
}

// ---- ends of a run ----

// Until Close the rows live in a temporary file beside the target: an output dropped without it
// (a run that ended without rows) leaves the earlier file as it was and nothing beside it.
TEST(StoreOutput, AnOutputDroppedWithoutCloseLeavesTheEarlierFileUntouched) {
  // The KFC table: the header and its first two data rows are written below.
  const RowTable table = TableOf(ChainCases()[2]);
  for (const OutputFormat format : AllFormats()) {
    SCOPED_TRACE(OutputFormatName(format));
    TempDir dir;
    const auto path = dir.Path() / ("out" + std::string(OutputExtension(format)));
    testing::WriteFileBytes(path, "last month");
    {
      auto output = MakeStoreOutput(format, scKfc);
      ASSERT_TRUE(output->Open(path).Ok());
      // The temporary file exists from Open on, beside the target.
      EXPECT_TRUE(std::filesystem::exists(TemporaryPathFor(path)));
      for (std::size_t r = 0; r < 3; ++r) output->WriteRow(table.sjis[r]);
      EXPECT_EQ(ReadFileBytes(path), "last month") << "not replaced before the end";
    }
    // The output was destroyed without Close. The target must be untouched and the temporary file
    // gone.
    EXPECT_EQ(ReadFileBytes(path), "last month");
    EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(path)));
  }
}

// A run cancelled after its second store, through the real worker: each format holds the header
// and those two rows, and the workbook and the collection are closed properly.
TEST(StoreOutput, ACancelledRunLeavesAValidFileInEveryFormat) {
  for (const OutputFormat format : AllFormats()) {
    SCOPED_TRACE(OutputFormatName(format));
    TempDir dir;
    const auto path = dir.Path() / ("out" + std::string(OutputExtension(format)));
    testing::FetchRunOptions options;
    options.chain = scMosBurger;
    options.prefectures = {"北海道", "東京都"};
    options.outputPath = path.string();
    options.format = format;
    // Every prefecture gets the same listing.
    options.collector.listStores = [](WorkerThread&, const std::string&) {
      return StoreListing{5, 5};
    };
    // Each store writes one row whose code keeps a leading zero, then pauses 300 ms. onPause stops
    // the thread at pause index 1, after the second store's row, so the rows with codes "00" and
    // "01" are written.
    options.collector.collectStore = [](WorkerThread& thread, std::size_t index) {
      Row row(HeaderTitles(scMosBurger).size());
      row[ColumnOf(scMosBurger, ColumnRole::Code)] = "0" + std::to_string(index);
      row[ColumnOf(scMosBurger, ColumnRole::Latitude)] = "35.5";
      row[ColumnOf(scMosBurger, ColumnRole::Longitude)] = "139.25";
      thread.WriteStoreRow(row);
      thread.Pause(300);
    };
    options.onPause = [](TMyThread& thread, int index) {
      if (index == 1) thread.Terminate();
    };
    const testing::FetchRunResult result = testing::RunFetchForTest(options);
    EXPECT_EQ(result.outcome, FetchOutcome::Incomplete);
    EXPECT_GT(result.rowsWritten, 0);
    switch (format) {
      case OutputFormat::ShiftJisCsv:
      case OutputFormat::Utf8Csv:
      case OutputFormat::Utf8CsvText: {
        std::string bytes = ReadFileBytes(path);
        if (format == OutputFormat::Utf8Csv) {
          ASSERT_TRUE(bytes.starts_with(kByteOrderMark));
          bytes.erase(0, kByteOrderMark.size());
        }
        const auto rows = ParseCsv(bytes);
        // The header and two store rows; the third row is the second store.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2][ColumnOf(scMosBurger, ColumnRole::Code)], "01");
        break;
      }
      case OutputFormat::Xlsx: {
        const Workbook book = ReadWorkbook(path);
        const auto& cells = book.cells.at("モスバーガー店舗");
        // Sheet row 3 holds the second store; row 4 must not exist.
        EXPECT_EQ(cells.at(CellOf(scMosBurger, ColumnRole::Code, 3)).value, "01");
        EXPECT_EQ(cells.count(CellOf(scMosBurger, ColumnRole::Code, 4)), 0u);
        EXPECT_EQ(cells.at(CellOf(scMosBurger, ColumnRole::Latitude, 3)).type, "float");
        // 18 columns give R; the header plus two stores give row 3.
        EXPECT_EQ(book.filter.at("モスバーガー店舗"), "A1:R3");
        const auto& facts = book.cells.at("取得情報");
        EXPECT_EQ(facts.at("B2").value, "北海道、東京都");
        // Two rows written, which is the count the facts sheet shows.
        EXPECT_EQ(facts.at("B5").value, "2");
        EXPECT_EQ(facts.at("B8").value, "未完了（書き込んだ行は残ります）");
        break;
      }
      case OutputFormat::GeoJson: {
        std::string topLevel;
        const auto features = ReadGeoJson(path, &topLevel);
        // Two features, one per store; the second carries the coordinates that collectStore wrote,
        // longitude first.
        ASSERT_EQ(features.size(), 2u);
        EXPECT_EQ(features[1].geometry, "point");
        EXPECT_DOUBLE_EQ(features[1].longitude, 139.25);
        EXPECT_DOUBLE_EQ(features[1].latitude, 35.5);
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tovanel

namespace tovanel {
namespace {

// A write that fails in the middle of a run ends the run at that store: no further store is
// collected, the outcome is a failed output, and the earlier file stays as it was.
TEST(WorkerRun, AWriteThatFailsMidRunEndsTheRunAndKeepsTheEarlierFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to make a write fail";
#else
  TempDir dir;
  const auto path = dir.Path() / "out.csv";
  testing::WriteFileBytes(path, "last month");
  testing::FetchRunOptions options;
  options.chain = scMosBurger;
  options.prefectures = {"北海道", "青森県"};
  options.outputPath = path.string();
  // Two prefectures of 200 stores each, with rows of about a thousand bytes, so the write fails
  // long before the listing is done.
  constexpr int kStores = 200;
  options.collector.listStores = [](WorkerThread&, const std::string&) {
    return StoreListing{kStores, std::size_t{kStores}};
  };
  // Shared, so the copy of the lambda held in options counts into the same int the test reads
  // after the run.
  auto collected = std::make_shared<int>(0);
  options.collector.collectStore = [collected](WorkerThread& thread, std::size_t index) {
    ++*collected;
    thread.WriteStoreRow({std::to_string(index), std::string(1000, 'x')});
  };
  testing::FetchRunResult result;
  {
    FileSizeLimit limit(20 * 1000);  // room for about twenty of the 2 × 200 rows
    result = testing::RunFetchForTest(options);
  }
  // A failed write turns the outcome into OutputFailed rather than an incomplete run.
  EXPECT_EQ(result.outcome, FetchOutcome::OutputFailed);
  // 60 leaves room above the twenty rows or so that fit, while still being far below the 400
  // listed.
  EXPECT_LT(*collected, 60) << "the run went on after the failed write";
  // Only one "step" event is recorded, and the event list still ends with "end".
  EXPECT_EQ(std::count(result.events.begin(), result.events.end(), "step"), 1);
  EXPECT_EQ(result.events.back(), "end");
  // The earlier file is untouched, and no temporary file is left beside it.
  EXPECT_EQ(ReadFileBytes(path), "last month");
  EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(path)));
#endif
}

}  // namespace
}  // namespace tovanel
