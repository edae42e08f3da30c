/*
 * Reads every sheet of an .xlsx file into rows of cell texts. It inflates the zip's XML parts with
 * minizip and streams them through expat. ReadWorkbookSheets reads xl/workbook.xml for the sheet
 * list, the workbook's relationships for each sheet's part path, and sharedStrings.xml, then one
 * worksheet part per sheet in list order. Each part passes through ReadPart into an XmlWalk
 * subclass whose Start, End and Text handlers collect what that part holds. One Budget is shared
 * by all these walks, so cells, rows, sheet entries, relationships and kept bytes add up across
 * the whole workbook, and the first refusal ends the read.
 */
#include "compare/workbook_reader.h"

#include <expat.h>
#include <minizip/unzip.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

// Closes the archive when the handle leaves scope, so every early return of ReadWorkbookSheets
// releases it.
struct ZipCloser {
  void operator()(void* zip) const { unzClose(static_cast<unzFile>(zip)); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<XML_ParserStruct, ParserFree>;

Error BrokenWorkbook(const std::filesystem::path& path, std::string_view what) {
  return Error{"Excelファイル「" + path.string() + "」を読めません（" + std::string(what) + "）。"};
}

Error RefusedWorkbook(const std::filesystem::path& path, std::string_view limit) {
  return Error{"Excelファイル「" + path.string() + "」は比べられる上限を超えるため読みません（" +
               std::string(limit) + "）。"};
}

// What one workbook may keep, shared by all its parts: a bomb spread over many sheets or many
// uses of one shared string adds up here.
class Budget {
 public:
  explicit Budget(const CompareLimits& limits) : limits_(limits) {}
  const CompareLimits& Limits() const { return limits_; }

  // Room for count more cells (or rows, or shared strings); the refusal text when there is none.
  std::optional<std::string> TakeCells(std::size_t count) {
    // The count is added before the check, so once the total passes maxCells every later call
    // refuses as well; with maxCells 100 and 99 taken, TakeCells(1) reaches 100 and passes, and
    // any call after that refuses.
    cells_ += count;
    if (cells_ <= limits_.maxCells) return std::nullopt;
    return "セルの数が上限 " + GroupedNumber(static_cast<long long>(limits_.maxCells)) +
           " 個を超えます";
  }
  std::optional<std::string> TakeBytes(std::size_t count) {
    bytes_ += count;
    if (bytes_ <= limits_.maxBytes) return std::nullopt;
    return "セルの文字の合計が上限 " + limits_.MaxBytesText() + " を超えます";
  }

 private:
  // A reference, so the limits must outlive the Budget; in ReadWorkbookSheets both live for the
  // length of that call.
  const CompareLimits& limits_;
  std::size_t cells_ = 0;
  std::uint64_t bytes_ = 0;
};

// The name without its namespace prefix ("x:row" -> "row").
std::string_view LocalName(const XML_Char* name) {
  std::string_view text = name;
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

std::string_view Attribute(const XML_Char** attributes, std::string_view wanted) {
  // Expat hands attributes as a null-terminated array of name and value pairs, so names sit at
  // even indexes. Matching by local name lets "r:id" answer to "id". An absent attribute gives an
  // empty view.
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (LocalName(attributes[i]) == wanted) return attributes[i + 1];
  }
  return {};
}

// A streaming walk over one XML part: the handler sees element starts, ends and text. A handler
// that refuses stops the parse; a document type declaration (no part of a workbook has one, and
// its entities are how XML bombs work) stops it as broken.
class XmlWalk {
 public:
  virtual ~XmlWalk() = default;
  virtual void Start(std::string_view, const XML_Char**) {}
  virtual void End(std::string_view) {}
  virtual void Text(std::string_view) {}

  // Builds a fresh parser for each part, with this walk as its user data, so the handlers below
  // run only while the walk exists. Once a refusal is set, the element and text callbacks skip the
  // virtual handlers, because expat may still deliver some events after a stop.
  bool Begin() {
    parser_.reset(XML_ParserCreate("UTF-8"));
    if (!parser_) return false;
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(
        parser_.get(),
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
          auto* walk = static_cast<XmlWalk*>(self);
          if (!walk->refusal_) walk->Start(LocalName(name), attributes);
        },
        [](void* self, const XML_Char* name) {
          auto* walk = static_cast<XmlWalk*>(self);
          if (!walk->refusal_) walk->End(LocalName(name));
        });
    XML_SetCharacterDataHandler(parser_.get(), [](void* self, const XML_Char* text, int length) {
      auto* walk = static_cast<XmlWalk*>(self);
      if (!walk->refusal_) walk->Text(std::string_view(text, static_cast<std::size_t>(length)));
    });
    XML_SetStartDoctypeDeclHandler(
        parser_.get(), [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
          // XML_FALSE makes the stop final rather than resumable, so the Feed in progress fails.
          // ReadPart then reports the part as Broken, not Refused, because no refusal was set.
          XML_StopParser(static_cast<XmlWalk*>(self)->parser_.get(), XML_FALSE);
        });
    return true;
  }
  // True only while expat accepts the bytes; after either kind of stop it returns false. last
  // marks the end of the document, so expat can report an element left unclosed.
  bool Feed(const char* bytes, std::size_t size, bool last) {
    return XML_Parse(parser_.get(), bytes, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) ==
           XML_STATUS_OK;
  }
  const std::optional<std::string>& Refusal() const { return refusal_; }

 protected:
  // Only the first refusal is kept, so the message names the first limit passed; calls from events
  // still in flight change nothing.
  void Refuse(std::string limit) {
    if (refusal_) return;
    refusal_ = std::move(limit);
    XML_StopParser(parser_.get(), XML_FALSE);
  }

 private:
  ParserHandle parser_;
  std::optional<std::string> refusal_;
};

enum class PartRead { Read, Missing, Broken, Refused };

struct PartResult {
  PartRead status;
  std::string refusal;  // the limit, when Refused
};

// Inflates one part of the zip into walk, a piece at a time, never more than limits.maxBytes.
PartResult ReadPart(void* zip, const std::string& name, XmlWalk& walk,
                    const CompareLimits& limits) {
  auto* file = static_cast<unzFile>(zip);
  // The 2 asks minizip for a case-insensitive name match. A missing part is not an error here;
  // each caller decides what its absence means.
  if (unzLocateFile(file, name.c_str(), 2) != UNZ_OK) return {PartRead::Missing, {}};
  // Begin runs only after the entry has opened, so no parser is built for an entry that cannot be
  // read.
  if (unzOpenCurrentFile(file) != UNZ_OK || !walk.Begin()) return {PartRead::Broken, {}};
  char buffer[65536];
  std::uint64_t inflated = 0;
  int got = 0;
  bool parsed = true;
  // Reading stops at the end of the entry (got 0), on a read error (got below 0), or once the walk
  // has stopped the parser.
  while (parsed && (got = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0) {
    inflated += static_cast<std::uint64_t>(got);
    // The size is checked before the piece is fed, so the parser never sees more than maxBytes of
    // inflated text. With maxBytes 100000, the second 65536-byte piece brings the total to 131072
    // and the part is refused before that piece is parsed.
    if (inflated > limits.maxBytes) {
      unzCloseCurrentFile(file);
      return {PartRead::Refused, "部品「" + name + "」の展開後の大きさが上限 " +
                                     limits.MaxBytesText() + " を超えます"};
    }
    parsed = walk.Feed(buffer, static_cast<std::size_t>(got), false);
  }
  const bool closedClean = unzCloseCurrentFile(file) == UNZ_OK;  // checks the CRC
  // The refusal is checked first because refusing also makes Feed fail; in the other order, a
  // refused part would come out as Broken.
  if (walk.Refusal()) return {PartRead::Refused, *walk.Refusal()};
  // The closing Feed with last set runs only when every step before it succeeded, and it fails for
  // a document left unfinished.
  if (!parsed || got < 0 || !closedClean || !walk.Feed(nullptr, 0, true)) {
    return {PartRead::Broken, {}};
  }
  return {PartRead::Read, {}};
}

// <si> items of sharedStrings.xml; the text of <t> elements, except those of phonetic runs (<rPh>).
class SharedStringsWalk final : public XmlWalk {
 public:
  explicit SharedStringsWalk(Budget& budget) : budget_(budget) {}
  // One entry per si item in file order, so a cell's shared index is its position here.
  std::vector<std::string> strings;

  void Start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      // Each item costs one cell of the shared budget, even when no cell uses it.
      if (auto refusal = budget_.TakeCells(1)) return Refuse(*refusal);
      strings.emplace_back();
    }
    // A depth rather than a flag, so text stays skipped until every open rPh has closed.
    if (name == "rPh") ++phoneticDepth_;
    if (name == "t") inText_ = true;
  }
  void End(std::string_view name) override {
    if (name == "rPh") --phoneticDepth_;
    if (name == "t") inText_ = false;
  }
  void Text(std::string_view text) override {
    // Text before the first si is dropped. The several t runs of a rich-text item are joined into
    // one string.
    if (!inText_ || phoneticDepth_ != 0 || strings.empty()) return;
    if (auto refusal = budget_.TakeBytes(text.size())) return Refuse(*refusal);
    strings.back().append(text);
  }

