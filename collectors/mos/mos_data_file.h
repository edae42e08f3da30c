// The MOS Burger store data file: one line of items, cut without a JSON parser, and the record
// starts of a prefecture's stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel {

// An item matches a key when bytes 2 to n+1 of the trimmed item are the key (byte 1 is the key's
// opening quote). A prefix test: "name" also matches "name_kana".
bool MatchesKey(std::string_view item, std::string_view key);
// The same for an item already trimmed, for callers that test one item against many keys.
bool TrimmedItemMatchesKey(std::string_view trimmedItem, std::string_view key);

// The item's text after the first ":" with every blank and double quote removed, trimmed.
// Returns false for an item without ":".
bool StorePrefecture(std::string_view item, std::string& prefecture);

// A "pref_na" item of the file and the prefecture it names.
struct PrefectureItem {
  std::size_t index = 0;
  std::string prefecture;
};

// The items of the data file's first line and its "pref_na" items in file order.
struct MosDataFile {
  std::vector<std::string> items;
  std::vector<PrefectureItem> prefectureItems;
};

// Cuts the first line of the data file (UTF-8) into items.
MosDataFile CutMosDataLine(std::string_view firstLine);

// Reads the file's first line and cuts it; a missing file gives no items.
MosDataFile ReadMosDataFile(const std::filesystem::path& path);

// Item indices where the stores of the prefecture (Shift_JIS name) begin: 8 items before each
// matching "pref_na" item, in file order. Stops with what it has once terminated() is true.
std::vector<std::size_t> FindRecordStarts(const MosDataFile& data, std::string_view prefectureName,
                                          const std::function<bool()>& terminated);

// The data file cut once per download. A run downloads the file once and every later prefecture
// reads the same bytes, so cutting it again for each of them would only repeat the same work.
// Forget() on every download keeps a new file from ever meeting an old cut; the path, size and
// modification time guard against a file replaced behind our back. It lives in the run's
// collector state, so it goes with the run.
class MosDataCache {
 public:
  std::shared_ptr<const MosDataFile> Read(const std::filesystem::path& path);
  void Forget();

 private:
  std::filesystem::path path_;
  std::uintmax_t size_ = 0;
  std::filesystem::file_time_type modified_;
  std::shared_ptr<const MosDataFile> data_;
};

}  // namespace tovanel
