#include "platform/file_version.h"

#include <string>

namespace kestrova::platform {

FileVersion file_version_from_parts(unsigned major, unsigned minor, unsigned build,
                                    unsigned patch) {
    if (major == 0) return {};
    return {std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) +
                "." + std::to_string(patch),
            static_cast<int>(major)};
}

}  // namespace kestrova::platform
