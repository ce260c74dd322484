#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"

// Where the user's data lives, and the carrying over of data that older releases kept in the
// install directory.
namespace kestrova::app {

inline constexpr const char* APPDATA_DIR_NAME = "Kestrova";
inline constexpr const char* CLIENT_DATA_DIR_NAME = "ClientData";
inline constexpr const char* DATA_ENV_VAR = "KESTROVA_CLIENT_DATA_DIR";

// The build facts the resolution depends on; production code uses this_build().
struct BuildFacts {
    bool packaged_build = false;
    std::filesystem::path source_root;
    std::filesystem::path install_dir;
};
BuildFacts this_build();

// Start-up's resolution: --data-dir trimmed, else the environment variable trimmed (a leading "~"
// expanded); else APPDATA\Kestrova\ClientData in a packaged build; else the source tree root.
std::filesystem::path startup_data_dir(std::string_view data_dir_arg, const BuildFacts& build,
                                       const core::EnvironmentReader& environment);

// Creates the data directory and makes it the user's alone (core::make_private_directory). The
// source tree, where a development build without a data directory of its own keeps its data, is
// left as it is. A failure is logged, not thrown: opening the store reports it to the user.
void secure_data_dir(const std::filesystem::path& data_dir, const BuildFacts& build);

// The install directory in a packaged build; nothing in a development build.
std::optional<std::filesystem::path> legacy_frozen_data_dir(const BuildFacts& build);

// Copies client.db, .secret_key, client.key, fapiao_pdf and chrome_tax_profile from the legacy
// directory when the data directory lacks them. Never overwrites, never deletes; answers the
// entries it created.
std::vector<std::filesystem::path> migrate_legacy_data_dir(
    const std::optional<std::filesystem::path>& legacy_dir, const std::filesystem::path& data_dir);

}  // namespace kestrova::app
