#include "platform/detached_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kestrova::platform {

namespace {

// What the two children report through the pipe: the program's process id from the first, the
// errno of a failed start from the second.
struct StartReport {
    pid_t pid = 0;
    int error = 0;
};

void write_all(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// In the program's process (after fork, so only async-signal-safe calls): a session of its own,
// standard streams to /dev/null, then the program.
[[noreturn]] void become_program(char* const* arguments, int report_fd) {
    ::setsid();
    const int null_in = ::open("/dev/null", O_RDONLY);
    const int null_out = ::open("/dev/null", O_WRONLY);
    if (null_in >= 0) ::dup2(null_in, 0);
    if (null_out >= 0) {
        ::dup2(null_out, 1);
        ::dup2(null_out, 2);
    }
    ::execve(arguments[0], arguments, environ);
    const StartReport report{0, errno};
    write_all(report_fd, &report, sizeof report);
    ::_exit(127);
}

// Reads the reports until both children have closed the pipe.
StartReport read_reports(int fd) {
    StartReport result;
    StartReport report;
    std::size_t have = 0;
    for (;;) {
        const ssize_t got =
            ::read(fd, reinterpret_cast<char*>(&report) + have, sizeof report - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
        if (have < sizeof report) continue;
        if (report.pid != 0) result.pid = report.pid;
        if (report.error != 0) result.error = report.error;
        have = 0;
    }
    return result;
}

}  // namespace

DetachedProcess start_detached_process(const std::vector<std::string>& argv) {
    if (argv.empty()) throw ProcessStartError("no program to start");
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw ProcessStartError("cannot start " + argv[0] + ": " + std::strerror(errno));
    }
    // The program runs as a grandchild: its parent ends at once and is reaped here, so the
    // program is nobody's zombie when it ends and nothing has to wait for it.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(pipe_fds[0]);
        const pid_t program = ::fork();
        if (program == 0) become_program(arguments.data(), pipe_fds[1]);
        const StartReport report{program > 0 ? program : 0, program > 0 ? 0 : errno};
        write_all(pipe_fds[1], &report, sizeof report);
        ::_exit(0);
    }
    const int fork_error = errno;
    ::close(pipe_fds[1]);
    if (middle < 0) {
        ::close(pipe_fds[0]);
        throw ProcessStartError("cannot start " + argv[0] + ": " + std::strerror(fork_error));
    }
    const StartReport report = read_reports(pipe_fds[0]);
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (report.error != 0 || report.pid == 0) {
        throw ProcessStartError("cannot start " + argv[0] + ": " +
                                std::strerror(report.error != 0 ? report.error : ECHILD));
    }
    return {static_cast<std::int64_t>(report.pid)};
}

}  // namespace kestrova::platform