 private:
  Budget& budget_;
  bool inText_ = false;
  int phoneticDepth_ = 0;
};

// A whole number of at most 18 digits (more cannot be within any limit); nullopt otherwise.
std::optional<std::uint64_t> DigitsValue(std::string_view text) {
  // Eighteen nines stay below the largest 64-bit value, so the loop cannot overflow. "0042" gives
  // 42, while "4a" or "" gives nullopt.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string RowLimitText() {
  return "行番号が上限 " + GroupedNumber(static_cast<long long>(kMaxSheetRows)) + " を超えます";
}

// A cell reference such as "AB12": its column (0-based) when it has letters, and whether it lies
// within the sheet's limits.
struct CellReference {
  std::optional<std::size_t> column;
  bool withinLimits = true;
};

CellReference ReadCellReference(std::string_view reference) {
  std::size_t letters = 0;
  std::size_t column = 0;
  // Only upper-case letters count, so a reference in lower case or starting with a digit reads as
  // having no column.
  while (letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z') {
    // Four letters are beyond XFD already, so the number never grows large.
    if (letters < 4) column = column * 26 + static_cast<std::size_t>(reference[letters] - 'A' + 1);
    ++letters;
  }
  CellReference cell;
  if (letters == 0) return cell;
  // Letters count from 1, so "AB12" gives 1*26+2 = 28 and the column index 27.
  cell.column = column - 1;
  const std::string_view row = reference.substr(letters);
  // Four or more letters are always out of range. The row part is checked only when it is all
  // digits. A row longer than 18 digits has no value and falls to kMaxSheetRows + 1, which is
  // refused. Text such as "" or "$5" leaves the row unchecked.
  cell.withinLimits =
      letters < 4 && column <= kMaxSheetColumns &&
      (!AllDigits(row) || DigitsValue(row).value_or(kMaxSheetRows + 1) <= kMaxSheetRows);
  return cell;
}

