#include "taxsite/browser_profile.h"

#include <fstream>

#include "core/text.h"

namespace kestrova::taxsite {

std::optional<ProfileBrowser> read_profile_browser(const std::filesystem::path& profile) {
    std::ifstream file(profile / "DevToolsActivePort");
    std::string port_line;
    std::string path_line;
    if (!std::getline(file, port_line) || !std::getline(file, path_line)) return std::nullopt;
    port_line = core::trim(port_line);
    path_line = core::trim(path_line);
    if (path_line.empty() || path_line.front() != '/') return std::nullopt;
    try {
        std::size_t used = 0;
        const int port = std::stoi(port_line, &used);
        if (used != port_line.size() || port <= 0) return std::nullopt;
        return ProfileBrowser{port, path_line};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool is_profile_browser(const std::optional<ProfileBrowser>& holder, int port,
                        const std::string& endpoint) {
    if (!holder || holder->port != port) return false;
    // Built by appending: g++ 12 at -O3 takes a concatenation starting from a literal for an
    // overlapping copy (-Wrestrict).
    std::string expected(":");
    expected += std::to_string(port);
    expected += holder->browser_path;
    return endpoint.size() > expected.size() && endpoint.ends_with(expected);
}

}  // namespace kestrova::taxsite
