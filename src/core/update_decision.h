#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrova::core {

// What the service's latest-version answer means for the running client.
struct UpdateDecision {
    bool available = false;
    bool required = false;
    std::string latest_version;
    std::string minimum_supported_version;
    std::string download_url;
    std::string release_notes_url;
    std::string manifest_url;
    std::string routes_url;
    std::string full_manifest_url;
    std::string support_url;
    std::string package_type;
    std::string sha256;
    std::int64_t size = 0;
    std::string message;
    // Set only when the installation was found altered and must be repaired.
    bool force_full_repair = false;

    friend bool operator==(const UpdateDecision&, const UpdateDecision&) = default;
};

// A minimum above the current version makes the update available and required even when the
// latest version is not newer; force_update only matters when the latest version is newer.
UpdateDecision build_startup_update_decision(std::string_view current_version,
                                             const nlohmann::json& info);

}  // namespace kestrova::core