// The cells of a worksheet part.
class SheetWalk final : public XmlWalk {
 public:
  SheetWalk(const std::vector<std::string>& shared, Budget& budget)
      : shared_(shared), budget_(budget) {}
  // Grows as rows start. A cell is taken only once a row exists, and it always goes to the last
  // row.
  SheetRows rows;

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "row") {
      StartRow(Attribute(attributes, "r"));
    } else if (name == "c" && !rows.empty()) {
      StartCell(Attribute(attributes, "r"), Attribute(attributes, "t"));
    } else if (name == "rPh") {
      ++phoneticDepth_;
    } else if ((name == "v" || name == "t") && inCell_) {
      inValue_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "c" && inCell_) {
      StoreCell();
      inCell_ = false;
    } else if (name == "rPh") {
      --phoneticDepth_;
    } else if (name == "v" || name == "t") {
      inValue_ = false;
    }
  }
  void Text(std::string_view text) override {
    if (!inValue_ || phoneticDepth_ != 0) return;
    // The limit applies to one cell's text as it builds up, across however many pieces expat
    // splits it into.
    if (value_.size() + text.size() > budget_.Limits().maxFieldBytes) {
      return Refuse("1つのセルの文字が上限 " +
                    GroupedNumber(static_cast<long long>(budget_.Limits().maxFieldBytes)) +
                    " バイトを超えます");
    }
    value_.append(text);
  }

 private:
  void StartRow(std::string_view reference) {
    // Rows never go back: a number at or below the current count appends the next row instead.
    // With 2 rows, r="5" makes the number 5 and adds three rows, while r="1" makes it 3.
    std::size_t number = rows.size() + 1;
    if (AllDigits(reference)) {
      const std::uint64_t given = DigitsValue(reference).value_or(kMaxSheetRows + 1);
      // Checked before the conversion to size_t, so an 18-digit row number cannot wrap.
      if (given > kMaxSheetRows) return Refuse(RowLimitText());
      if (given > number) number = static_cast<std::size_t>(given);
    }
    if (number > kMaxSheetRows) return Refuse(RowLimitText());
    // Every new row, including skipped empty ones, is charged as a cell before the resize, so a
    // distant r cannot allocate past maxCells.
    if (auto refusal = budget_.TakeCells(number - rows.size())) return Refuse(*refusal);
    rows.resize(number);
    // A cell without r in the new row starts at column A.
    nextColumn_ = 0;
  }

  void StartCell(std::string_view reference, std::string_view type) {
    const CellReference cell = ReadCellReference(reference);
    // When r has no letters, the cell takes the column after the last stored one.
    column_ = cell.column.value_or(nextColumn_);
    if (!cell.withinLimits || column_ >= kMaxSheetColumns) {
      return Refuse("セル参照「" + std::string(reference.substr(0, 20)) +
                    "」が列の上限 XFD または行の上限 " +
                    GroupedNumber(static_cast<long long>(kMaxSheetRows)) + " を超えます");
    }
    // type stays empty when the cell has no t attribute, which keeps the raw value.
    type_ = type;
    value_.clear();
    inCell_ = true;
  }

  void StoreCell() {
    std::vector<std::string>& row = rows.back();
    // Each new slot, including the gap before the column, is charged before the row grows; a cell
    // at index 4 in an empty row costs 5.
    if (row.size() <= column_) {
      if (auto refusal = budget_.TakeCells(column_ + 1 - row.size())) return Refuse(*refusal);
      row.resize(column_ + 1);
    }
    const std::string* text = &value_;  // inline string, formula string, number or boolean
    // A shared index that is not digits, or that lies past the end of the list, stores an empty
    // text.
    if (type_ == "s") {
      const std::optional<std::uint64_t> index = DigitsValue(value_);
      text =
          index && *index < shared_.size() ? &shared_[static_cast<std::size_t>(*index)] : &kEmpty;
    }
    // Bytes are charged for each use, so one long shared string used many times still adds up
    // against the limit.
    if (auto refusal = budget_.TakeBytes(text->size())) return Refuse(*refusal);
    row[column_] = *text;
    nextColumn_ = column_ + 1;
  }

  // The target for unusable shared indexes; being static, the pointer taken in StoreCell stays
  // valid.
  static inline const std::string kEmpty;
  const std::vector<std::string>& shared_;
  Budget& budget_;
  std::size_t column_ = 0;
  std::size_t nextColumn_ = 0;
  std::string type_;
  std::string value_;
  bool inCell_ = false;
  bool inValue_ = false;
  int phoneticDepth_ = 0;
};

