#include "platform/dll_directory.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace kestrova::platform {
namespace {

std::filesystem::path executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool use_private_dll_directory() {
    const std::filesystem::path executable = executable_path();
    if (executable.empty()) return false;
    const std::filesystem::path internal = executable.parent_path() / L"_internal";
    // The default directories: the application's folder, System32 and those added below.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return false;
    return AddDllDirectory(internal.c_str()) != nullptr;
}

}  // namespace kestrova::platform
