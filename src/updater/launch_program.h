#pragma once

#include <filesystem>

namespace kestrova::updater {

// Starts the program as a new process that inherits no handles and is not waited for; throws
// std::system_error when it cannot be started. Moves onto the platform layer's detached-process
// helper once that is available.
void launch_program(const std::filesystem::path& program);

}  // namespace kestrova::updater
