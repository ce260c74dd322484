#pragma once

// What the wizard's and the command-line updater's command lines share. Included only by the two
// programs' main files, the one place CLI11 is compiled for each.
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "update/command_line_updater.h"

namespace kestrova::updater {

// --wait-pid as decimal text: CLI11's own integer reading takes "010" as octal and "0x10" as
// hexadecimal, which could name another process.
inline void add_wait_pid_option(CLI::App& app, std::string& wait_pid, const std::string& help) {
    app.add_option("--wait-pid", wait_pid, help)
        ->check(CLI::Validator(
            [](const std::string& text) {
                return update::parse_wait_pid(text) ? std::string() : "not a whole number: " + text;
            },
            "INT"));
}

// A folder or file option must name something: an empty text would stand for no path at all.
inline CLI::Validator non_empty_path() {
    return CLI::Validator(
        [](const std::string& text) { return text.empty() ? std::string("路径不能为空") : ""; },
        "PATH");
}

// Nothing once the arguments are parsed; else the status to end with after CLI11 has printed its
// text: 0 for --help, usage_error_status for a usage error.
inline std::optional<int> parse_arguments(CLI::App& app, std::vector<std::string> args,
                                          int usage_error_status) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : usage_error_status;
    }
    return std::nullopt;
}

}  // namespace kestrova::updater
