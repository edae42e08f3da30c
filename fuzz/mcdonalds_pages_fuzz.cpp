// The McDonald's readers on any page: the list page (store count, store links), the store page
// (every store page rule) and the stations answer, each read back from a file as after a download.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/mcdonalds/mcdonalds_list.h"
#include "collectors/mcdonalds/mcdonalds_stations.h"
#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "common/lines.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace tovanel::mcdonalds;
using tovanel::fuzzing::Require;

const tovanel::StopRequested kNeverStop = [] { return false; };

bool IsQueryByte(char byte) {
  const std::string_view kept = "!$'()*-._@+%";
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || kept.find(byte) != std::string_view::npos;
}

void ReadAsListPage(const std::vector<std::string>& lines) {
  ReadStoreCount(lines, kNeverStop);
  for (const std::string& line : lines) StoreLinkCode(line);
}

// Store data starts only after the page's head; a short input is moved below it so that the
// rules see it.
void ReadAsStorePage(std::vector<std::string> lines) {
  if (lines.size() <= kFirstExaminedLine) {
    lines.insert(lines.begin(), kFirstExaminedLine, std::string());
  }
  StoreRow row(kColumnCount);
  ReadStorePage(lines, row, kNeverStop);
  Require(row.size() == kColumnCount, "the store page changed the row's width");
}

void EncodeAsQuery(std::string_view text) {
  const std::string query = EncodeListQuery(text);
  for (const char byte : query) Require(IsQueryByte(byte), "the list query holds a raw byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto page = tovanel::fuzzing::WriteScratchFile("tmp.dat", data, size);
  const std::vector<std::string> lines = tovanel::ReadLines(page);
  const tovanel::PageLines pageLines = tovanel::ReadPageLines(page);
  Require(pageLines.size() == lines.size(), "the page's lines were counted otherwise");
  std::size_t index = 0;
  for (const std::string_view line : pageLines) {
    Require(line == lines[index] && pageLines[index] == line, "a line of the page differs");
    ++index;
  }
  ReadAsListPage(lines);
  ReadAsStorePage(lines);
  StationText(tovanel::ReadFirstLine(page), kNeverStop);
  EncodeAsQuery(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
