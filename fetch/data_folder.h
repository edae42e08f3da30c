// The data folder "db" beside the executable and the files in it. Everything takes it as a
// parameter so that tests run in a temporary folder.
#pragma once

#include <filesystem>

namespace tovanel {

class DataFolder {
 public:
  explicit DataFolder(std::filesystem::path programFolder) : db_(std::move(programFolder) / "db") {}

  // The folder of the running executable (from /proc/self/exe).
  static std::filesystem::path ExecutableFolder();

  const std::filesystem::path& Db() const { return db_; }
  std::filesystem::path SettingsFile() const { return db_ / "qrn.ini"; }
  std::filesystem::path DatabaseFile() const { return db_ / "qrn_data.db"; }
  std::filesystem::path TempFile() const { return db_ / "tmp.dat"; }
  std::filesystem::path SecondTempFile() const { return db_ / "tmp2.dat"; }

 private:
  std::filesystem::path db_;
};

}  // namespace tovanel
