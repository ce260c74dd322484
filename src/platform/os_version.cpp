#include "platform/os_version.h"

namespace kestrova::platform {

bool is_windows_7(const std::optional<OsVersion>& version) {
    return version.has_value() && version->major == 6 && version->minor == 1;
}

}  // namespace kestrova::platform
