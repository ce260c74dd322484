#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

// A child process for tests (sandbox servers, the programs under test). Its standard output is
// read line by line; it is killed, if still running, when the object goes.
class ChildProcess {
  public:
    // argv[0] is searched on PATH. extra_env adds or replaces variables of this process's
    // environment.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extra_env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output without its line end; nothing at end of output or time-out.
    std::optional<std::string> read_line(
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits for the exit and answers the exit status (128 + signal when killed by one).
    int wait();
    void kill();
    // Everything still unread on standard output, up to its end.
    std::string read_rest();
    int pid() const { return pid_; }

  private:
    // A whole line already read, without its line end.
    std::optional<std::string> take_buffered_line();

    int pid_ = -1;
#ifdef _WIN32
    void* process_ = nullptr;      // HANDLE of the process
    void* stdout_pipe_ = nullptr;  // HANDLE of the read end of its standard output
#else
    int stdout_fd_ = -1;
#endif
    std::string buffer_;
    std::optional<int> status_;
};

// Runs a program to its end: exit status and standard output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult run_process(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& extra_env = {});

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_local_port();

// The Python interpreter that sees Debian's modules (aiosmtpd, cryptography).
std::string system_python();

}  // namespace kestrova::test
