#include "collectors/mos/mos_data_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <unordered_map>

#include "common/lines.h"
#include "common/text.h"

namespace tovanel::mos {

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

bool ItemMatchesKey(MosLineEncoding encoding, std::string_view item, std::string_view key) {
  const std::string_view trimmed = TrimmedView(item);
  if (encoding == MosLineEncoding::Utf8 && !trimmed.empty() &&
      static_cast<unsigned char>(trimmed[0]) >= 0x80) {
    // The trail byte of the first character may stand where the key begins.
    return TrimmedItemMatchesKey(FromUtf8(trimmed), key);
  }
  return TrimmedItemMatchesKey(trimmed, key);
}

bool StorePrefecture(std::string_view item, std::string& prefecture) {
  const std::string_view trimmed = TrimmedView(item);
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string withoutBlanks = ReplaceAll(trimmed.substr(colon + 1), " ", "");
  prefecture = TrimBlanks(ReplaceAll(withoutBlanks, "\"", ""));
  return true;
}

namespace {

// An item of the line in Shift_JIS, converted when the line is UTF-8: a view into the line or
// into converted.
std::string_view ShiftJisItem(const MosDataFile& data, std::string_view item,
                              std::string& converted) {
  if (data.encoding == MosLineEncoding::ShiftJis) return item;
  // Times, codes and flags are ASCII, which converts to itself.
  const bool ascii = std::all_of(item.begin(), item.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return item;
  converted = FromUtf8(item);
  return converted;
}

// Cuts the line: every "pref_na" item with its store prefecture and its record start,
// the marks of the last nine items kept in a ring so that nothing is read twice.
void CutPrefectureItems(MosDataFile& data) {
  std::array<ItemMark, kMosItemsBeforePrefecture + 1> recent;
  std::unordered_map<std::string, std::uint32_t> prefectureIndex;
  std::string prefecture;
  std::string converted;
  ItemReader reader(data.text);
  for (std::size_t i = 0;; ++i) {
    const ItemMark mark = reader.Mark();
    const std::optional<std::string_view> item = reader.Next();
    if (!item) break;
    recent[i % recent.size()] = mark;
    if (!ItemMatchesKey(data.encoding, *item, "pref_na") ||
        !StorePrefecture(ShiftJisItem(data, *item, converted), prefecture)) {
      continue;
    }
    const auto [known, added] = prefectureIndex.try_emplace(
        prefecture, static_cast<std::uint32_t>(data.prefectures.size()));
    if (added) data.prefectures.push_back(prefecture);
    PrefectureItem found{known->second, std::nullopt};
    if (i >= kMosItemsBeforePrefecture) {
      const std::size_t start = i - kMosItemsBeforePrefecture;
      found.start = MosRecordStart{start, recent[start % recent.size()]};
    }
    data.prefectureItems.push_back(found);
  }
}

// Takes the trimmed line: as it is when it keeps its ASCII structure, else converted.
MosDataFile CutOwnedLine(std::string line, MosLineEncoding encoding) {
  const std::string_view trimmed = TrimmedView(line);
  if (encoding == MosLineEncoding::Utf8 && !KeepsAsciiStructure(trimmed)) {
    encoding = MosLineEncoding::ShiftJis;
  }
  MosDataFile data;
  data.encoding = encoding;
  if (encoding == MosLineEncoding::ShiftJis) {
    data.text = FromUtf8(trimmed);
    std::string().swap(line);  // one copy of a long line at a time
  } else {
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - line.data());
    line.resize(begin + trimmed.size());
    line.erase(0, begin);
    data.text = std::move(line);
  }
  CutPrefectureItems(data);
  return data;
}

}  // namespace

MosDataFile CutMosDataLine(std::string_view firstLine) {
  return CutMosDataLine(firstLine, MosLineEncoding::Utf8);
}

MosDataFile CutMosDataLine(std::string_view firstLine, MosLineEncoding encoding) {
  return CutOwnedLine(std::string(firstLine), encoding);
}

namespace {

// The number after the file's "count" key near its start, if it has one.
std::optional<std::size_t> AnnouncedCount(std::string_view text) {
  constexpr std::string_view kKey = "\"count\"";
  constexpr std::size_t kHead = 256;
  const std::size_t key = text.substr(0, kHead).find(kKey);
  if (key == std::string_view::npos) return std::nullopt;
  std::size_t at = text.find_first_not_of(" \t", key + kKey.size());
  if (at == std::string_view::npos || text[at] != ':') return std::nullopt;
  at = text.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), count);
  if (error != std::errc()) return std::nullopt;
  return count;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// The store list closes with "]", inside the object that holds it or alone.
std::optional<std::string> MosDataFileDefect(const MosDataFile& data) {
  std::string_view text = WithoutTrailingBlanks(data.text);
  if (text.ends_with('}')) text = WithoutTrailingBlanks(text.substr(0, text.size() - 1));
  if (!text.ends_with(']')) return "店舗データのファイルが途中で切れています";
  if (const std::optional<std::size_t> count = AnnouncedCount(text);
      count && *count != data.prefectureItems.size()) {
    return "店舗データのファイルの店舗数（" + std::to_string(data.prefectureItems.size()) +
           "件）が、ファイル自身の件数（" + std::to_string(*count) + "件）と合いません";
  }
  return std::nullopt;
}

MosDataFile ReadMosDataFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  return CutOwnedLine(ReadFirstLine(path), MosLineEncoding::Utf8);
}

std::vector<MosRecordStart> FindRecordStarts(const MosDataFile& data,
                                             std::string_view prefectureName,
                                             const std::function<bool()>& terminated) {
  // The name is looked for once in each distinct store prefecture, not once per store.
  std::vector<char> matches(data.prefectures.size());
  for (std::size_t p = 0; p < data.prefectures.size(); ++p) {
    matches[p] = FindText(data.prefectures[p], prefectureName) > 0;
  }
  std::vector<MosRecordStart> starts;
  for (const PrefectureItem& item : data.prefectureItems) {
    if (matches[item.prefecture] && item.start) starts.push_back(*item.start);
    if (terminated()) break;
  }
  return starts;
}

}  // namespace tovanel::mos
