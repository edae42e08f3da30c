// The settings reader on any file: loading never fails, and writing one key then saving and
// loading again keeps that key's new value and every other key's value as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ini_file.h"
#include "common/lines.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

namespace {

using tovanel::fuzzing::Require;

// Bounds the pairs compared, so that a file of many lines costs no more than a few hundred reads.
constexpr std::size_t kMostNames = 16;

// Keys the program itself writes.
constexpr std::pair<std::string_view, std::string_view> kWrittenKeys[] = {
    {"Config", "SelShop"},        {"Config", "Area"},   {"Download", "TimeoutSeconds"},
    {"Download", "MaxMegabytes"}, {"Sites", "KfcList"},
};

struct Names {
  std::vector<std::string> sections;
  std::vector<std::string> keys;
};

// Section and key names as a plain reading of the lines finds them; the reader under test says
// which of them name a value.
Names NamesIn(std::string_view content) {
  Names names{{""}, {}};
  for (const std::string& line : tovanel::SplitLines(content)) {
    const std::string trimmed = tovanel::TrimBlanks(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      if (close != std::string::npos && names.sections.size() < kMostNames) {
        names.sections.push_back(tovanel::TrimBlanks(trimmed.substr(1, close - 1)));
      }
    } else if (const std::size_t equals = trimmed.find('=');
               equals != std::string::npos && names.keys.size() < kMostNames) {
      names.keys.push_back(tovanel::TrimBlanks(trimmed.substr(0, equals)));
    }
  }
  return names;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto& [section, key] = input.PickValueInArray(kWrittenKeys);
  // Numbers, as the program writes them; taken from the end so the file's first lines stay whole.
  const std::string value = std::to_string(input.ConsumeIntegral<std::uint16_t>());
  const std::string content = input.ConsumeRemainingBytesAsString();

  const auto path = tovanel::fuzzing::WriteScratchFile(
      "qrn.ini", reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  tovanel::IniFile settings = tovanel::IniFile::Load(path);
  const Names names = NamesIn(content);
  std::vector<std::optional<std::string>> before;
  for (const std::string& s : names.sections) {
    for (const std::string& k : names.keys) {
      before.push_back(settings.Read(s, k));
      settings.ReadInteger(s, k, -1);
    }
  }

  settings.Write(section, key, value);
  Require(settings.ReadString(section, key, "-") == value, "a written key reads another value");
  Require(settings.Save(path).Ok(), "saving into the scratch folder failed");
  const tovanel::IniFile reloaded = tovanel::IniFile::Load(path);
  Require(reloaded.ReadString(section, key, "-") == value, "a saved key reloads another value");

  std::size_t n = 0;
  for (const std::string& s : names.sections) {
    for (const std::string& k : names.keys) {
      const bool written = SameName(s, section) && SameName(k, key);
      Require(written || reloaded.Read(s, k) == before[n], "saving changed another key's value");
      ++n;
    }
  }
  return 0;
}
