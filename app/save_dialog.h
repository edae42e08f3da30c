// What the window asks of the save dialog for a run's file, and what it makes of the answer: the
// name proposed, the folder it opens in, the file types, and the path and format chosen.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

#include "app/user_dialogs.h"
#include "app/window_settings.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {

// The output path with the format's extension appended unless the name already ends in it, in
// any letter case.
std::filesystem::path WithExtension(const std::filesystem::path& path, OutputFormat format);
// The format a typed name asks for by its extension (any letter case): ".xlsx" and ".geojson"
// those, ".csv" the chosen CSV type or else the Shift_JIS CSV; none for any other name.
std::optional<OutputFormat> FormatOfTypedName(const std::filesystem::path& path,
                                              OutputFormat chosen);

// The format of a file type the save dialog offered; the default for any other text.
OutputFormat FormatOfFileType(const QString& fileType);

// The dialog for a file of the chain: every file type, the one saved last proposed, and the
// folder saved in last (else the documents folder, never the program folder).
SaveFileRequest OutputFileRequest(StoreChain chain, const WindowSettings& settings);

// What a save dialog's answer asks for.
struct ChosenOutput {
  std::filesystem::path typed;  // the absolute path as the dialog confirmed it
  std::filesystem::path path;   // with the format's extension
  OutputFormat format = OutputFormat::ShiftJisCsv;
};
// A typed extension that names a type picks it, rather than a second extension being added.
ChosenOutput ChosenOutputOf(const SaveFileChoice& choice);

}  // namespace tovanel