struct SheetEntry {
  std::string name;
  std::string relationId;
};

class WorkbookWalk final : public XmlWalk {
 public:
  explicit WorkbookWalk(Budget& budget) : budget_(budget) {}
  std::vector<SheetEntry> sheets;
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "sheet") return;
    // Because matching is by local name, "id" picks up r:id, the relationship id, and not sheetId.
    if (auto refusal = budget_.TakeCells(1)) return Refuse(*refusal);
    sheets.push_back(
        {std::string(Attribute(attributes, "name")), std::string(Attribute(attributes, "id"))});
  }

 private:
  Budget& budget_;
};

class RelationshipsWalk final : public XmlWalk {
 public:
  explicit RelationshipsWalk(Budget& budget) : budget_(budget) {}
  std::map<std::string, std::string, std::less<>> targets;
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    if (auto refusal = budget_.TakeCells(1)) return Refuse(*refusal);
    // A repeated Id keeps the last Target seen.
    targets[std::string(Attribute(attributes, "Id"))] = Attribute(attributes, "Target");
  }

 private:
  Budget& budget_;
};

// The zip path of a relationship target of xl/workbook.xml.
std::string PartPath(std::string_view target) {
  // Absolute targets lose the leading slash ("/xl/worksheets/sheet1.xml" ->
  // "xl/worksheets/sheet1.xml"). Relative ones are taken from xl/, the folder of workbook.xml
  // ("worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml").
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  return "xl/" + std::string(target);
}

}  // namespace

