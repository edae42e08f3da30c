// How wide a text shows: on a terminal, and in the columns of a workbook.
#pragma once

#include <string>
#include <string_view>

namespace tovanel {

// Columns a UTF-8 text takes on a terminal, and the character widths of a workbook's column: East
// Asian wide and full-width characters 2, combining marks and controls 0, everything else 1 (a
// malformed byte too).
int DisplayWidth(std::string_view utf8);
// The longest start of text that takes at most columns; a wide character that would straddle the
// edge is left out whole, and a character is never cut in the middle.
std::string FitToColumns(std::string_view utf8, int columns);

}  // namespace tovanel
