#include "core/paths.h"

#include "core/environment.h"

namespace kestrova::core {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    const std::u8string text(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::filesystem::path home_directory() {
#ifdef _WIN32
    const std::string home = environment_value("USERPROFILE").value_or("");
#else
    const std::string home = environment_value("HOME").value_or("");
#endif
    return path_from_utf8(home);
}

std::filesystem::path expand_user(std::string_view utf8) {
    if (utf8 == "~") return home_directory();
    if (utf8.size() >= 2 && utf8[0] == '~' && (utf8[1] == '/' || utf8[1] == '\\')) {
        return home_directory() / path_from_utf8(utf8.substr(2));
    }
    return path_from_utf8(utf8);
}

}  // namespace kestrova::core
