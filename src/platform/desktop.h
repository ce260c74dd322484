#pragma once

#include <filesystem>
#include <string>

namespace kestrova::platform {

// Opens the address in the user's default web browser without waiting for it; false on failure.
bool open_url(const std::string& url);

// The computer's network name; empty when unknown.
std::string host_name();

// The folder that holds the running executable.
std::filesystem::path install_directory();

}  // namespace kestrova::platform
