// A run's output that also compares its rows with an earlier file of the same chain and, when the
// run closes, writes what changed in the run's own format: a CSV report beside a CSV file, a sheet
// "変更点" in a workbook, a property "変更" on each GeoJSON feature (closed and unchecked stores
// added as features with their old point).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "compare/change_report.h"
#include "compare/store_compare.h"
#include "compare/store_file.h"
#include "fetch/output_format.h"
#include "fetch/store_output.h"

namespace tovanel {

// What a compared run found.
struct RunComparison {
  ChangeCounts counts;
  std::optional<std::chrono::year_month_day> earlierDate;  // the day of the earlier file's run
  std::filesystem::path reportPath;  // the CSV report beside the output; empty for other formats
  std::string error;                 // UTF-8; set when the comparison or its report failed
  bool reportNotWritten = false;     // the report file could not be written (the list was)
};

// Hands the comparison from the run's thread to the host that shows it.
class ComparisonSink {
 public:
  void Store(RunComparison comparison);
  // Empty until the run's output has closed (or when its file failed).
  std::optional<RunComparison> Get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<RunComparison> comparison_;
};

class ComparingOutput final : public StoreOutput {
 public:
  ComparingOutput(std::unique_ptr<StoreOutput> output, OutputFormat format,
                  std::shared_ptr<const StoreFile> earlier, std::shared_ptr<ComparisonSink> sink);

  Result<void> Open(const std::filesystem::path& path) override;
  void WriteRow(const std::vector<std::string>& sjisValues) override;
  void WriteRowWithNote(const std::vector<std::string>& sjisValues, const RowNote& note) override;
  void AddSheet(std::string_view name,
                const std::vector<std::vector<std::string>>& utf8Rows) override;
  Result<void> Close(const RunFigures& figures) override;
  void Discard() override;
  bool Failed() const override { return output_->Failed(); }

 private:
  void Keep(const std::vector<std::string>& sjisValues);
  std::string_view ChangeOfRow(const std::vector<std::string>& utf8Row);
  void WriteGoneStores(const StoreComparison& comparison);
  // Memory ran out while keeping rows: the run goes on, the comparison ends with a message.
  void GiveUpComparison();
  void AddChanges(const Result<StoreComparison>& comparison, RunComparison& found);

  std::unique_ptr<StoreOutput> output_;
  const OutputFormat format_;
  const std::shared_ptr<const StoreFile> earlier_;
  const std::shared_ptr<ComparisonSink> sink_;
  std::filesystem::path path_;
  StoreFile newer_;
  bool headerSeen_ = false;
  bool closed_ = false;
  bool outOfMemory_ = false;
  Result<void> closeResult_;
  // GeoJSON only: the first earlier row of each code, and the change given to each newer code.
  std::unordered_map<std::string_view, std::size_t> earlierRows_;
  std::unordered_map<std::string, std::string_view> changeOfCode_;
};

using OutputWrapper = std::function<std::unique_ptr<StoreOutput>(std::unique_ptr<StoreOutput>)>;

// The FetchSelection::wrapOutput that compares the run with earlier and leaves the result in sink.
OutputWrapper CompareRunWith(StoreFile earlier, OutputFormat format,
                             std::shared_ptr<ComparisonSink> sink);

// The earlier file for a run of chain: an error when it cannot be read, is beyond limits or lists
// another chain.
Result<StoreFile> ReadEarlierFile(const std::filesystem::path& path, StoreChain chain,
                                  const CompareLimits& limits = {});

}  // namespace tovanel
