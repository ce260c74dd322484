#pragma once

#include <optional>

namespace kestrova::platform {

struct OsVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
};

// The Windows version numbers as the kernel reports them (not the compatibility-shimmed ones);
// absent on other systems and when they cannot be read.
std::optional<OsVersion> read_os_version();

// Windows 7 is 6.1; an unknown version is not Windows 7.
bool is_windows_7(const std::optional<OsVersion>& version);

}  // namespace kestrova::platform
