/*
 * Builds the save dialog's request from a store chain and the window's settings, and turns the
 * dialog's answer into an absolute path, an output format and that path with the format's
 * extension. After the dialog, ChosenOutputOf reads the chosen file type and lets an extension
 * typed into the name override it. File types are matched by their exact label text, so the labels
 * offered here must equal what the dialog hands back.
 */
#include "app/save_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/qt_text.h"

namespace tovanel {
namespace {

QString FileTypeOf(OutputFormat format) {
  return FromView(OutputFileTypeLabel(format));
}

bool IsFolder(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

// Where the user saved last, else the documents folder: never the program folder with the data
// folder in it.
QString StartFolder(const WindowSettings& settings) {
  const QString last = QString::fromStdString(settings.Get(ConfigKey::LastFolder));
  if (IsFolder(last)) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (IsFolder(documents)) return documents;
  return QDir::homePath();
}

}  // namespace

std::filesystem::path WithExtension(const std::filesystem::path& path, OutputFormat format) {
  const QString name = FromPath(path.filename());
  const QString extension = FromView(OutputExtension(format));
  if (name.endsWith(extension, Qt::CaseInsensitive)) return path;
  std::filesystem::path withExtension = path;
  withExtension += ToPath(extension);
  return withExtension;
}

std::optional<OutputFormat> FormatOfTypedName(const std::filesystem::path& path,
                                              OutputFormat chosen) {
  const QString name = FromPath(path.filename());
  auto endsWith = [&name](OutputFormat format) {
    const QString extension = FromView(OutputExtension(format));
    // The name must be longer than the extension, so a file named only ".csv" asks for no format.
    return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive);
  };
  // The chosen type is tried first so that ".csv" keeps whichever CSV type was picked, instead of
  // becoming the first CSV format in the list.
  if (endsWith(chosen)) return chosen;
  for (OutputFormat format : AllOutputFormats()) {
    if (endsWith(format)) return format;  // the first CSV type is the Shift_JIS one
  }
  return std::nullopt;
}

OutputFormat FormatOfFileType(const QString& fileType) {
  for (OutputFormat format : AllOutputFormats()) {
    if (FileTypeOf(format) == fileType) return format;
  }
  return OutputFormat::ShiftJisCsv;
}

SaveFileRequest OutputFileRequest(StoreChain chain, const WindowSettings& settings) {
  const OutputFormat proposed = settings.GetFormat(ConfigKey::OutputFormat);
  SaveFileRequest request;
  request.title = QStringLiteral("取得情報の保存先を指定してください");
  for (OutputFormat format : AllOutputFormats()) request.fileTypes << FileTypeOf(format);
  request.selectedType = FileTypeOf(proposed);
  request.folder = StartFolder(settings);
  request.proposedName =
      FromView(ChainLabel(chain)) + QStringLiteral("一覧") + FromView(OutputExtension(proposed));
  return request;
}

ChosenOutput ChosenOutputOf(const SaveFileChoice& choice) {
  ChosenOutput chosen;
  chosen.typed = ToPath(QFileInfo(choice.path).absoluteFilePath());
  const OutputFormat ofType = FormatOfFileType(choice.fileType);
  // A recognised typed extension wins over the picked type; otherwise the picked type decides. For
  // example, "shops.xlsx" with a CSV type chosen gives xlsx and stays "shops.xlsx", while "shops"
  // with a CSV type gives that type and becomes "shops.csv".
  chosen.format = FormatOfTypedName(chosen.typed, ofType).value_or(ofType);
  chosen.path = WithExtension(chosen.typed, chosen.format);
  return chosen;
}

}  // namespace tovanel
