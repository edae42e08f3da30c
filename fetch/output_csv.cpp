// The CSV formats of the store list: the collectors' Shift_JIS file, the same rows in UTF-8 with a
// byte order mark, and the UTF-8 rows as text for a pipe or a terminal.
#include "fetch/csv_output.h"
#include "fetch/output_parts.h"

namespace tovanel {
namespace {

class CsvStoreOutput final : public StoreOutput {
 public:
  explicit CsvStoreOutput(OutputFormat format) : encoder_(CsvEncodingOf(format)) {}

  Result<void> Open(const std::filesystem::path& path) override { return file_.Open(path); }
  void WriteRow(const std::vector<std::string>& sjisValues) override {
    (void)file_.Write(encoder_.SjisRow(sjisValues));
  }
  Result<void> Close(const RunFigures&) override { return file_.Commit(); }
  void Discard() override { file_.Discard(); }
  bool Failed() const override { return file_.Failed(); }

 private:
  CsvEncoder encoder_;
  OutputFile file_;
};

}  // namespace

std::unique_ptr<StoreOutput> MakeCsvOutput(OutputFormat format) {
  return std::make_unique<CsvStoreOutput>(format);
}

}  // namespace tovanel
