// The three chains' sites on fault servers, whole by default, and the checks every run's file
// must pass whatever the sites did.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fetch/store_chain.h"
#include "tests/support/cli_runner.h"
#include "tests/support/fault_server.h"

namespace tovanel::testing {

// A McDonald's list page whose heading announces `announced` stores and that links the codes.
std::string McDonaldsList(int announced, const std::vector<std::string>& codes);

// The sites of a 東京都 run of each chain. Whole, every run is complete: McDonald's 2 stores,
// MOS Burger 2, KFC 3.
struct FaultSites {
  FaultServer mcdonalds;
  FaultServer mos;
  FaultServer kfcList;
  FaultServer kfcSearch;

  // The addresses written to db/qrn.ini; a test may point one elsewhere (a closed port).
  std::string mcdonaldsBase, mosBase, kfcListBase, kfcSearchBase;

  FaultSites();
  // db/qrn.ini with the four addresses and the download section.
  std::string Ini(const std::string& download = kSmallLimits) const;
  static constexpr const char* kSmallLimits =
      "[Download]\r\nTimeoutSeconds=3\r\nMaxMegabytes=60\r\n";
};

// The command line of a 東京都 run of the chain into "{out}".
std::vector<std::string> TokyoRun(StoreChain chain);
int ColumnCount(StoreChain chain);

// What is wrong with the file, "" when nothing: valid code page 932 (iconv), CR LF after every
// line, no lone CR or LF, no NUL byte, every line the chain's number of quoted values.
std::string CsvFaults(const std::string& csv, StoreChain chain);
// Data rows of the file (lines after the header).
std::size_t DataRows(const std::string& csv);
// Names in db/ that a run must not leave behind.
std::vector<std::string> LeftInDb(const CliRun& run);

}  // namespace tovanel::testing
