// Every fault of a bad site, served as each of the five resources a run reads, against the real
// tovanel-cli with small download limits: the exit code, a well-formed file, nothing left in
// db/, and an end in bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/fault_sites.h"
#include "tests/faults/parallel.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

enum class Resource { McDonaldsList, McDonaldsStore, MosData, KfcList, KfcStore };

struct ResourceInfo {
  Resource resource;
  const char* name;
  StoreChain chain;
  const char* path;
  // A text in a value that reaches the file, where bad bytes are put.
  const char* anchor;
  bool isList;  // the one download of a prefecture: failing it leaves no row
};

const ResourceInfo kResources[] = {
    {Resource::McDonaldsList, "McDonald's list page", scMcDonalds, "/list", "渋谷道玄坂", true},
    {Resource::McDonaldsStore, "McDonald's store page", scMcDonalds, "/map/13001",
     "shop-detail__title\">渋谷", false},
    {Resource::MosData, "MOS Burger data file", scMosBurger, "/data/shop/shop.json",
     "モスバーガー新宿南口", true},
    {Resource::KfcList, "KFC list", scKfc, "/kfclist.txt",
     "\"name\": \"ケンタッキーフライドチキン 新宿", true},
    {Resource::KfcStore, "KFC store page", scKfc, "/map/1301",
     "\"name\": \"ケンタッキーフライドチキン 新宿", false},
};

// What the bytes of an answered page hold.
enum class Content { Whole, InvalidUtf8, FourByteUtf8, Nul, FiftyMegabyteLine, Noise, Empty };

struct Injection {
  std::string name;
  std::optional<Fault> fault;      // how the answer breaks
  std::optional<Content> content;  // or what it holds
  bool refused = false;            // or nothing listens at the site's address
};

const std::vector<Injection>& Injections() {
  static const std::vector<Injection> injections = {
      {"refused", {}, {}, true},
      {"close without answer", Fault::CloseWithoutAnswer, {}},
      {"reset mid-body", Fault::ResetMidBody, {}},
      {"stall", Fault::Stall, {}},
      {"trickle", Fault::Trickle, {}},
      {"404", Fault::Status404, {}},
      {"500", Fault::Status500, {}},
      {"redirect loop", Fault::RedirectLoop, {}},
      {"truncated", Fault::Truncated, {}},
      {"invalid UTF-8", {}, Content::InvalidUtf8},
      {"4-byte UTF-8", {}, Content::FourByteUtf8},
      {"NUL bytes", {}, Content::Nul},
      {"50 MB line of commas", {}, Content::FiftyMegabyteLine},
      {"noise", {}, Content::Noise},
      {"empty", {}, Content::Empty},
  };
  return injections;
}

std::shared_ptr<const std::string> FiftyMegabyteLine() {
  static const auto line =
      std::make_shared<const std::string>(std::string(50 * 1024 * 1024 - 1, ',') + "\n");
  return line;
}

