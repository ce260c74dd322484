#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The only place where paths and UTF-8 text are converted (on Windows a narrow string is not
// UTF-8).
namespace kestrova::core {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// The user's home directory (USERPROFILE on Windows, HOME elsewhere); empty when unknown.
std::filesystem::path home_directory();

// A leading "~" (alone or followed by a separator) becomes the home directory.
std::filesystem::path expand_user(std::string_view utf8);

}  // namespace kestrova::core
