// The McDonald's list page of a prefecture: its address, the announced store count and the
// store links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/mcdonalds/mcdonalds_text.h"
#include "common/lines.h"

namespace tovanel::mcdonalds {

// UTF-8 bytes form-encoded for the query: letters, digits and !$'()*-._@ stay, a space becomes
// "+", every other byte "%" and two lower-case hex digits.
std::string EncodeListQuery(std::string_view utf8);

// siteBase + "/list?q=" + the encoded prefecture name (given in Shift_JIS).
std::string ListPageAddress(std::string_view siteBase, std::string_view prefectureName);

// The number in front of "件" on the first "<h4" line that has one; 0 when there is none, when
// it is not a number, or when the walk was stopped before it.
int ReadStoreCount(const PageLines& lines, const StopRequested& stopRequested);

// The store code of a store link line ("<a " ... "/map/CODE\""); nothing for any other line and
// for a link that cannot be cut.
std::optional<std::string> StoreLinkCode(std::string_view line);

}  // namespace tovanel::mcdonalds
