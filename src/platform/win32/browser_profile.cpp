#include "platform/browser_profile.h"

#include <windows.h>

namespace kestrova::platform {

bool browser_profile_in_use(const std::filesystem::path& profile) {
    // The running browser keeps "lockfile" open without sharing; once it ends the file can be
    // opened again (or is gone).
    const std::wstring path = (profile / "lockfile").wstring();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::optional<std::int64_t> browser_profile_holder(const std::filesystem::path&) {
    // The Windows lock names no process; the browser's DevToolsActivePort names it there.
    return std::nullopt;
}

}  // namespace kestrova::platform
