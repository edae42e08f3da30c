#include "compare/workbook_reader.h"

#include <expat.h>
#include <minizip/unzip.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tovanel {
namespace {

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

// The bytes of one part of the zip; nullopt when the zip has no such part or it cannot be read.
std::optional<std::string> ReadPart(void* zip, const std::string& name) {
  auto* file = static_cast<unzFile>(zip);
  if (unzLocateFile(file, name.c_str(), 2) != UNZ_OK) return std::nullopt;
  unz_file_info info{};
  if (unzGetCurrentFileInfo(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return std::nullopt;
  }
  if (unzOpenCurrentFile(file) != UNZ_OK) return std::nullopt;
  std::string bytes;
  bytes.reserve(info.uncompressed_size);
  char buffer[65536];
  int got = 0;
  while ((got = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  const bool closedClean = unzCloseCurrentFile(file) == UNZ_OK;  // checks the CRC
  if (got < 0 || !closedClean) return std::nullopt;
  return bytes;
}

// The name without its namespace prefix ("x:row" -> "row").
std::string_view LocalName(const XML_Char* name) {
  std::string_view text = name;
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

std::string_view Attribute(const XML_Char** attributes, std::string_view wanted) {
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (LocalName(attributes[i]) == wanted) return attributes[i + 1];
  }
  return {};
}

// A streaming walk over one XML part: the handler sees element starts, ends and text.
class XmlWalk {
 public:
  virtual ~XmlWalk() = default;
  virtual void Start(std::string_view, const XML_Char**) {}
  virtual void End(std::string_view) {}
  virtual void Text(std::string_view) {}

  bool Parse(std::string_view bytes) {
    ParserHandle parser(XML_ParserCreate("UTF-8"));
    if (!parser) return false;
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(
        parser.get(),
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
          static_cast<XmlWalk*>(self)->Start(LocalName(name), attributes);
        },
        [](void* self, const XML_Char* name) {
          static_cast<XmlWalk*>(self)->End(LocalName(name));
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* self, const XML_Char* text, int length) {
      static_cast<XmlWalk*>(self)->Text(std::string_view(text, static_cast<std::size_t>(length)));
    });
    return XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
           XML_STATUS_OK;
  }
};

// <si> items of sharedStrings.xml; the text of <t> elements, except those of phonetic runs (<rPh>).
class SharedStringsWalk final : public XmlWalk {
 public:
  std::vector<std::string> strings;

  void Start(std::string_view name, const XML_Char**) override {
    if (name == "si") strings.emplace_back();
    if (name == "rPh") ++phoneticDepth_;
    if (name == "t") inText_ = true;
  }
  void End(std::string_view name) override {
    if (name == "rPh") --phoneticDepth_;
    if (name == "t") inText_ = false;
  }
  void Text(std::string_view text) override {
    if (inText_ && phoneticDepth_ == 0 && !strings.empty()) strings.back().append(text);
  }

 private:
  bool inText_ = false;
  int phoneticDepth_ = 0;
};

// Column index (0-based) of a cell reference such as "AB12"; nullopt without letters.
std::optional<std::size_t> ColumnOf(std::string_view reference) {
  std::size_t column = 0;
  std::size_t letters = 0;
  for (const char c : reference) {
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
    ++letters;
  }
  if (letters == 0) return std::nullopt;
  return column - 1;
}

std::optional<std::size_t> DigitsValue(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  return number;
}

// The 1-based row number of a row's "r" attribute.
std::optional<std::size_t> RowNumberOf(std::string_view text) {
  const std::optional<std::size_t> number = DigitsValue(text);
  if (!number || *number == 0) return std::nullopt;
  return number;
}

// The cells of a worksheet part.
class SheetWalk final : public XmlWalk {
 public:
  explicit SheetWalk(const std::vector<std::string>& shared) : shared_(shared) {}
  SheetRows rows;

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "row") {
      const std::optional<std::size_t> number = RowNumberOf(Attribute(attributes, "r"));
      rows.resize(number ? std::max(*number, rows.size() + 1) : rows.size() + 1);
      nextColumn_ = 0;
    } else if (name == "c" && !rows.empty()) {
      const std::optional<std::size_t> column = ColumnOf(Attribute(attributes, "r"));
      column_ = column ? *column : nextColumn_;
      type_ = Attribute(attributes, "t");
      value_.clear();
      inCell_ = true;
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
    if (inValue_ && phoneticDepth_ == 0) value_.append(text);
  }

 private:
  void StoreCell() {
    std::vector<std::string>& row = rows.back();
    if (row.size() <= column_) row.resize(column_ + 1);
    if (type_ == "s") {
      const std::optional<std::size_t> index = DigitsValue(value_);
      row[column_] = index && *index < shared_.size() ? shared_[*index] : std::string();
    } else {
      row[column_] = value_;  // inline string, formula string, number or boolean as written
    }
    nextColumn_ = column_ + 1;
  }

  const std::vector<std::string>& shared_;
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
  std::vector<SheetEntry> sheets;
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "sheet") {
      sheets.push_back(
          {std::string(Attribute(attributes, "name")), std::string(Attribute(attributes, "id"))});
    }
  }
};

class RelationshipsWalk final : public XmlWalk {
 public:
  std::map<std::string, std::string, std::less<>> targets;
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "Relationship") {
      targets[std::string(Attribute(attributes, "Id"))] = Attribute(attributes, "Target");
    }
  }
};

// The zip path of a relationship target of xl/workbook.xml.
std::string PartPath(std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  return "xl/" + std::string(target);
}

}  // namespace

bool LooksLikeWorkbook(std::string_view bytes) {
  return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

Result<std::vector<WorkbookSheet>> ReadWorkbookSheets(const std::filesystem::path& path) {
  ZipHandle zip(unzOpen64(path.c_str()));
  if (!zip) return BrokenWorkbook(path, "zip形式ではありません");

  const std::optional<std::string> workbookXml = ReadPart(zip.get(), "xl/workbook.xml");
  WorkbookWalk workbook;
  if (!workbookXml || !workbook.Parse(*workbookXml) || workbook.sheets.empty()) {
    return BrokenWorkbook(path, "シートの一覧がありません");
  }
  RelationshipsWalk relationships;
  if (const auto rels = ReadPart(zip.get(), "xl/_rels/workbook.xml.rels")) {
    relationships.Parse(*rels);
  }
  SharedStringsWalk shared;
  if (const auto strings = ReadPart(zip.get(), "xl/sharedStrings.xml")) {
    if (!shared.Parse(*strings)) return BrokenWorkbook(path, "共有文字列が壊れています");
  }

  std::vector<WorkbookSheet> sheets;
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const SheetEntry& entry = workbook.sheets[i];
    const auto target = relationships.targets.find(entry.relationId);
    const std::string part = target != relationships.targets.end()
                                 ? PartPath(target->second)
                                 : "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    const std::optional<std::string> xml = ReadPart(zip.get(), part);
    SheetWalk walk(shared.strings);
    if (!xml || !walk.Parse(*xml)) {
      return BrokenWorkbook(path, "シート「" + entry.name + "」が壊れています");
    }
    sheets.push_back({entry.name, std::move(walk.rows)});
  }
  return sheets;
}

}  // namespace tovanel
