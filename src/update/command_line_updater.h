#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "update/apply_update.h"
#include "update/release_signature.h"

// The windowless updater: wait for the client, apply the staged update, start a program.
namespace kestrova::update {

inline constexpr std::string_view COMMAND_LINE_UPDATER_DESCRIPTION = "Kestrova客户端更新器";
inline constexpr std::chrono::seconds CLIENT_EXIT_WAIT{90};

inline constexpr int EXIT_UPDATED = 0;
inline constexpr int EXIT_APPLY_FAILED = 1;
// Also the status of a usage error of the command line.
inline constexpr int EXIT_CLIENT_STILL_RUNNING = 2;

struct CommandLineUpdaterOptions {
    std::filesystem::path install_dir;
    std::filesystem::path staging_dir;
    std::filesystem::path manifest;
    std::int64_t wait_pid = 0;
    std::filesystem::path launch;  // empty: start nothing
};

struct CommandLineUpdaterServices {
    std::chrono::milliseconds client_exit_wait = CLIENT_EXIT_WAIT;
    // Starts the program as a new process that inherits no handles, without waiting for it;
    // throws when it cannot be started.
    std::function<void(const std::filesystem::path&)> launch;
    ApplyServices apply;
    // The publisher keys the staged update must be signed with; none: it is applied unchecked.
    ReleaseKeys release_keys = built_in_release_keys();
};

// The --wait-pid text as a decimal whole number (blanks around it and a sign allowed); nothing
// for any other text, which the command line reports as a usage error.
std::optional<std::int64_t> parse_wait_pid(std::string_view text);

// Runs the steps and answers the exit status; the user-facing lines go to out.
int run_command_line_updater(const CommandLineUpdaterOptions& options, std::ostream& out,
                             const CommandLineUpdaterServices& services);

}  // namespace kestrova::update
