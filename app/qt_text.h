// Text and paths between the engine's standard strings and Qt's.
#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

namespace tovanel {

inline QString FromView(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

inline QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace tovanel
