// The state of a run that has not ended yet, kept beside its output as "<name>.tovanel-run", so
// that an interrupted, cancelled or incomplete run can be continued and end with the same file as
// one run without a break. A run that ends whole removes it.
//
// The file is text, one record a line, each field separated by a tab:
//   tovanel-run	1                         the format and its version
//   run	<chain 0-2>	<prefecture codes, comma separated, in run order>
//   listing	<prefecture #>	<stores expected>	<stores listed>
//   row	<prefecture #>	<store #>	<value>	<value> ...   a store written whole
//   failed	<prefecture #>	<store #>	<value>	<value> ...   a store whose row is only a
//   placeholder
// "#" counts from 0 in run order and in the site's order. Values are the row's Shift_JIS bytes,
// with "%", tab, CR, LF and the other control bytes written as "%XX". A listing record that
// differs from the site's listing on the next run drops that prefecture's stores.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "fetch/output_file.h"
#include "fetch/store_chain.h"

namespace tovanel {

// "<name>.tovanel-run" beside the output.
std::filesystem::path RunJournalPathFor(const std::filesystem::path& output);

// What identifies a run: the chain and the prefectures (codes 1-47) in run order.
struct RunIdentity {
  StoreChain chain = scMcDonalds;
  std::vector<int> prefectureCodes;
  bool operator==(const RunIdentity&) const = default;
};

// True when an unfinished run of any identity has left its state beside output.
bool HasUnfinishedRun(const std::filesystem::path& output);

class RunJournal {
 public:
  struct Listing {
    int storesExpected = 0;
    std::size_t storesListed = 0;
    bool operator==(const Listing&) const = default;
  };
  struct StoreRecord {
    bool whole = false;
    std::vector<std::string> values;  // Shift_JIS
  };

  RunJournal() = default;
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Reads the state of an unfinished run at output, which must be of identity; an error when it
  // is of another run or unreadable. Without one the journal starts empty.
  Result<void> Load(const std::filesystem::path& output, const RunIdentity& identity);
  // Starts the state file anew, with what was loaded written back first.
  Result<void> Begin(const std::filesystem::path& output, const RunIdentity& identity);

  // The listing of a prefecture as recorded, if any.
  std::optional<Listing> ListingOf(int prefecture) const;
  // Records the site's listing; stores recorded under another listing are dropped.
  void NoteListing(int prefecture, const Listing& listing);
  // The recorded store, if any.
  const StoreRecord* StoreOf(int prefecture, std::size_t store) const;
  void NoteStore(int prefecture, std::size_t store, const StoreRecord& record);
  // Every store of the recorded listing is recorded whole.
  bool PrefectureWhole(int prefecture) const;
  // How many stores were recorded whole when the journal was loaded.
  int LoadedWholeStores() const { return loadedWhole_; }

  // The run ended whole: the state is removed.
  void Finish();
  // The run ended otherwise: the state stays for the next run.
  void Keep();
  bool Failed() const { return failed_; }

 private:
  void ReadRecord(std::string_view line);
  void Append(const std::string& line);
  std::string StoreLine(int prefecture, std::size_t store, const StoreRecord& record) const;

  std::filesystem::path path_;
  int fd_ = -1;
  bool failed_ = false;
  int loadedWhole_ = 0;
  std::map<int, Listing> listings_;
  std::map<std::pair<int, std::size_t>, StoreRecord> stores_;
};

}  // namespace tovanel
