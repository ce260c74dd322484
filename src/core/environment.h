#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrova::core {

// The value of an environment variable as UTF-8, or nothing when it is not set.
std::optional<std::string> environment_value(const std::string& name);

// Reads one environment variable; injected where tests substitute the environment.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string&)>;

EnvironmentReader process_environment();

}  // namespace kestrova::core
