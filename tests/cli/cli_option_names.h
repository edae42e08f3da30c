// Every long option a user can type. --help, the manual page and the completion must each know
// all of them; the list is written here on its own so that none of them can drop one unnoticed.
#pragma once

#include <string>
#include <vector>

namespace tovanel::testing {

inline const std::vector<std::string> kLongOptions = {
    "--chain",   "--prefecture", "--all-prefectures", "--output", "--format",
    "--compare", "--resume",     "--failed-list",     "--diff",   "--refresh-cities",
    "--quiet",   "--help",       "--version"};

}  // namespace tovanel::testing