std::string Noise() {
  std::mt19937 random(13);
  std::string bytes(256 * 1024, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Inserted(std::string body, const std::string& anchor, const std::string& bytes) {
  const auto at = body.find(anchor);
  if (at == std::string::npos) return {};  // the table no longer fits its fixtures
  return body.insert(at + anchor.size(), bytes);
}

struct Case {
  const ResourceInfo* resource;
  const Injection* injection;
  int exitCode;
  std::string Name() const { return std::string(injection->name) + " as the " + resource->name; }
  bool Slow() const {
    return injection->fault == Fault::Stall || injection->fault == Fault::Trickle ||
           injection->content == Content::FiftyMegabyteLine;
  }
};

// A failed download of a list leaves nothing to write (4); of one store page, a run that wrote
// the other stores (6). Text that is not a list is a site without stores (3); a MOS data file
// that is not one is a failed download (4); a store page without the store is a failed store (6).
// Bad bytes in a value cost nothing but the bytes.
int ExpectedExit(const ResourceInfo& resource, const Injection& injection) {
  // A closed port fails every store of its host: no store is read whole.
  if (injection.refused) return 4;
  if (injection.fault.has_value()) return resource.isList ? 4 : 6;
  switch (*injection.content) {
    case Content::FiftyMegabyteLine:
    case Content::Noise:
    case Content::Empty:
      if (resource.resource == Resource::MosData) return 4;
      return resource.isList ? 3 : 6;
    default:
      return 0;
  }
}

bool Applies(const ResourceInfo& resource, const Injection& injection) {
  // The store pages share the list's host: a closed port is the list's case.
  return !(injection.refused && resource.resource == Resource::McDonaldsStore);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const ResourceInfo& resource : kResources) {
    for (const Injection& injection : Injections()) {
      if (Applies(resource, injection))
        cases.push_back({&resource, &injection, ExpectedExit(resource, injection)});
    }
  }
  return cases;
}

FaultServer& ServerOf(FaultSites& sites, Resource resource) {
  switch (resource) {
    case Resource::McDonaldsList:
    case Resource::McDonaldsStore:
      return sites.mcdonalds;
    case Resource::MosData:
      return sites.mos;
    case Resource::KfcList:
      return sites.kfcList;
    case Resource::KfcStore:
      break;
  }
  return sites.kfcSearch;
}

std::string& BaseOf(FaultSites& sites, Resource resource) {
  switch (resource) {
    case Resource::McDonaldsList:
    case Resource::McDonaldsStore:
      return sites.mcdonaldsBase;
    case Resource::MosData:
      return sites.mosBase;
    case Resource::KfcList:
      return sites.kfcListBase;
    case Resource::KfcStore:
      break;
  }
  return sites.kfcSearchBase;
}

void Inject(FaultSites& sites, const Case& c) {
  const ResourceInfo& resource = *c.resource;
  const Injection& injection = *c.injection;
  FaultServer& server = ServerOf(sites, resource.resource);
  const std::string wholeBody = server.Body(resource.path);
  if (injection.refused) {
    BaseOf(sites, resource.resource) = ClosedBaseUrl();
    return;
  }
  if (injection.fault) {
    server.Break(resource.path, *injection.fault);
    return;
  }
  if (wholeBody.empty() || wholeBody.find(resource.anchor) == std::string::npos) {
    ADD_FAILURE() << c.Name() << ": the page served has no \"" << resource.anchor << "\"";
  }
  switch (*injection.content) {
    case Content::Whole:
      return;
    case Content::InvalidUtf8:
      // A lone continuation byte, a lead byte without its follower, an overlong form, 0xFF.
      server.Serve(resource.path,
                   Inserted(wholeBody, resource.anchor, "\x80\xE3\x81x\xC0\xAF\xFF"));
      return;
    case Content::FourByteUtf8:
      server.Serve(resource.path, Inserted(wholeBody, resource.anchor, "\xF0\x9F\x8D\x94"));
      return;
    case Content::Nul:
      server.Serve(resource.path, Inserted(wholeBody, resource.anchor, std::string("\0x\0", 3)));
      return;
    case Content::FiftyMegabyteLine:
      server.Serve(resource.path, FiftyMegabyteLine());
      return;
    case Content::Noise:
      server.Serve(resource.path, Noise());
      return;
    case Content::Empty:
      server.Serve(resource.path, std::string());
      return;
  }
}

// Figures for the record: wall time and peak memory of the program.
void PrintFigures(const Case& c, const CliRun& run) {
  std::printf("%-45s exit %3d  %6.1f s  %8ld kB\n", c.Name().c_str(), run.exitCode,
              static_cast<double>(run.wallTime.count()) / 1000.0, run.peakKilobytes);
}

TEST(FaultTable, EveryFaultOfEveryResourceEndsCleanlyInBoundedTime) {
  const std::vector<Case> cases = Cases();
  std::vector<CliRun> runs(cases.size());
  ForEachInParallel(cases.size(), [&](std::size_t index) {
    FaultSites sites;
    Inject(sites, cases[index]);
    CliRunOptions options;
    options.iniContent = sites.Ini();
    options.args = TokyoRun(cases[index].resource->chain);
    runs[index] = RunCli(options);
  });
  // At most five downloads of a run, each within the 3 s limit, plus the pauses: far below this
  // even on a busy machine, and far below any wait that is not limited.
  const auto bound = std::chrono::seconds(45);
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    const CliRun& run = runs[index];
    SCOPED_TRACE(c.Name());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr;
    EXPECT_EQ(CsvFaults(run.csv, c.resource->chain), "");
    EXPECT_EQ(LeftInDb(run), std::vector<std::string>{});
    EXPECT_LT(run.wallTime, bound);
    EXPECT_EQ(run.stdErr.find("terminate called"), std::string::npos) << run.stdErr;
    if (c.Slow()) PrintFigures(c, run);
  }
}

// A host that takes every request and never answers costs the wait GiveUpAfter times, then the
// run stops asking it: with 2, three prefectures end after two waits, not three.
TEST(FaultTable, AStalledHostCostsTheWaitTwicePerRun) {
  FaultSites sites;
  sites.mcdonalds.BreakAll(Fault::Silent);
  CliRunOptions options;
  options.iniContent = sites.Ini(std::string(FaultSites::kSmallLimits) + "GiveUpAfter=2\r\n");
  options.args = {"--chain", "mcdonalds",    "--prefecture", "東京都",   "--prefecture",
                  "大阪府",  "--prefecture", "北海道",       "--output", "{out}"};
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 4) << run.stdErr;
  EXPECT_EQ(sites.mcdonalds.Requests(), 2);
  EXPECT_NE(run.stdErr.find(sites.mcdonalds.BaseUrl()), std::string::npos) << run.stdErr;
  EXPECT_EQ(CsvFaults(run.csv, scMcDonalds), "");
  EXPECT_EQ(LeftInDb(run), std::vector<std::string>{});
  EXPECT_LT(run.wallTime, std::chrono::seconds(9));  // three waits of 3 s would pass this
  std::printf("stalled host, 3 prefectures: exit %d  %.1f s  %ld kB\n", run.exitCode,
              static_cast<double>(run.wallTime.count()) / 1000.0, run.peakKilobytes);
}

}  // namespace
}  // namespace tovanel::testing
