// Line tests and cleaning shared by the McDonald's list, store page and station rules.
#pragma once

#include <string>
#include <string_view>

#include "common/stop_requested.h"

namespace tovanel::mcdonalds {

// Bytes from..to (1-based, inclusive) of the line after TrimBlanks.
std::string_view TrimmedBytes(std::string_view line, std::size_t from, std::size_t to);

// True when the first three bytes of the trimmed line are the marker (letter case matters).
bool FirstThreeBytesAre(std::string_view line, std::string_view marker);

// True when the line holds part, searched as engine text (FindText).
bool Contains(std::string_view line, std::string_view part);

// A UTF-8 page line as Shift_JIS with its tags and outer blanks removed. A malformed sequence
// becomes "?" (FromUtf8) and the rest of the line is kept.
std::string CleanText(std::string_view line);

// The text as a signed decimal number that fits 32 bits, or 0 when it is anything else.
int ReadDecimal(std::string_view text);

}  // namespace tovanel::mcdonalds
