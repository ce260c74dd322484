#include "core/environment.h"

#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrova::core {

std::optional<std::string> environment_value(const std::string& name) {
#ifdef _WIN32
    const int wide_length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide_name(static_cast<std::size_t>(wide_length));
    MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide_name.data(), wide_length);
    const wchar_t* value = _wgetenv(wide_name.data());
    if (value == nullptr) return std::nullopt;
    const int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, result.data(), length, nullptr, nullptr);
    return result;
#else
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

EnvironmentReader process_environment() {
    return [](const std::string& name) { return environment_value(name); };
}

}  // namespace kestrova::core
