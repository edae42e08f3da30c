// The two CSV formats: today's Shift_JIS file, and the same rows in UTF-8 with a byte order mark.
#include "common/text.h"
#include "fetch/csv_output.h"
#include "fetch/output_parts.h"

namespace tovanel {
namespace {

class CsvStoreOutput final : public StoreOutput {
 public:
  explicit CsvStoreOutput(OutputFormat format) : utf8_(format == OutputFormat::Utf8Csv) {}

  Result<void> Open(const std::filesystem::path& path) override { return file_.Open(path); }

  void WriteRow(const std::vector<std::string>& sjisValues) override {
    std::vector<std::string> values;
    values.reserve(sjisValues.size());
    for (const std::string& value : sjisValues) {
      values.push_back(utf8_ ? ToUtf8(WithoutNul(value)) : WithoutNul(value));
    }
    std::string line = BuildCsvLine(values);
    if (utf8_ && !markWritten_) line.insert(0, kUtf8ByteOrderMark);
    if (file_.Write(line)) markWritten_ = true;
  }

  Result<void> Close(const RunFigures&) override { return file_.Commit(); }
  void Discard() override { file_.Discard(); }
  bool Failed() const override { return file_.Failed(); }

 private:
  const bool utf8_;
  bool markWritten_ = false;
  OutputFile file_;
};

}  // namespace

std::unique_ptr<StoreOutput> MakeCsvOutput(OutputFormat format) {
  return std::make_unique<CsvStoreOutput>(format);
}

}  // namespace tovanel
