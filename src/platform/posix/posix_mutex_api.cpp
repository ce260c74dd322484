#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/environment.h"
#include "core/paths.h"
#include "platform/windows_mutex_api.h"

namespace kestrova::platform {
namespace {

// The user's runtime directory (XDG_RUNTIME_DIR, private to the user), else a 0700 folder of
// our own under /tmp named by the user id.
std::filesystem::path runtime_directory() {
    const std::string xdg = core::environment_value("XDG_RUNTIME_DIR").value_or("");
    if (!xdg.empty()) return core::path_from_utf8(xdg);
    const std::filesystem::path own = "/tmp/kestrova-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    return own;
}

// A mutex name ("Local\Name") as a lock file name.
std::string lock_file_name(const std::string& name) {
    std::string file;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        file += plain ? c : '_';
    }
    return file + ".lock";
}

// An advisory file lock held for as long as the descriptor stays open; the kernel drops it when
// the process ends, so a crashed client never blocks the next start.
class PosixMutexApi final : public WindowsMutexApi {
  public:
    MutexHandle create_mutex(const std::string& name) override {
        last_error_ = 0;
        const std::filesystem::path path = runtime_directory() / lock_file_name(name);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            last_error_ = static_cast<std::uint32_t>(errno);
            return 0;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                last_error_ = ERROR_ALREADY_EXISTS_CODE;
                return static_cast<MutexHandle>(fd) + 1;
            }
            last_error_ = static_cast<std::uint32_t>(errno);
            ::close(fd);
            return 0;
        }
        return static_cast<MutexHandle>(fd) + 1;  // descriptor 0 must not read as failure
    }
    std::uint32_t get_last_error() override { return last_error_; }
    bool release_mutex(MutexHandle handle) override {
        return ::flock(static_cast<int>(handle - 1), LOCK_UN) == 0;
    }
    bool close_handle(MutexHandle handle) override {
        return ::close(static_cast<int>(handle - 1)) == 0;
    }

  private:
    std::uint32_t last_error_ = 0;
};

}  // namespace

std::shared_ptr<WindowsMutexApi> make_system_mutex_api() {
    return std::make_shared<PosixMutexApi>();
}

}  // namespace kestrova::platform
