/*
 * Serves the three chains' sites from fault servers and checks the files a run writes. The
 * FaultSites constructor registers each whole page, then copies each server's base URL into a
 * plain string. A test may overwrite one of those strings before calling Ini, which reads them.
 * CsvFaults runs whole-file checks first, then splits the file at CR LF and checks each line's
 * quoting and column count.
 */
#include "tests/faults/fault_sites.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/mcdonalds/mcdonalds_site.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {

std::string McDonaldsList(int announced, const std::vector<std::string>& codes) {
  // The announced count is written apart from the linked codes, so a page can announce more or
  // fewer stores than it links. For example, (2, {"13001"}) announces 2 but links only /map/13001.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n"
      "<title>東京都の店舗一覧</title>\n</head>\n<body class=\"sp\">\n<section class=\"result\">\n"
      "<h4 class=\"result__count\"><span class=\"num\">" +
      std::to_string(announced) + "</span>件</h4>\n<ul class=\"shop-list\">\n";
  for (const std::string& code : codes) {
    page += "<li class=\"shop-list__item\">\n<a href=\"/map/" + code +
            "\" class=\"shop-list__link\">\n<span class=\"shop-list__name\">渋谷道玄坂店" + code +
            "</span>\n</a>\n</li>\n";
  }
  return page + "</ul>\n</section>\n</body>\n</html>\n";
}

FaultSites::FaultSites() {
  // The list announces 2 stores and links both store pages served below, so the default site is
  // whole.
  mcdonalds.Serve("/list", McDonaldsList(2, {"13001", "27001"}));
  mcdonalds.Serve("/map/13001", StorePageFixture("store_13001.html"));
  mcdonalds.Serve("/map/27001", StorePageFixture("store_27001.html"));
  mcdonalds.Serve("/api/stations/13001", ReadFixture("mcdonalds/stations_13001.json"));
  mcdonalds.Serve("/api/stations/27001", ReadFixture("mcdonalds/stations_27001.json"));
  mos.Serve("/data/shop/shop.json", ReadFixture("mos/shop.json"));
  kfcList.Serve("/kfclist.txt", ReadFixture("kfc/kfclist.txt"));
  for (const char* code : {"1301", "1302", "1303"})
    kfcSearch.Serve(std::string("/map/") + code,
                    ReadFixture(std::string("kfc/map_") + code + ".html"));
  // The URLs are copied only after serving, and the servers keep running. Replacing a copy changes
  // only what Ini writes.
  mcdonaldsBase = mcdonalds.BaseUrl();
  mosBase = mos.BaseUrl();
  kfcListBase = kfcList.BaseUrl();
  kfcSearchBase = kfcSearch.BaseUrl();
}

std::string FaultSites::Ini(const std::string& download) const {
  // The download text is appended as is, so it must bring its own section header and CR LF
  // endings.
  return "[Sites]\r\nMcDonalds=" + mcdonaldsBase + "\r\nMosBurger=" + mosBase +
         "\r\nKfcSearch=" + kfcSearchBase + "\r\nKfcList=" + kfcListBase + "\r\n" + download;
}

std::vector<std::string> TokyoRun(StoreChain chain) {
  const char* names[] = {"mcdonalds", "mos", "kfc"};
  // The chain's value indexes names, so the array's order must follow the enum's order.
  return {"--chain", names[chain], "--prefecture", "東京都", "--output", "{out}"};
}

int ColumnCount(StoreChain chain) {
  return static_cast<int>(HeaderTitles(chain).size());
}

namespace {

// Whether iconv reads the bytes as code page 932 to their end.
bool ConvertsFromCp932(const std::string& bytes) {
  TempDir dir;
  const auto file = dir.Path() / "file.csv";
  std::ofstream(file, std::ios::binary) << bytes;
  const std::string command = "iconv -f CP932 -t UTF-8 '" + file.string() + "' >/dev/null 2>&1";
  // A crash, a signal or an iconv that cannot start gives a failed status, so the bytes count as
  // not code page 932.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Values of one line in the writer's form: "a","b""c", or an empty vector with why in `fault`.
std::vector<std::string> QuotedValues(const std::string& line, std::string& fault) {
  std::vector<std::string> values;
  std::size_t at = 0;
  while (true) {
    // An empty line fails here at byte 0, so it is a fault rather than zero values.
    if (at >= line.size() || line[at] != '"') {
      fault = "a value without its opening quote at byte " + std::to_string(at);
      return {};
    }
    std::string value;
    for (++at;; ++at) {
      if (at >= line.size()) {
        fault = "a value without its closing quote";
        return {};
      }
      if (line[at] != '"') {
        value += line[at];
      } else if (at + 1 < line.size() && line[at + 1] == '"') {
        value += '"';
        ++at;
      } else {
        break;
      }
    }
    values.push_back(std::move(value));
    ++at;
    // A line must end right after a closing quote. A trailing comma loops back and fails the
    // opening-quote check.
    if (at == line.size()) return values;
    if (line[at] != ',') {
      fault = "no comma after a value at byte " + std::to_string(at);
      return {};
    }
    ++at;
  }
}

}  // namespace

std::string CsvFaults(const std::string& csv, StoreChain chain) {
  if (csv.empty()) return "no file";
  if (csv.find('\0') != std::string::npos) return "a NUL byte";
  if (!ConvertsFromCp932(csv)) return "not valid code page 932";
  // Because this check comes first, every find in the loop below finds a CR LF and never returns
  // npos.
  if (csv.size() < 2 || csv.compare(csv.size() - 2, 2, "\r\n") != 0) return "no CR LF at the end";
  std::size_t number = 0;
  for (std::size_t start = 0; start < csv.size(); ++number) {
    const std::size_t end = csv.find("\r\n", start);
    const std::string line = csv.substr(start, end - start);
    start = end + 2;
    const std::string where = " in line " + std::to_string(number + 1);
    // Each line was cut at CR LF, so any CR or LF left in it is a lone one.
    if (line.find_first_of("\r\n") != std::string::npos) return "a lone CR or LF" + where;
    std::string fault;
    const std::vector<std::string> values = QuotedValues(line, fault);
    if (!fault.empty()) return fault + where;
    // The header line must also have the chain's column count.
    if (static_cast<int>(values.size()) != ColumnCount(chain))
      return std::to_string(values.size()) + " values" + where;
  }
  return {};
}

std::size_t DataRows(const std::string& csv) {
  std::size_t lines = 0;
  for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2))
    ++lines;
  // The first CR LF ends the header. For example, "h\r\nr\r\n" has 2 lines and 1 data row, and a
  // file with no CR LF has 0.
  return lines == 0 ? 0 : lines - 1;
}

std::vector<std::string> LeftInDb(const CliRun& run) {
  std::vector<std::string> left;
  for (const std::string& name : run.dbEntries) {
    // Only these three names may stay in db/; every other entry is returned.
    if (name != "qrn.ini" && name != "qrn_data.db" && name != ".lock") left.push_back(name);
  }
  return left;
}

}  // namespace tovanel::testing
