#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrova::app {

struct CommandLine {
    std::string data_dir;
};

// Either the parsed command line, or the exit status after the parser has spoken (2 for a usage
// error, 0 after --help).
struct CommandLineOutcome {
    std::optional<CommandLine> command_line;
    int exit_status = 0;
};

// args[0] is the program name.
CommandLineOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace kestrova::app
