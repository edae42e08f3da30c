// Reads the cell texts of an Excel workbook (.xlsx): a zip of XML parts, opened with minizip and
// read with expat.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "compare/read_limits.h"

namespace tovanel {

// One sheet as rows of cell texts (UTF-8). A missing cell is an empty text; a row ends at its
// last written cell, and rows that the sheet skips come out empty.
using SheetRows = std::vector<std::vector<std::string>>;

struct WorkbookSheet {
  std::string name;
  SheetRows rows;
};

// True when the bytes begin like a zip file.
bool LooksLikeWorkbook(std::string_view bytes);

// Every sheet of the workbook in tab order. Numbers come out as written in the file ("35.6",
// "3000"), booleans as "0"/"1", shared and inline strings as their text (phonetic guides left out).
// A reference beyond the sheet's limits (column XFD, row 1,048,576), a part that inflates beyond
// limits.maxBytes, more than limits.maxCells cells, or more kept text than limits.maxBytes (every
// use of a shared string counted) is refused with a message that names the file and the limit.
Result<std::vector<WorkbookSheet>> ReadWorkbookSheets(const std::filesystem::path& path,
                                                      const CompareLimits& limits = {});

}  // namespace tovanel
