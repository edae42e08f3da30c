// The layer rule, checked on the sources: app/ and cli/ sit on data/ and fetch/; data/ and fetch/
// sit on what is below them; nothing outside app/ and cli/ includes Qt; nothing includes app/ but
// app/ itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tovanel {
namespace {

const std::filesystem::path kSource = TOVANEL_SOURCE_DIR;

// The top folder of each project include ("common/text.h" -> "common"), and "Qt" for <Q...>.
std::set<std::string> IncludedLayers(const std::filesystem::path& file) {
  std::set<std::string> layers;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#include ", 0) != 0) continue;
    const std::string target = line.substr(9);
    if (target.size() < 3) continue;
    if (target[0] == '<' && target[1] == 'Q') layers.insert("Qt");
    if (target[0] != '"') continue;
    const std::size_t slash = target.find('/');
    if (slash != std::string::npos) layers.insert(target.substr(1, slash - 1));
  }
  return layers;
}

TEST(Layers, EveryFolderIncludesOnlyWhatIsBelowIt) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"common", {"common"}},
      {"collectors", {"collectors", "common"}},
      {"fetch", {"fetch", "collectors", "common"}},
      {"data", {"data", "common"}},
      {"compare", {"compare", "fetch", "collectors", "common"}},
      {"cli", {"cli", "data", "compare", "fetch", "collectors", "common", "Qt"}},
      {"app", {"app", "data", "compare", "fetch", "collectors", "common", "Qt"}},
  };
  int scanned = 0;
  for (const auto& [layer, may] : allowed) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / layer)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      ++scanned;
      for (const std::string& included : IncludedLayers(entry.path())) {
        EXPECT_TRUE(may.count(included))
            << entry.path().lexically_relative(kSource).string() << " includes " << included;
      }
    }
  }
  EXPECT_GT(scanned, 20);
}

}  // namespace
}  // namespace tovanel
