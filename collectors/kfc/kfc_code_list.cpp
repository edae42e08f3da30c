#include "collectors/kfc/kfc_code_list.h"

#include "common/lines.h"
#include "common/text.h"

namespace tovanel {
namespace {

// Every byte after the first ":" with blanks and then double quotes removed, or nothing.
std::optional<std::string> ValueAfterColon(std::string_view text) {
  const std::size_t colon = FindText(text, ":");
  if (colon == 0) return std::nullopt;
  return ReplaceAll(ReplaceAll(text.substr(colon), " ", ""), "\"", "");
}

}  // namespace

std::vector<std::string> ReadKfcListItems(const std::filesystem::path& listFile) {
  return SplitItems(FromUtf8(TrimBlanks(ReadFirstLine(listFile))));
}

std::optional<std::string> KfcListAddress(std::string_view item) {
  const std::string trimmed = TrimBlanks(item);
  if (BytesAt(trimmed, 2, 5) != "addr") return std::nullopt;
  return ValueAfterColon(trimmed);
}

bool KfcAddressInPrefecture(std::string_view address, std::string_view prefectureName) {
  return !prefectureName.empty() && address.starts_with(prefectureName);
}

std::optional<std::string> KfcListCode(std::string_view item) {
  const std::string trimmed = TrimBlanks(item);
  const std::size_t key = FindText(trimmed, "key");
  if (key == 0) return std::nullopt;
  return ValueAfterColon(std::string_view(trimmed).substr(key - 1));
}

std::vector<std::string> PickKfcStoreCodes(const std::vector<std::string>& items,
                                           std::string_view prefectureName,
                                           const std::function<bool()>& stopRequested) {
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::optional<std::string> address = KfcListAddress(items[i]);
    // The first nine items are never taken as a store's address.
    if (address && i > kKfcCodeOffset && KfcAddressInPrefecture(*address, prefectureName)) {
      if (std::optional<std::string> code = KfcListCode(items[i - kKfcCodeOffset])) {
        codes.push_back(std::move(*code));
      }
    }
    if (stopRequested()) break;
  }
  return codes;
}

}  // namespace tovanel
