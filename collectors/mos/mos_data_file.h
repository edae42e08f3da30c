// The MOS Burger store data file: one line of items, cut without a JSON parser, and the record
// starts of a prefecture's stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace tovanel::mos {

// An item matches a key when bytes 2 to n+1 of the trimmed item are the key (byte 1 is the key's
// opening quote). A prefix test: "name" also matches "name_kana".
bool MatchesKey(std::string_view item, std::string_view key);
// The same for an item already trimmed, for callers that test one item against many keys.
bool TrimmedItemMatchesKey(std::string_view trimmedItem, std::string_view key);

// The item's text after the first ":" with every blank and double quote removed, trimmed.
// Returns false for an item without ":".
bool StorePrefecture(std::string_view item, std::string& prefecture);

// A store's record begins this many items before its "pref_na" item.
inline constexpr std::size_t kMosItemsBeforePrefecture = 8;

// Where a store's record begins: its item index in the line and the mark to read it from.
struct MosRecordStart {
  std::size_t index = 0;
  ItemMark mark;
};

// A "pref_na" item of the file: the store prefecture it names (an index into
// MosDataFile::prefectures) and the record start 8 items before it. An item among the first
// eight has no record start.
struct PrefectureItem {
  std::uint32_t prefecture = 0;
  std::optional<MosRecordStart> start;
};

// The encoding of MosDataFile::text.
enum class MosLineEncoding {
  // The line as downloaded: it keeps its ASCII structure (KeepsAsciiStructure), so its items
  // are cut without converting it and only the items in use are converted.
  Utf8,
  // Converted as a whole (FromUtf8): the line is malformed or its structure is not certain.
  ShiftJis,
};

// The data file's first line cut in one pass. It owns the line; the record starts are positions
// in it, so the whole file costs little more than the line itself.
struct MosDataFile {
  std::string text;  // the first line, trimmed
  MosLineEncoding encoding = MosLineEncoding::ShiftJis;
  std::vector<std::string> prefectures;  // distinct store prefectures (Shift_JIS), first seen first
  std::vector<PrefectureItem> prefectureItems;  // in file order
};

// Whether the item matches the key (MatchesKey) once in Shift_JIS. Converts only an item whose
// trimmed text begins with a non-ASCII character: in any other item the key bytes are ASCII in
// both encodings, or a first non-ASCII byte that no key holds.
bool ItemMatchesKey(MosLineEncoding encoding, std::string_view item, std::string_view key);

// Cuts the first line of the data file (UTF-8). ShiftJis converts the line as a whole whatever
// it holds, the way every line that does not keep its ASCII structure is cut.
MosDataFile CutMosDataLine(std::string_view firstLine);
MosDataFile CutMosDataLine(std::string_view firstLine, MosLineEncoding encoding);

// Why a downloaded data file is not whole (UTF-8), if it is not: its line does not end with the
// closing bracket of the store list, or it holds another number of stores than its own "count"
// says.
std::optional<std::string> MosDataFileDefect(const MosDataFile& data);

// Reads the file's first line and cuts it; a missing file gives no items.
MosDataFile ReadMosDataFile(const std::filesystem::path& path);

// Where the stores of the prefecture (Shift_JIS name) begin: the record starts of the "pref_na"
// items whose store prefecture holds the name (FindText), in file order. Stops with what it has
// once terminated() is true; it is polled after every "pref_na" item.
std::vector<MosRecordStart> FindRecordStarts(const MosDataFile& data,
                                             std::string_view prefectureName,
                                             const std::function<bool()>& terminated);

}  // namespace tovanel::mos
