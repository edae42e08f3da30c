/*
 * Keeps a run's progress in a text journal beside its output, so that a later run with the same
 * chain and prefectures can skip what is already done. Load reads an existing journal into two
 * maps: listings per prefecture, and store records keyed by (prefecture, store). Begin then writes
 * a fresh file holding that state and keeps its descriptor open, so each later NoteListing or
 * NoteStore adds one line. Finish deletes the journal; Keep and the destructor only close it. Once
 * a write fails, failed_ stays set and every later line is dropped.
 */
#include "fetch/run_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "common/posix_files.h"

namespace tovanel {
namespace {

// Load requires the first whole line to equal this exactly, so changing it makes every existing
// journal fail as unreadable.
constexpr std::string_view kMagic = "tovanel-run\t1";
constexpr char kHex[] = "0123456789ABCDEF";

// Writes each byte below 0x20, 0x7F and '%' as '%' plus two uppercase hex digits, so a value can
// hold no tab or newline. For example, a tab becomes "%09" and '%' becomes "%25". Bytes 0x80 and
// above pass through, which keeps Shift_JIS lead and trail bytes as they are.
std::string Escaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

// Accepts only the uppercase digits that Escaped writes; a lowercase digit gives -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses Escaped, so "a%09b" becomes 'a', tab, 'b'. A '%' with fewer than two characters after
// it, or with a non-hex digit, makes the whole field nullopt.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Splits on every tab and keeps empty fields: "a\t\tb" gives three fields, and an empty line gives
// one empty field.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // When no tab is left, npos as the length takes the rest of the line.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Succeeds only when the whole text is a number of the type. Empty text, trailing characters, or a
// value out of range all give nullopt, and a '-' is rejected for unsigned types.
template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Chain as its integer, then codes joined by commas. For example, scKfc with codes {13, 14} gives
// "run\t2\t13,14", and no codes give a trailing empty field.
std::string IdentityLine(const RunIdentity& identity) {
  std::string line = "run\t" + std::to_string(static_cast<int>(identity.chain)) + "\t";
  for (std::size_t i = 0; i < identity.prefectureCodes.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(identity.prefectureCodes[i]);
  }
  return line;
}

Error StateError(const std::filesystem::path& path, std::string_view what) {
  return Error{"前回の続きの記録「" + path.string() + "」" + std::string(what)};
}

}  // namespace

// Appends to the full file name, so "out.csv" becomes "out.csv.tovanel-run".
std::filesystem::path RunJournalPathFor(const std::filesystem::path& output) {
  std::filesystem::path path = output;
  path += ".tovanel-run";
  return path;
}

// A filesystem error, such as no permission, is swallowed and reads as no unfinished run.
bool HasUnfinishedRun(const std::filesystem::path& output) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(RunJournalPathFor(output), ignored);
}

RunJournal::~RunJournal() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Only whole lines count: a line that a killed run cut short has no newline yet.
std::vector<std::string_view> WholeLines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end = content.find('\n'); end != std::string_view::npos;
       end = content.find('\n', start)) {
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// A journal that cannot be opened counts as none and leaves the journal empty. A file that exists
// but is empty, or whose first line is cut short, is rejected as unreadable.
Result<void> RunJournal::Load(const std::filesystem::path& output, const RunIdentity& identity) {
  const std::filesystem::path path = RunJournalPathFor(output);
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string_view> lines = WholeLines(content);
  if (lines.empty() || lines[0] != kMagic) return StateError(path, "は読めない形式です。");
  // A journal holding only the magic line also fails here, as if it belonged to another run.
  if (lines.size() < 2 || lines[1] != IdentityLine(identity)) {
    return StateError(path,
                      "は別の指定（チェーンまたは都道府県）の取得のものです。\n"
                      "同じ指定で実行するか、--resume を付けずに最初から取得してください。");
  }
  // Records are applied in file order, so a listing must come before its stores. A later record
  // for the same store replaces the earlier one, and a changed listing drops the stores read
  // before it.
  for (std::size_t i = 2; i < lines.size(); ++i) ReadRecord(lines[i]);
  // Counted after all lines are read, so records that were replaced or dropped are not counted.
  for (const auto& [key, record] : stores_) loadedWhole_ += record.whole ? 1 : 0;
  return {};
}

void RunJournal::ReadRecord(std::string_view line) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() == 4 && fields[0] == "listing") {
    const auto prefecture = NumberOf<int>(fields[1]);
    const auto expected = NumberOf<int>(fields[2]);
    const auto listed = NumberOf<std::size_t>(fields[3]);
    if (prefecture && expected && listed) NoteListing(*prefecture, Listing{*expected, *listed});
    return;
  }
  if (fields.size() < 3 || (fields[0] != "row" && fields[0] != "failed")) return;
  const auto prefecture = NumberOf<int>(fields[1]);
  const auto store = NumberOf<std::size_t>(fields[2]);
  // A store line is ignored unless its prefecture already has a listing.
  if (!prefecture || !store || listings_.count(*prefecture) == 0) return;
  StoreRecord record{fields[0] == "row", {}};
  for (std::size_t i = 3; i < fields.size(); ++i) {
    std::optional<std::string> value = Unescaped(fields[i]);
    // One bad escape drops the whole record, not just that field.
    if (!value) return;
    record.values.push_back(std::move(*value));
  }
  stores_[{*prefecture, *store}] = std::move(record);
}

