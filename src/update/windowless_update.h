#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "update/update_fetch.h"

// An update without any window: prepare a staging folder, then start the command-line updater,
// which waits for this process to end and applies it. The client's own flows use the wizard.
namespace kestrova::update {

struct StagedUpdate {
    std::filesystem::path staging_dir;
    std::size_t file_count = 0;
};

// The manifest's entries that differ from the installation, downloaded into "update-{version}".
StagedUpdate prepare_incremental_update(const std::filesystem::path& install_dir,
                                        const std::filesystem::path& staging_root,
                                        const std::string& manifest_url, const std::string& version,
                                        const UpdateTimeouts& timeouts = {});

// The route for the current version, expanded and downloaded.
StagedUpdate prepare_route_update(const std::filesystem::path& staging_root,
                                  const std::string& routes_url, const std::string& current_version,
                                  const std::string& target_version,
                                  const UpdateTimeouts& timeouts = {});

// The command-line updater of the install directory (KestrovaUpdaterCli).
std::filesystem::path updater_executable_path(const std::filesystem::path& install_dir);

// The command-line updater's options for the staged folder.
std::vector<std::string> updater_command_line(const std::filesystem::path& updater,
                                              const std::filesystem::path& install_dir,
                                              const std::filesystem::path& staging_dir,
                                              const std::filesystem::path& launch_path,
                                              std::int64_t wait_pid);

// Starts the updater hidden, waiting for this process; "缺少更新器：" + path without one.
void start_updater(const std::filesystem::path& install_dir,
                   const std::filesystem::path& staging_dir,
                   const std::filesystem::path& launch_path);

}  // namespace kestrova::update