bool LooksLikeWorkbook(std::string_view bytes) {
  // Compares against the zip local file header signature; input shorter than four bytes never
  // matches.
  return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

Result<std::vector<WorkbookSheet>> ReadWorkbookSheets(const std::filesystem::path& path,
                                                      const CompareLimits& limits) {
  ZipHandle zip(unzOpen64(path.string().c_str()));
  if (!zip) return BrokenWorkbook(path, "zip形式ではありません");
  Budget budget(limits);

  WorkbookWalk workbook(budget);
  const PartResult workbookPart = ReadPart(zip.get(), "xl/workbook.xml", workbook, limits);
  if (workbookPart.status == PartRead::Refused) return RefusedWorkbook(path, workbookPart.refusal);
  // A workbook part that is missing, broken or lists no sheet leaves nothing to read.
  if (workbookPart.status != PartRead::Read || workbook.sheets.empty()) {
    return BrokenWorkbook(path, "シートの一覧がありません");
  }
  RelationshipsWalk relationships(budget);
  // Only a refusal of the relationships part stops the read. When that part is missing or broken,
  // each sheet falls back to a path by position below.
  const PartResult rels = ReadPart(zip.get(), "xl/_rels/workbook.xml.rels", relationships, limits);
  if (rels.status == PartRead::Refused) return RefusedWorkbook(path, rels.refusal);
  SharedStringsWalk shared(budget);
  // A missing shared string part is allowed and leaves the list empty; every shared index then
  // reads as empty text.
  const PartResult strings = ReadPart(zip.get(), "xl/sharedStrings.xml", shared, limits);
  if (strings.status == PartRead::Refused) return RefusedWorkbook(path, strings.refusal);
  if (strings.status == PartRead::Broken) return BrokenWorkbook(path, "共有文字列が壊れています");

  std::vector<WorkbookSheet> sheets;
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const SheetEntry& entry = workbook.sheets[i];
    const auto target = relationships.targets.find(entry.relationId);
    // The fallback names the part by the sheet's position, counting from 1.
    const std::string part = target != relationships.targets.end()
                                 ? PartPath(target->second)
                                 : "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    // Each sheet walk draws on the same budget as the parts read before it.
    SheetWalk walk(shared.strings, budget);
    const PartResult sheet = ReadPart(zip.get(), part, walk, limits);
    if (sheet.status == PartRead::Refused) return RefusedWorkbook(path, sheet.refusal);
    if (sheet.status != PartRead::Read) {
      return BrokenWorkbook(path, "シート「" + entry.name + "」が壊れています");
    }
    sheets.push_back({entry.name, std::move(walk.rows)});
  }
  return sheets;
}

}  // namespace tovanel
