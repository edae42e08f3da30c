// The Excel workbook: one sheet of stores named after the chain, every value a text cell but the
// coordinates, and a sheet with the facts of the run. libxlsxwriter in constant-memory mode writes
// each row out as it comes; the file itself is written when the workbook closes.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "fetch/output_parts.h"

namespace tovanel {
namespace {

constexpr std::size_t kMaxCellCharacters = 32767;  // Excel's limit for one cell
constexpr double kMinColumnWidth = 6;
constexpr double kMaxColumnWidth = 60;
constexpr unsigned long long kLeastRoomBytes = 1024 * 1024;

bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Columns the text takes in a Japanese font: two for a wide character, one for ASCII and
// half-width katakana.
std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    while (i + length < utf8.size() &&
           IsUtf8Continuation(static_cast<unsigned char>(utf8[i + length])))
      ++length;
    // Half-width katakana U+FF61-U+FF9F: EF BD A1 - EF BE 9F.
    const bool halfWidthKana =
        length == 3 && lead == 0xEF &&
        ((utf8[i + 1] == '\xBD' && static_cast<unsigned char>(utf8[i + 2]) >= 0xA1) ||
         utf8[i + 1] == '\xBE');
    width += (lead < 0x80 || halfWidthKana) ? 1 : 2;
    i += length;
  }
  return width;
}

// The text cut to Excel's cell limit, at a character boundary.
std::string FitCell(std::string utf8) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (IsUtf8Continuation(static_cast<unsigned char>(utf8[i]))) continue;
    if (++characters > kMaxCellCharacters) {
      utf8.resize(i);
      break;
    }
  }
  return utf8;
}

// XML 1.0 cannot carry most control characters; a page may still hold them.
std::string WithoutControlCharacters(std::string text) {
  std::erase_if(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
  return text;
}

std::string CellText(std::string_view sjis) {
  return FitCell(WithoutControlCharacters(ToUtf8(sjis)));
}

std::optional<lxw_datetime> LocalDateTime(std::chrono::system_clock::time_point time) {
  if (time.time_since_epoch().count() == 0) return std::nullopt;  // not recorded
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return lxw_datetime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     static_cast<double>(local.tm_sec)};
}

class XlsxStoreOutput final : public StoreOutput {
 public:
  explicit XlsxStoreOutput(StoreChain chain) : chain_(chain) {}

  ~XlsxStoreOutput() override { XlsxStoreOutput::Discard(); }

  Result<void> Open(const std::filesystem::path& path) override {
    path_ = path;
    if (path == kStandardOutputPath) {
      failed_ = true;
      error_ =
          Error{"Excelブック（.xlsx）は標準出力に書き出せません。ファイル名を指定してください"};
      return error_;
    }
    // The temporary file is made now, so a bad path is found before the first request; the
    // library writes it by name when the workbook closes.
    if (auto created = file_.Open(path); !created) return Fail(created.Err());
    file_.HandOver();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The rows wait in the library's own file until the workbook closes: beside the output, they
    // use the disk the workbook will, and the room left there tells of a full disk as it comes.
    workFolder_ = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    options.tmpdir = workFolder_.data();
    workbook_ = workbook_new_opt(file_.TemporaryPath().string().c_str(), &options);
    if (workbook_ == nullptr) return Fail(Error{"Excelブックを作成できません: " + path.string()});
    sheet_ = workbook_add_worksheet(workbook_, std::string(ChainLabel(chain_)).c_str());
    if (sheet_ == nullptr) return Fail(Error{"Excelブックのシートを作成できません"});
    headerFormat_ = workbook_add_format(workbook_);
    format_set_bold(headerFormat_);
    format_set_num_format(headerFormat_, "@");
    textFormat_ = workbook_add_format(workbook_);
    format_set_num_format(textFormat_, "@");
    dateFormat_ = workbook_add_format(workbook_);
    format_set_num_format(dateFormat_, "yyyy/mm/dd hh:mm:ss");
    worksheet_freeze_panes(sheet_, 1, 0);
    return {};
  }

