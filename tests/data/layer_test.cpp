// The layer rule, checked on the sources: app/ and cli/ sit on data/ and fetch/; data/ sits on
// fetch/ for the outcomes it shares with a run, fetch/ on what is below it; nothing outside app/
// and cli/ includes Qt; nothing includes app/ but app/ itself; the chains' collectors never
// include each other and keep to their namespaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel {
namespace {

const std::filesystem::path kSource = TOVANEL_SOURCE_DIR;

// What follows "#include " on each include line of the file, e.g. "\"common/text.h\"".
std::vector<std::string> IncludeTargets(const std::filesystem::path& file) {
  std::vector<std::string> targets;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#include ", 0) == 0) targets.push_back(line.substr(9));
  }
  return targets;
}

// The top folder of each project include ("common/text.h" -> "common"), and "Qt" for <Q...>.
std::set<std::string> IncludedLayers(const std::filesystem::path& file) {
  std::set<std::string> layers;
  for (const std::string& target : IncludeTargets(file)) {
    if (target.size() < 3) continue;
    if (target[0] == '<' && target[1] == 'Q') layers.insert("Qt");
    if (target[0] != '"') continue;
    const std::size_t slash = target.find('/');
    if (slash != std::string::npos) layers.insert(target.substr(1, slash - 1));
  }
  return layers;
}

// The chain folder of a path below collectors/ ("collectors/kfc/kfc_collector.h" -> "kfc"); empty
// for what collectors/ holds itself and for any other path.
std::string ChainFolderOf(std::string_view path) {
  constexpr std::string_view kCollectors = "collectors/";
  if (path.substr(0, kCollectors.size()) != kCollectors) return {};
  path.remove_prefix(kCollectors.size());
  const std::size_t slash = path.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::vector<std::filesystem::path> SourcesBelow(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".h" || extension == ".cpp") files.push_back(entry.path());
  }
  return files;
}

TEST(Layers, EveryFolderIncludesOnlyWhatIsBelowIt) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"common", {"common"}},
      {"collectors", {"collectors", "common"}},
      {"fetch", {"fetch", "collectors", "common"}},
      {"data", {"data", "fetch", "common"}},
      {"compare", {"compare", "fetch", "collectors", "common"}},
      {"cli", {"cli", "data", "compare", "fetch", "collectors", "common", "Qt"}},
      {"app", {"app", "data", "compare", "fetch", "collectors", "common", "Qt"}},
  };
  int scanned = 0;
  for (const auto& [layer, may] : allowed) {
    for (const std::filesystem::path& file : SourcesBelow(kSource / layer)) {
      ++scanned;
      for (const std::string& included : IncludedLayers(file)) {
        EXPECT_TRUE(may.count(included))
            << file.lexically_relative(kSource).string() << " includes " << included;
      }
    }
  }
  EXPECT_GT(scanned, 20);
}

// A chain's collector includes collectors/'s own headers and its own folder, never another
// chain's; collectors/'s own headers include no chain at all.
TEST(Layers, NoChainIncludesAnother) {
  std::set<std::string> chains;
  for (const std::filesystem::path& file : SourcesBelow(kSource / "collectors")) {
    const std::string name = file.lexically_relative(kSource).generic_string();
    const std::string own = ChainFolderOf(name);
    if (!own.empty()) chains.insert(own);
    for (const std::string& target : IncludeTargets(file)) {
      if (target.size() < 2 || target[0] != '"') continue;
      const std::string included = ChainFolderOf(target.substr(1, target.size() - 2));
      EXPECT_TRUE(included.empty() || included == own) << name << " includes " << target;
    }
  }
  EXPECT_EQ(chains, (std::set<std::string>{"kfc", "mcdonalds", "mos"}));
}

// Everything a chain's files declare is in tovanel::<chain> (or unnamed within it).
TEST(Layers, EachChainKeepsToItsNamespace) {
  for (const std::filesystem::path& file : SourcesBelow(kSource / "collectors")) {
    const std::string name = file.lexically_relative(kSource).generic_string();
    const std::string own = ChainFolderOf(name);
    if (own.empty()) continue;
    std::ifstream in(file);
    bool opened = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("namespace ", 0) != 0) continue;
      EXPECT_TRUE(line == "namespace tovanel::" + own + " {" || line == "namespace {")
          << name << ": " << line;
      opened = opened || line == "namespace tovanel::" + own + " {";
    }
    EXPECT_TRUE(opened) << name;
  }
}

}  // namespace
}  // namespace tovanel