Result<void> RunJournal::Begin(const std::filesystem::path& output, const RunIdentity& identity) {
  path_ = RunJournalPathFor(output);
  const std::filesystem::path fresh = path_.string() + ".new";
  ::unlink(fresh.c_str());
  fd_ =
      ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY, 0600);
  if (fd_ < 0) return OutputError("前回の続きの記録を作成できません", path_, errno);
  Append(std::string(kMagic));
  Append(IdentityLine(identity));
  // The loaded state is written back first, so the fresh file is complete before any new line is
  // added.
  for (const auto& [prefecture, listing] : listings_) {
    Append("listing\t" + std::to_string(prefecture) + "\t" +
           std::to_string(listing.storesExpected) + "\t" + std::to_string(listing.storesListed));
  }
  for (const auto& [key, record] : stores_) Append(StoreLine(key.first, key.second, record));
  // A failed write or a failed move removes the ".new" file, closes the descriptor and reports an
  // error.
  if (failed_ || MoveIntoPlace(fresh, path_) != 0) {
    failed_ = true;
    ::close(fd_);
    fd_ = -1;
    ::unlink(fresh.c_str());
    return OutputError("前回の続きの記録を作成できません", path_, errno);
  }
  return {};
}

std::optional<RunJournal::Listing> RunJournal::ListingOf(int prefecture) const {
  const auto found = listings_.find(prefecture);
  if (found == listings_.end()) return std::nullopt;
  return found->second;
}

void RunJournal::NoteListing(int prefecture, const Listing& listing) {
  const auto found = listings_.find(prefecture);
  // Recording the same listing again changes nothing and appends nothing.
  if (found != listings_.end() && found->second == listing) return;
  if (found != listings_.end()) {
    std::erase_if(stores_,
                  [prefecture](const auto& entry) { return entry.first.first == prefecture; });
  }
  listings_[prefecture] = listing;
  // During Load, fd_ is still -1, so records that are read are not written back here.
  if (fd_ >= 0) {
    Append("listing\t" + std::to_string(prefecture) + "\t" +
           std::to_string(listing.storesExpected) + "\t" + std::to_string(listing.storesListed));
  }
}

const RunJournal::StoreRecord* RunJournal::StoreOf(int prefecture, std::size_t store) const {
  const auto found = stores_.find({prefecture, store});
  return found == stores_.end() ? nullptr : &found->second;
}

void RunJournal::NoteStore(int prefecture, std::size_t store, const StoreRecord& record) {
  stores_[{prefecture, store}] = record;
  if (fd_ >= 0) Append(StoreLine(prefecture, store, record));
}

bool RunJournal::PrefectureWhole(int prefecture) const {
  const std::optional<Listing> listing = ListingOf(prefecture);
  // Checks stores 0 up to min(listed, expected). For example, with 120 expected and 118 listed,
  // stores 0–117 must all be whole. No listing, or an expected count of 0 or less, gives false.
  if (!listing || listing->storesExpected <= 0) return false;
  const std::size_t walked =
      std::min(listing->storesListed, static_cast<std::size_t>(listing->storesExpected));
  for (std::size_t store = 0; store < walked; ++store) {
    const StoreRecord* record = StoreOf(prefecture, store);
    if (record == nullptr || !record->whole) return false;
  }
  return true;
}

std::string RunJournal::StoreLine(int prefecture, std::size_t store,
                                  const StoreRecord& record) const {
  std::string line = std::string(record.whole ? "row" : "failed") + "\t" +
                     std::to_string(prefecture) + "\t" + std::to_string(store);
  for (const std::string& value : record.values) line += "\t" + Escaped(value);
  return line;
}

// Each line goes out with its newline last, so a line cut short by a kill is ignored by
// WholeLines.
void RunJournal::Append(const std::string& line) {
  if (fd_ < 0 || failed_) return;
  const std::string whole = line + "\n";
  std::size_t done = 0;
  while (done < whole.size()) {
    const ssize_t count = ::write(fd_, whole.data() + done, whole.size() - done);
    // An interrupted write is retried; a short write continues from where it stopped.
    if (count < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure too, since otherwise the loop would never end.
    if (count <= 0) {
      failed_ = true;
      return;
    }
    done += static_cast<std::size_t>(count);
  }
}

void RunJournal::Finish() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Deletes the journal only if Begin set path_; if only Load ran, the file stays.
  if (!path_.empty()) ::unlink(path_.c_str());
}

void RunJournal::Keep() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tovanel
