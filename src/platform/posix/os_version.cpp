#include "platform/os_version.h"

namespace kestrova::platform {

std::optional<OsVersion> read_os_version() { return std::nullopt; }

}  // namespace kestrova::platform
