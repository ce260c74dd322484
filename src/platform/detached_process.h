#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::platform {

class ProcessStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the caller keeps of a started process: its id. It is never used to stop the process.
struct DetachedProcess {
    std::int64_t pid = 0;
};

// Starts argv[0] (a full path) with the remaining arguments, detached from this process: its own
// session / process group, standard input, output and error discarded, no console window. The
// caller does not wait for it. Throws ProcessStartError when the program cannot be started.
DetachedProcess start_detached_process(const std::vector<std::string>& argv);

// The Windows command line for argv, quoted the way CommandLineToArgvW and the C runtime split it
// back (blanks, tabs, quotes and backslashes before quotes survive unchanged).
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace kestrova::platform
