#pragma once

#include <string_view>

#include "kestrova/build_config.h"

namespace kestrova::core {

// The client's version: reported to the service and compared with the service's versions.
inline constexpr std::string_view VERSION = build::VERSION;

// Window titles and the command-line description.
inline constexpr std::string_view APP_NAME = "Kestrova客户端";

// -1, 0 or 1. Versions are lists of whole numbers split at ".", "-" and "_"; each piece counts by
// its leading digits (0 when it has none); the shorter list is padded with zeros.
int compare_versions(std::string_view left, std::string_view right);

}  // namespace kestrova::core
