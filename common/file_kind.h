// What a path names, for messages that say why a file cannot be read: a missing file, a folder and
// a device each get their own words.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovanel {

enum class FileKind { Regular, Missing, Folder, Device, Unreachable, Other };

// The kind of what path names, a symbolic link followed.
FileKind KindOfFile(const std::filesystem::path& path);

// "「path」が見つかりません。", "「path」はフォルダです。", ... for anything but a regular file
// (UTF-8); nullopt for a regular file.
std::optional<std::string> NotRegularFileMessage(const std::filesystem::path& path);

// Why a file could not be made or written, from its errno value (UTF-8): the user's words for the
// usual causes, else the system's text with the number.
std::string FileErrorCause(int errorNumber);

}  // namespace tovanel
