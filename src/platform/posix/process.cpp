#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace kestrova::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

#ifdef __linux__
// State letter of /proc/<pid>/stat: Z (zombie) and X (dead) have ended. Empty when unreadable.
char linux_process_state(std::int64_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return '\0';
    // The command name in parentheses may itself hold blanks or ")": the state follows the last
    // ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return '\0';
    return text[close + 2];
}

// A pidfd turns readable when the process ends, whoever its parent is; -1 when not supported.
int open_pidfd(std::int64_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}
#endif

bool wait_by_polling(std::int64_t pid, SteadyClock::time_point deadline) {
    while (is_process_running(pid)) {
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace

bool is_process_running(std::int64_t pid) {
    // An id the system's type cannot hold names no process; cut down, it could name our own
    // process group or every process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
#ifdef __linux__
    const char state = linux_process_state(pid);
    if (state == 'Z' || state == 'X') return false;
#endif
    // Either signalling succeeded or it was refused (EPERM): the process exists.
    return true;
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

bool wait_for_process_exit(std::int64_t pid, std::chrono::milliseconds timeout) {
    if (!is_process_running(pid)) return true;
    const auto deadline = SteadyClock::now() + timeout;
#ifdef __linux__
    const int fd = open_pidfd(pid);
    if (fd < 0) {
        if (errno == ESRCH) return true;
        return wait_by_polling(pid, deadline);
    }
    bool ended = false;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd entry{fd, POLLIN, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0) {
            ended = true;
            break;
        }
        if (ready == 0 || errno != EINTR) break;
    }
    ::close(fd);
    return ended || wait_by_polling(pid, deadline);
#else
    return wait_by_polling(pid, deadline);
#endif
}

}  // namespace kestrova::platform
