// The parts of ChildProcess that do not depend on the operating system.
#include "support/child_process.h"

namespace kestrova::test {

std::optional<std::string> ChildProcess::take_buffered_line() {
    const auto newline = buffer_.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    std::string line = buffer_.substr(0, newline);
    buffer_.erase(0, newline + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

RunResult run_process(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& extra_env) {
    ChildProcess child(argv, extra_env);
    RunResult result;
    result.output = child.read_rest();
    result.status = child.wait();
    return result;
}

}  // namespace kestrova::test
