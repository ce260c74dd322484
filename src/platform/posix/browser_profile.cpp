#include "platform/browser_profile.h"

#include <signal.h>

#include <cerrno>
#include <string>

namespace kestrova::platform {

std::optional<std::int64_t> browser_profile_holder(const std::filesystem::path& profile) {
    // The lock is a symbolic link to "<host name>-<process id>".
    std::error_code error;
    const auto target = std::filesystem::read_symlink(profile / "SingletonLock", error);
    if (error) return std::nullopt;
    const std::string text = target.string();
    const auto dash = text.rfind('-');
    if (dash == std::string::npos || dash + 1 == text.size()) return std::nullopt;
    long pid = 0;
    try {
        std::size_t used = 0;
        pid = std::stol(text.substr(dash + 1), &used);
        if (used != text.size() - dash - 1) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (pid <= 0) return std::nullopt;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
    return pid;
}

bool browser_profile_in_use(const std::filesystem::path& profile) {
    return browser_profile_holder(profile).has_value();
}

}  // namespace kestrova::platform
