// A temporary program folder with its db/ sub-folder, removed at the end of the test.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace tovanel::testing {

#ifdef _WIN32
// Windows' C runtime has no mkdtemp: _mktemp_s names a folder not there yet (with the process's
// number in it, so test programs run side by side keep apart), _mkdir makes it.
inline char* mkdtemp(char* pattern) {
  if (_mktemp_s(pattern, std::strlen(pattern) + 1) != 0 || _mkdir(pattern) != 0) return nullptr;
  return pattern;
}
#endif

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovanel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::create_directories(path_ / "db");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Db() const { return path_ / "db"; }

 private:
  std::filesystem::path path_;
};

}  // namespace tovanel::testing
