// Small store-code lists built in the layout of the real one, for the KFC tests.
#pragma once

#include <string>
#include <vector>

namespace tovanel::testing {

// One store of the list (UTF-8): ten items, the code first and the address ninth.
inline std::string KfcListGroup(const std::string& code, const std::string& address) {
  return "{\"key\": \"" + code +
         "\", \"name\": \"ケンタッキーフライドチキン 試験店\", \"kana\": \"シケンテン\", "
         "\"zip\": \"100-0001\", \"tel\": \"03-0000-0000\", \"lat\": \"35.000000\", "
         "\"lng\": \"139.000000\", \"open\": \"10:00\", \"addr\": \"" +
         address + "\", \"updated\": \"2024-03-01\"}";
}

// A one-line list of the groups, opened by a filler store in 北海道 so that the groups stand
// where they would in the middle of a real list.
inline std::string KfcListLine(const std::vector<std::string>& groups) {
  std::string line = "[" + KfcListGroup("0000", "北海道札幌市中央区北1条西2丁目");
  for (const std::string& group : groups) line += ", " + group;
  return line + "]";
}

}  // namespace tovanel::testing
