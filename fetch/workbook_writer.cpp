/*
 * Writes Excel workbooks with libxlsxwriter into a temporary OutputFile beside the target path,
 * which Close puts in place only when nothing has failed. Open makes the workbook and three
 * formats that every sheet shares. AddSheet starts a sheet, and each later write goes to the last
 * sheet added. Each write also records the column's widest display width and the sheet's row
 * count, which FinishSheet uses at Close to size the columns and lay the filter. The first error
 * is kept in error_, and every later call answers with it.
 */
#include "fetch/workbook_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/display_width.h"
#include "fetch/output_format.h"

namespace tovanel {
namespace {

constexpr std::size_t kMaxCellCharacters = 32767;  // Excel's limit for one cell
constexpr double kMinColumnWidth = 6;
constexpr double kMaxColumnWidth = 60;
constexpr std::size_t kNumberWidth = 12;  // a coordinate with its decimals
// CheckRoomLeft fails the workbook once free space drops below this many bytes, which is one
// mebibyte.
constexpr unsigned long long kLeastRoomBytes = 1024 * 1024;

bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The text cut to Excel's cell limit, at a character boundary.
std::string FitCell(std::string utf8) {
  // Only lead bytes are counted, so the cut falls where the 32768th character starts and removes
  // it and everything after it.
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

// XML 1.0 cannot carry NUL and most other control characters; a page may still hold them.
std::string WithoutControlCharacters(std::string_view text) {
  std::string clean(text);
  // Bytes of multibyte UTF-8 characters are all 0x80 or above, so this test never removes them;
  // among the control bytes only tab, line feed and carriage return stay.
  std::erase_if(clean, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
  return clean;
}

std::optional<lxw_datetime> LocalDateTime(std::chrono::system_clock::time_point time) {
  // The epoch value is taken as "not recorded", so WriteDateTime writes no cell for it.
  if (time.time_since_epoch().count() == 0) return std::nullopt;  // not recorded
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  // std::tm counts years from 1900 and months from zero, while lxw_datetime takes them as written:
  // tm_mon 0 becomes month 1.
  return lxw_datetime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     static_cast<double>(local.tm_sec)};
}

}  // namespace

WorkbookWriter::~WorkbookWriter() {
  Discard();
}

Result<void> WorkbookWriter::Open(const std::filesystem::path& path) {
  path_ = path;
  // This is checked before the temporary file is made, so the standard output name leaves nothing
  // behind.
  if (path == kStandardOutputPath) return Fail(Error{std::string(kXlsxNotToStandardOutput)});
  // The temporary file is made now, so a bad path is found before anything else; the library
  // writes it by name when the workbook closes.
  if (auto created = file_.Open(path); !created) return Fail(created.Err());
  file_.HandOver();

  lxw_workbook_options options{};
  // In constant-memory mode the library expects rows in ascending order; a sheet must be written
  // top to bottom.
  options.constant_memory = LXW_TRUE;
  // The rows wait in the library's own files until the workbook closes: beside the output, they
  // use the disk the workbook will, and the room left there tells of a full disk as it comes.
  workFolder_ = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  // tmpdir points into workFolder_, a member, so the text stays valid until the workbook closes.
  options.tmpdir = workFolder_.data();
  workbook_ = workbook_new_opt(file_.TemporaryPath().string().c_str(), &options);
  if (workbook_ == nullptr) return Fail(Error{"Excelブックを作成できません: " + path.string()});
  headerFormat_ = workbook_add_format(workbook_);
  format_set_bold(headerFormat_);
  // "@" is Excel's text number format.
  format_set_num_format(headerFormat_, "@");
  textFormat_ = workbook_add_format(workbook_);
  format_set_num_format(textFormat_, "@");
  dateFormat_ = workbook_add_format(workbook_);
  format_set_num_format(dateFormat_, "yyyy/mm/dd hh:mm:ss");
  return {};
}

Result<void> WorkbookWriter::AddSheet(std::string_view name, const SheetLayout& layout) {
  if (failed_ || workbook_ == nullptr) return Fail(Error{"Excelブックが開いていません"});
  lxw_worksheet* sheet = workbook_add_worksheet(workbook_, std::string(name).c_str());
  if (sheet == nullptr) return Fail(Error{"Excelブックのシートを作成できません"});
  // Splitting at row 1, column 0 keeps the header row in view while scrolling.
  if (layout.freezeHeader) worksheet_freeze_panes(sheet, 1, 0);
  sheets_.push_back(Sheet{sheet, layout, {}, 0});
  return {};
}

void WorkbookWriter::AddTextSheet(std::string_view name,
                                  const std::vector<std::vector<std::string>>& utf8Rows) {
  // The default layout is used; when the sheet cannot be made, no row is written.
  if (!AddSheet(name)) return;
  for (std::size_t row = 0; row < utf8Rows.size(); ++row) {
    for (std::size_t column = 0; column < utf8Rows[row].size(); ++column) {
      WriteText(row, column, utf8Rows[row][column], row == 0 ? CellStyle::Header : CellStyle::Text);
    }
  }
}

WorkbookWriter::Sheet* WorkbookWriter::Current() {
  // A write before any sheet fails the workbook once. From then on, Current returns null and every
  // write is dropped.
  if (!failed_ && (workbook_ == nullptr || sheets_.empty())) {
    (void)Fail(Error{"Excelブックのシートがありません"});
  }
  return failed_ ? nullptr : &sheets_.back();
}

void WorkbookWriter::Count(std::size_t row, std::size_t column, std::size_t width) {
  Sheet& sheet = sheets_.back();
  // Zeros fill any skipped columns, so a first write at column 5 also counts columns 0 to 4.
  if (column >= sheet.widths.size()) sheet.widths.resize(column + 1, 0);
  sheet.widths[column] = std::max(sheet.widths[column], width);
  // rows ends one past the highest row index written, and FinishSheet's filter depends on that.
  sheet.rows = std::max(sheet.rows, row + 1);
}

void WorkbookWriter::WriteText(std::size_t row, std::size_t column, std::string_view utf8,
                               CellStyle style) {
  Sheet* sheet = Current();
  if (sheet == nullptr) return;
  if (utf8.empty()) {
    // An empty cell still counts its column, so FinishSheet gives that column the text format.
    Count(row, column, 0);
    return;
  }
  const std::string text = FitCell(WithoutControlCharacters(utf8));
  Check(worksheet_write_string(sheet->sheet, static_cast<lxw_row_t>(row),
                               static_cast<lxw_col_t>(column), text.c_str(),
                               style == CellStyle::Header ? headerFormat_ : textFormat_));
  Count(row, column, static_cast<std::size_t>(DisplayWidth(text)));
}

void WorkbookWriter::WriteNumber(std::size_t row, std::size_t column, double number) {
  Sheet* sheet = Current();
  if (sheet == nullptr) return;
  Check(worksheet_write_number(sheet->sheet, static_cast<lxw_row_t>(row),
                               static_cast<lxw_col_t>(column), number, nullptr));
  // Every number counts as the same width, whatever its digits.
  Count(row, column, kNumberWidth);
}

void WorkbookWriter::WriteDateTime(std::size_t row, std::size_t column,
                                   std::chrono::system_clock::time_point time) {
  Sheet* sheet = Current();
  if (sheet == nullptr) return;
  if (auto local = LocalDateTime(time)) {
    Check(worksheet_write_datetime(sheet->sheet, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(column), &*local, dateFormat_));
  }
  // Width 0 leaves a date column at its other cells' width, or at the minimum of 6.
  Count(row, column, 0);
}

void WorkbookWriter::SetColumnWidth(std::size_t column, double width) {
  Sheet* sheet = Current();
  if (sheet == nullptr) return;
  worksheet_set_column(sheet->sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                       width, nullptr);
}

void WorkbookWriter::CheckRoomLeft() {
  if (failed_ || workbook_ == nullptr) return;
  std::error_code error;
  // If the free space cannot be read, the workbook is not failed.
  const std::filesystem::space_info disk = std::filesystem::space(workFolder_, error);
  if (error) return;
  if (disk.available < kLeastRoomBytes) {
    (void)Fail(OutputError("出力ファイルに書き込めません", path_, ENOSPC));
  }
}

void WorkbookWriter::FinishSheet(const Sheet& sheet) {
  if (!sheet.layout.fitColumns || sheet.widths.empty()) return;
  const auto& numbers = sheet.layout.numberColumns;
  for (std::size_t column = 0; column < sheet.widths.size(); ++column) {
    // Two characters of padding, within limits: a widest value of 20 gives 22, 3 gives 6 and 70
    // gives 60.
    const double width =
        std::clamp(static_cast<double>(sheet.widths[column]) + 2, kMinColumnWidth, kMaxColumnWidth);
    const bool number = std::find(numbers.begin(), numbers.end(), column) != numbers.end();
    worksheet_set_column(sheet.sheet, static_cast<lxw_col_t>(column),
                         static_cast<lxw_col_t>(column), width, number ? nullptr : textFormat_);
  }
  if (sheet.layout.autoFilter) {
    // The early return ensures widths is not empty, and Count sets rows together with widths, so
    // rows is at least 1 here.
    worksheet_autofilter(sheet.sheet, 0, 0, static_cast<lxw_row_t>(sheet.rows - 1),
                         static_cast<lxw_col_t>(sheet.widths.size() - 1));
  }
}

Result<void> WorkbookWriter::Close() {
  // A second Close finds no workbook and answers with the stored error, or with success.
  if (workbook_ == nullptr) return failed_ ? Result<void>(error_) : Result<void>();
  if (!failed_) {
    // A failed workbook is discarded anyway, so its columns are not finished.
    for (const Sheet& sheet : sheets_) FinishSheet(sheet);
  }
  const lxw_error closed = workbook_close(workbook_);  // frees the workbook in every case
  workbook_ = nullptr;
  sheets_.clear();
  // An error from closing is kept only if nothing failed earlier, so the first cause is reported.
  if (closed != LXW_NO_ERROR && !failed_) {
    (void)Fail(Error{"Excelブックを書き込めません: " + path_.string() + "（" +
                     lxw_strerror(closed) + "）"});
  }
  if (failed_) {
    file_.Discard();
    return error_;
  }
  if (Result<void> placed = file_.Commit(); !placed) return Fail(placed.Err());
  return {};
}

void WorkbookWriter::Discard() {
  // The close result is ignored because the file is discarded either way.
  if (workbook_ != nullptr) (void)workbook_close(workbook_);
  workbook_ = nullptr;
  sheets_.clear();
  file_.Discard();
}

Result<void> WorkbookWriter::Fail(Error error) {
  // Only the first error is kept, and later calls return that same error.
  if (!failed_) {
    failed_ = true;
    error_ = std::move(error);
  }
  return error_;
}

void WorkbookWriter::Check(int result) {
  // Library errors after the first failure are dropped, so error_ keeps the first message.
  if (result == LXW_NO_ERROR || failed_) return;
  (void)Fail(Error{"Excelブックに書き込めません: " + path_.string() + "（" +
                   lxw_strerror(static_cast<lxw_error>(result)) + "）"});
}

}  // namespace tovanel
