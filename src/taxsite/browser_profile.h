#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Which browser holds the tax profile: a browser started with a debugging port writes the port
// and its own endpoint into "DevToolsActivePort" in its profile folder.
namespace kestrova::taxsite {

struct ProfileBrowser {
    int port = 0;
    std::string browser_path;  // "/devtools/browser/<id>"
};

// The profile's "DevToolsActivePort"; nothing when it is missing or unreadable.
std::optional<ProfileBrowser> read_profile_browser(const std::filesystem::path& profile);

// Whether the browser answering on the port with that endpoint ("ws://127.0.0.1:9222/devtools/
// browser/<id>") is the one that wrote the profile's DevToolsActivePort.
bool is_profile_browser(const std::optional<ProfileBrowser>& holder, int port,
                        const std::string& endpoint);

}  // namespace kestrova::taxsite
