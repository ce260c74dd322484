#pragma once

#include <filesystem>

// The diagnostic log for support staff: spdlog's default logger, used through spdlog::info() etc.
// It writes to stderr and, once the program knows where, to a rotating file as well. Secrets
// (passwords, device tokens, mail authorisation codes, upload tokens) never go into a log line.
namespace kestrova::core {

inline constexpr std::size_t LOG_FILE_MAX_BYTES = 5 * 1024 * 1024;
// The file in use and the rotated ones together: client.log, client.1.log ... client.4.log.
inline constexpr std::size_t LOG_FILES_KEPT = 5;

// Sends the default logger to stderr alone; a file joins it through enable_file_log.
void configure_logging();

// Adds the rotating file to the default logger (configuring it first when needed); a file given
// earlier is replaced. The folder is created. When the file cannot be opened the log stays on
// stderr, says so there, and the answer is false.
bool enable_file_log(const std::filesystem::path& log_file);

}  // namespace kestrova::core
