// The Excel workbook of the store list: one sheet of stores named after the chain, every value a
// text cell but the coordinates, and a sheet with the facts of the run.
#include <algorithm>

#include "common/display_width.h"
#include "common/text.h"
#include "fetch/output_parts.h"
#include "fetch/workbook_writer.h"

namespace tovanel {
namespace {

constexpr double kLabelColumnWidth = 18;
constexpr double kMinValueColumnWidth = 24;
constexpr double kMaxValueColumnWidth = 60;

class XlsxStoreOutput final : public StoreOutput {
 public:
  explicit XlsxStoreOutput(StoreChain chain) : chain_(chain) {}

  Result<void> Open(const std::filesystem::path& path) override {
    if (Result<void> opened = book_.Open(path); !opened) return opened;
    SheetLayout layout;
    layout.autoFilter = true;
    layout.numberColumns = {ColumnOf(chain_, ColumnRole::Latitude),
                            ColumnOf(chain_, ColumnRole::Longitude)};
    return book_.AddSheet(ChainLabel(chain_), layout);
  }

  void WriteRow(const std::vector<std::string>& sjisValues) override {
    if (book_.Failed()) return;
    for (std::size_t column = 0; column < sjisValues.size(); ++column) {
      WriteCell(column, WithoutNul(sjisValues[column]));
    }
    ++row_;
    book_.CheckRoomLeft();
  }

  void AddSheet(std::string_view name,
                const std::vector<std::vector<std::string>>& utf8Rows) override {
    book_.AddTextSheet(name, utf8Rows);
  }

  Result<void> Close(const RunFigures& figures) override {
    if (book_.IsOpen() && !book_.Failed()) WriteFactsSheet(figures);
    return book_.Close();
  }

  void Discard() override { book_.Discard(); }
  bool Failed() const override { return book_.Failed(); }

 private:
  void WriteCell(std::size_t column, const std::string& sjis) {
    const bool header = row_ == 0;
    const ColumnRole role = RoleOf(chain_, column);
    if (!header && (role == ColumnRole::Latitude || role == ColumnRole::Longitude)) {
      const double limit = role == ColumnRole::Latitude ? kLatitudeLimit : kLongitudeLimit;
      if (const auto number = ParseCoordinate(sjis, limit)) {
        book_.WriteNumber(row_, column, *number);
        return;
      }
    }
    book_.WriteText(row_, column, ToUtf8(sjis), header ? CellStyle::Header : CellStyle::Text);
  }

  void WriteFactsSheet(const RunFigures& figures) {
    SheetLayout layout;
    layout.fitColumns = false;
    layout.freezeHeader = false;
    if (!book_.AddSheet("取得情報", layout)) return;
    std::size_t row = 0;
    const auto label = [&](std::string_view text) {
      book_.WriteText(row, 0, text, CellStyle::Header);
    };
    const auto text = [&](std::string_view name, std::string_view value) {
      label(name);
      book_.WriteText(row++, 1, value, CellStyle::Text);
    };
    const auto number = [&](std::string_view name, int value) {
      label(name);
      book_.WriteNumber(row++, 1, value);
    };
    const auto time = [&](std::string_view name, std::chrono::system_clock::time_point value) {
      label(name);
      book_.WriteDateTime(row++, 1, value);
    };
    std::string prefectures;
    for (const PrefectureFigures& prefecture : figures.prefectures) {
      if (!prefectures.empty()) prefectures += "、";
      prefectures += prefecture.name;
    }
    text("チェーン", ChainLabel(chain_));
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
      label(kFailedStoreLabel);
      book_.WriteText(row, 1, store.code, CellStyle::Text);
      book_.WriteText(row, 2, store.address, CellStyle::Text);
      book_.WriteText(row++, 3, store.cause, CellStyle::Text);
    }
    book_.SetColumnWidth(0, kLabelColumnWidth);
    book_.SetColumnWidth(1, std::clamp(static_cast<double>(DisplayWidth(prefectures)) + 2,
                                       kMinValueColumnWidth, kMaxValueColumnWidth));
  }

  const StoreChain chain_;
  std::size_t row_ = 0;
  WorkbookWriter book_;
};

}  // namespace

std::unique_ptr<StoreOutput> MakeXlsxOutput(StoreChain chain) {
  return std::make_unique<XlsxStoreOutput>(chain);
}

}  // namespace tovanel
