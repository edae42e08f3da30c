// The Excel workbooks Tovanel writes (the store list and the change report), through an
// OutputFile. libxlsxwriter in constant-memory mode writes each row out as it comes, into its own
// files beside the output; the workbook itself is written when it closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "fetch/output_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tovanel {

// A header cell is bold. Every text cell, and every empty cell of a text column, has the text
// number format, so that Excel never reads a code like "0012" as a number.
enum class CellStyle { Header, Text };

// How a sheet's columns are finished when the workbook closes.
struct SheetLayout {
  // Each column as wide as its widest value, within limits; else SetColumnWidth sets them.
  bool fitColumns = true;
  bool freezeHeader = true;
  bool autoFilter = false;                 // a filter over every row written
  std::vector<std::size_t> numberColumns;  // no text format for these columns
};

class WorkbookWriter {
 public:
  WorkbookWriter() = default;
  // Drops the workbook unless Close has put it in place.
  ~WorkbookWriter();
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  // Starts the workbook in a temporary file beside path; the file at path stays as it was until
  // Close. A workbook cannot go to standard output ("-").
  Result<void> Open(const std::filesystem::path& path);
  bool IsOpen() const { return workbook_ != nullptr; }

  // Adds a sheet; the cells written after go to it, row by row. An error when the workbook has
  // failed or the sheet cannot be made (the workbook has then failed).
  Result<void> AddSheet(std::string_view name, const SheetLayout& layout = {});
  // A whole sheet of text rows (UTF-8), the first one the header.
  void AddTextSheet(std::string_view name, const std::vector<std::vector<std::string>>& utf8Rows);
  // A text cell (UTF-8) without the control characters XML cannot carry, cut to Excel's limit
  // for a cell. An empty text writes no cell but counts the column.
  void WriteText(std::size_t row, std::size_t column, std::string_view utf8, CellStyle style);
  void WriteNumber(std::size_t row, std::size_t column, double number);
  // A date and time in local time; nothing for a time that was not recorded.
  void WriteDateTime(std::size_t row, std::size_t column,
                     std::chrono::system_clock::time_point time);
  // For a sheet that does not fit its columns.
  void SetColumnWidth(std::size_t column, double width);

  // Fails the workbook when the disk that keeps its rows is nearly full: the library does not say
  // when its row files cannot grow, and finds out only as the workbook closes.
  void CheckRoomLeft();

  // Writes the workbook and puts it in place of the file at the path. A second call does nothing
  // and answers as the first. A failed workbook leaves the file at the path as it was.
  Result<void> Close();
  // Drops what was written instead of Close: the file at the path stays as it was.
  void Discard();

  bool Failed() const { return failed_; }

 private:
  struct Sheet {
    lxw_worksheet* sheet = nullptr;
    SheetLayout layout;
    std::vector<std::size_t> widths;  // display width of the widest value of each column
    std::size_t rows = 0;
  };

  Result<void> Fail(Error error);
  void Check(int result);
  Sheet* Current();
  void Count(std::size_t row, std::size_t column, std::size_t width);
  void FinishSheet(const Sheet& sheet);

  std::filesystem::path path_;
  std::string workFolder_;  // where the library keeps the rows until it closes
  lxw_workbook* workbook_ = nullptr;
  lxw_format* headerFormat_ = nullptr;
  lxw_format* textFormat_ = nullptr;
  lxw_format* dateFormat_ = nullptr;
  std::vector<Sheet> sheets_;
  bool failed_ = false;
  Error error_;
  OutputFile file_;
};

}  // namespace tovanel
