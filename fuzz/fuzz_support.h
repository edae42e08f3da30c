// What the fuzz targets share: a scratch folder for readers that take a path, and the checks of
// the properties that must hold whatever the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "common/text.h"

namespace tovanel::fuzzing {

// Stops the target with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// One folder per process, removed when the fuzzer ends normally.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (Base() / "tovanel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  // Memory rather than disk where there is one: the settings save renames over its file on every
  // input, and a disk flushes on each such rename.
  static std::filesystem::path Base() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
  }

  std::filesystem::path path_;
};

inline const std::filesystem::path& Scratch() {
  static const ScratchFolder folder;
  return folder.Path();
}

// The bytes as a file under the scratch folder, the way a download leaves a page.
inline std::filesystem::path WriteScratchFile(std::string_view name, const std::uint8_t* data,
                                              std::size_t size) {
  const std::filesystem::path path = Scratch() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  Require(out.good(), "cannot write the scratch file");
  return path;
}

inline bool IsTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Every lead byte of code page 932 is followed by a trail byte: no character is cut in two.
inline bool IsWholeCodePage932(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsLeadByte(static_cast<unsigned char>(text[i]))) continue;
    if (i + 1 >= text.size() || !IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace tovanel::fuzzing
