#include "platform/detached_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace kestrova::platform {

namespace {

class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

}  // namespace

DetachedProcess start_detached_process(const std::vector<std::string>& argv) {
    if (argv.empty()) throw ProcessStartError("no program to start");
    SpawnSetup setup;
    for (const int fd : {0, 1, 2}) {
        ::posix_spawn_file_actions_addopen(&setup.actions_, fd, "/dev/null",
                                           fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Its own session: a terminal hang-up or a signal to our process group does not reach it.
    ::posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSID);
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0].c_str(), &setup.actions_, &setup.attributes_,
                                    arguments.data(), environ);
    if (error != 0) {
        throw ProcessStartError("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    // The process stays our child; reap it whenever it ends so that no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return {static_cast<std::int64_t>(pid)};
}

}  // namespace kestrova::platform
