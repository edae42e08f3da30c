#include "collectors/mos/mos_data_file.h"

#include <system_error>

#include "common/lines.h"
#include "common/text.h"

namespace tovanel {
namespace {

// A store's record begins this many items before its "pref_na" item.
constexpr std::size_t kItemsBeforePrefecture = 8;

}  // namespace

// Byte by byte: keys are short and most differ in their first byte.
bool TrimmedItemMatchesKey(std::string_view trimmedItem, std::string_view key) {
  if (trimmedItem.size() <= key.size()) return false;
  for (std::size_t k = 0; k < key.size(); ++k) {
    if (trimmedItem[k + 1] != key[k]) return false;
  }
  return true;
}

bool MatchesKey(std::string_view item, std::string_view key) {
  return TrimmedItemMatchesKey(TrimmedView(item), key);
}

bool StorePrefecture(std::string_view item, std::string& prefecture) {
  const std::string_view trimmed = TrimmedView(item);
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string withoutBlanks = ReplaceAll(trimmed.substr(colon + 1), " ", "");
  prefecture = TrimBlanks(ReplaceAll(withoutBlanks, "\"", ""));
  return true;
}

MosDataFile CutMosDataLine(std::string_view firstLine) {
  MosDataFile data;
  data.items = SplitItems(FromUtf8(TrimBlanks(firstLine)));
  for (std::size_t i = 0; i < data.items.size(); ++i) {
    PrefectureItem found{i, {}};
    if (MatchesKey(data.items[i], "pref_na") && StorePrefecture(data.items[i], found.prefecture)) {
      data.prefectureItems.push_back(std::move(found));
    }
  }
  return data;
}

MosDataFile ReadMosDataFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  return CutMosDataLine(ReadFirstLine(path));
}

std::vector<std::size_t> FindRecordStarts(const MosDataFile& data, std::string_view prefectureName,
                                          const std::function<bool()>& terminated) {
  std::vector<std::size_t> starts;
  for (const PrefectureItem& item : data.prefectureItems) {
    if (FindText(item.prefecture, prefectureName) > 0 && item.index > kItemsBeforePrefecture) {
      starts.push_back(item.index - kItemsBeforePrefecture);
    }
    if (terminated()) break;
  }
  return starts;
}

std::shared_ptr<const MosDataFile> MosDataCache::Read(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::make_shared<const MosDataFile>();
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
  if (error) return std::make_shared<const MosDataFile>();

  if (data_ && path_ == path && size_ == size && modified_ == modified) return data_;
  data_ = std::make_shared<const MosDataFile>(ReadMosDataFile(path));
  path_ = path;
  size_ = size;
  modified_ = modified;
  return data_;
}

void MosDataCache::Forget() {
  data_.reset();
}

}  // namespace tovanel