  void WriteRow(const std::vector<std::string>& sjisValues) override {
    if (failed_ || sheet_ == nullptr) {
      failed_ = true;
      return;
    }
    const bool header = row_ == 0;
    if (sjisValues.size() > widths_.size()) widths_.resize(sjisValues.size(), 0);
    for (std::size_t column = 0; column < sjisValues.size(); ++column) {
      WriteCell(column, WithoutNul(sjisValues[column]), header);
    }
    ++row_;
    CheckRoomLeft();
  }

  void AddSheet(std::string_view name,
                const std::vector<std::vector<std::string>>& utf8Rows) override {
    if (failed_ || workbook_ == nullptr) return;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, std::string(name).c_str());
    if (sheet == nullptr) return;
    std::vector<std::size_t> widths;
    for (std::size_t row = 0; row < utf8Rows.size(); ++row) {
      const auto& values = utf8Rows[row];
      if (values.size() > widths.size()) widths.resize(values.size(), 0);
      for (std::size_t column = 0; column < values.size(); ++column) {
        if (values[column].empty()) continue;
        const std::string text = FitCell(WithoutControlCharacters(WithoutNul(values[column])));
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                               text.c_str(), row == 0 ? headerFormat_ : textFormat_);
        widths[column] = std::max(widths[column], DisplayWidth(text));
      }
    }
    SetColumnWidths(sheet, widths, [](std::size_t) { return false; });
    worksheet_freeze_panes(sheet, 1, 0);
  }

  Result<void> Close(const RunFigures& figures) override {
    if (workbook_ == nullptr) return failed_ ? Result<void>(error_) : Result<void>();
    FinishStoreSheet();
    WriteFactsSheet(figures);
    const lxw_error closed = workbook_close(workbook_);  // frees the workbook in every case
    workbook_ = nullptr;
    sheet_ = nullptr;
    if (closed != LXW_NO_ERROR && !failed_) {
      failed_ = true;
      error_ = Error{"Excelブックを書き込めません: " + path_.string() + "（" +
                     lxw_strerror(closed) + "）"};
    }
    if (failed_) {
      file_.Discard();
      return error_;
    }
    if (Result<void> placed = file_.Commit(); !placed) return Fail(placed.Err());
    return {};
  }

  void Discard() override {
    if (workbook_ != nullptr) (void)workbook_close(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
    file_.Discard();
  }

  bool Failed() const override { return failed_; }

 private:
  // The library writes the workbook only when it closes and does not say when its row file
  // could not grow: a disk with less room than a workbook's last step needs ends the run at the
  // row that finds it so, as a full disk does for the other formats.
  void CheckRoomLeft() {
    std::error_code error;
    const std::filesystem::space_info disk = std::filesystem::space(workFolder_, error);
    if (error) return;
    if (disk.available < kLeastRoomBytes) {
      failed_ = true;
      error_ = OutputError("出力ファイルに書き込めません", path_, ENOSPC);
    }
  }

  Result<void> Fail(Error error) {
    failed_ = true;
    error_ = std::move(error);
    return error_;
  }

  void WriteCell(std::size_t column, const std::string& sjis, bool header) {
    const auto col = static_cast<lxw_col_t>(column);
    if (!header && IsCoordinateColumn(column)) {
      const double limit =
          RoleOf(chain_, column) == ColumnRole::Latitude ? kLatitudeLimit : kLongitudeLimit;
      if (const auto number = ParseCoordinate(sjis, limit)) {
        Check(worksheet_write_number(sheet_, row_, col, *number, nullptr));
        widths_[column] = std::max<std::size_t>(widths_[column], 12);
        return;
      }
    }
    if (sjis.empty()) return;
    const std::string text = CellText(sjis);
    Check(worksheet_write_string(sheet_, row_, col, text.c_str(),
                                 header ? headerFormat_ : textFormat_));
    widths_[column] = std::max(widths_[column], DisplayWidth(text));
  }

  bool IsCoordinateColumn(std::size_t column) const {
    const ColumnRole role = RoleOf(chain_, column);
    return role == ColumnRole::Latitude || role == ColumnRole::Longitude;
  }

  void Check(lxw_error result) {
    if (result == LXW_NO_ERROR || failed_) return;
    failed_ = true;
    error_ = Error{"Excelブックに書き込めません: " + path_.string() + "（" + lxw_strerror(result) +
                   "）"};
  }

  template <typename IsNumberColumn>
  void SetColumnWidths(lxw_worksheet* sheet, const std::vector<std::size_t>& widths,
                       IsNumberColumn isNumber) {
    for (std::size_t column = 0; column < widths.size(); ++column) {
      const double width =
          std::clamp(static_cast<double>(widths[column]) + 2, kMinColumnWidth, kMaxColumnWidth);
      worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                           width, isNumber(column) ? nullptr : textFormat_);
    }
  }

  void FinishStoreSheet() {
    if (sheet_ == nullptr || widths_.empty()) return;
    SetColumnWidths(sheet_, widths_,
                    [this](std::size_t column) { return IsCoordinateColumn(column); });
    const lxw_row_t lastRow = row_ > 0 ? row_ - 1 : 0;
    worksheet_autofilter(sheet_, 0, 0, lastRow, static_cast<lxw_col_t>(widths_.size() - 1));
  }

  void WriteFactsSheet(const RunFigures& figures) {
    lxw_worksheet* facts = workbook_add_worksheet(workbook_, "取得情報");
    if (facts == nullptr) return;
    lxw_row_t row = 0;
    const auto text = [&](std::string_view label, const std::string& value) {
      worksheet_write_string(facts, row, 0, std::string(label).c_str(), headerFormat_);
      if (!value.empty()) worksheet_write_string(facts, row, 1, value.c_str(), textFormat_);
      ++row;
    };
    const auto number = [&](std::string_view label, int value) {
      worksheet_write_string(facts, row, 0, std::string(label).c_str(), headerFormat_);
      worksheet_write_number(facts, row, 1, value, nullptr);
      ++row;
    };
    const auto time = [&](std::string_view label, std::chrono::system_clock::time_point value) {
      worksheet_write_string(facts, row, 0, std::string(label).c_str(), headerFormat_);
      if (auto local = LocalDateTime(value)) {
        worksheet_write_datetime(facts, row, 1, &*local, dateFormat_);
      }
      ++row;
    };
    std::string prefectures;
    for (const PrefectureFigures& prefecture : figures.prefectures) {
      if (!prefectures.empty()) prefectures += "、";
      prefectures += prefecture.name;
    }
    text("チェーン", std::string(ChainLabel(chain_)));
    text("都道府県", prefectures);
    time("開始日時", figures.started);
    time("終了日時", figures.ended);
    number("書き込んだ店舗数", figures.rowsWritten);
    number("予定の店舗数", figures.storesExpected);
    number("失敗したページ数", figures.FailedDownloads());
    text("結果", figures.Complete() ? "完了" : "未完了（書き込んだ行は残ります）");
    if (!figures.firstFailureSite.empty()) {
      text("最初の失敗", figures.firstFailureSite + " : " + figures.firstFailureCause);
    }
    number("取得できなかった店舗数", figures.FailedStores());
    // One row a failed store: its code, the page asked for and the cause.
    for (const FailedStore& store : figures.failedStores) {
      worksheet_write_string(facts, row, 0, std::string(kFailedStoreLabel).c_str(), headerFormat_);
      if (!store.code.empty())
        worksheet_write_string(facts, row, 1, store.code.c_str(), textFormat_);
      worksheet_write_string(facts, row, 2, store.address.c_str(), textFormat_);
      worksheet_write_string(facts, row, 3, store.cause.c_str(), textFormat_);
      ++row;
    }
    worksheet_set_column(facts, 0, 0, 18, nullptr);
    worksheet_set_column(
        facts, 1, 1,
        std::clamp(static_cast<double>(DisplayWidth(prefectures)) + 2, 24.0, kMaxColumnWidth),
        nullptr);
  }

  const StoreChain chain_;
  std::filesystem::path path_;
  std::string workFolder_;  // where the library keeps the rows until it closes
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* headerFormat_ = nullptr;
  lxw_format* textFormat_ = nullptr;
  lxw_format* dateFormat_ = nullptr;
  lxw_row_t row_ = 0;
  std::vector<std::size_t> widths_;  // display width of the widest value of each column
  bool failed_ = false;
  Error error_;
  OutputFile file_;
};

}  // namespace

std::unique_ptr<StoreOutput> MakeXlsxOutput(StoreChain chain) {
  return std::make_unique<XlsxStoreOutput>(chain);
}

}  // namespace tovanel
