#pragma once

#include <filesystem>

// The diagnostic log for support staff: spdlog's default logger, used through spdlog::info() etc.
namespace kestrova::core {

// Sends the default logger to stderr and, when a file is given, to that file (rotated at 5 MB).
void configure_logging(const std::filesystem::path& log_file = {});

}  // namespace kestrova::core
