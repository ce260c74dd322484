#include "platform/desktop.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <vector>

#include "core/paths.h"

namespace kestrova::platform {

bool open_url(const std::string& url) {
    const std::wstring wide = core::path_from_utf8(url).wstring();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

std::string host_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) return "";
    return core::path_to_utf8(std::filesystem::path(std::wstring(name, length)));
}

std::filesystem::path install_directory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::filesystem::current_path();
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace kestrova::platform
