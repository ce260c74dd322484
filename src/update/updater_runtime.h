#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/release_file.h"
#include "update/update_fetch.h"

// The program files of an installation that the update system itself runs, and the updater
// runtime: the client's private copy of the wizard with its runtime files below the staging root,
// used for updates that replace the runtime the installed wizard needs.
namespace kestrova::update {

#ifdef _WIN32
inline constexpr std::string_view UPDATER_EXE_NAME = "KestrovaUpdater.exe";
inline constexpr std::string_view UPDATER_CLI_EXE_NAME = "KestrovaUpdaterCli.exe";
inline constexpr std::string_view CLIENT_EXE_NAME = "kestrova-client.exe";
#else
inline constexpr std::string_view UPDATER_EXE_NAME = "KestrovaUpdater";
inline constexpr std::string_view UPDATER_CLI_EXE_NAME = "KestrovaUpdaterCli";
inline constexpr std::string_view CLIENT_EXE_NAME = "kestrova-client";
#endif
inline constexpr std::string_view UPDATER_SCRIPT_NAME = "KestrovaUpdater.ps1";
inline constexpr std::string_view INTERNAL_DIR_NAME = "_internal";
inline constexpr std::string_view UPDATER_RUNTIME_DIR_NAME = "updater-runtime";
inline constexpr std::string_view UPDATER_RUNTIME_METADATA = "runtime.json";
inline constexpr std::string_view UPDATER_RUNTIME_LOG = "updater-runtime.log";

// The Qt libraries and platform plug-in below _internal without which the wizard cannot show its
// window: every working copy of the packaged runtime has them.
#ifdef _WIN32
inline constexpr std::array<std::string_view, 4> RUNTIME_KEY_FILES = {
    "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll"};
#else
inline constexpr std::array<std::string_view, 4> RUNTIME_KEY_FILES = {
    "libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6", "platforms/libqxcb.so"};
#endif

// The log of the wizard and the command-line updater: logs/updater.log in the data directory, of
// which the staging root is the "updates" folder.
std::filesystem::path updater_log_file(const std::filesystem::path& staging_root);

// Progress texts for the user (the start-up window, the preparation dialog).
using ProgressCallback = std::function<void(const std::string&)>;
void emit_progress(const ProgressCallback& progress, const std::string& message);

std::filesystem::path updater_runtime_dir(const std::filesystem::path& staging_root);
std::filesystem::path updater_runtime_metadata_path(const std::filesystem::path& runtime_dir);
// The wizard executable at the top, then the four key files below _internal.
std::vector<std::filesystem::path> updater_runtime_key_files(
    const std::filesystem::path& runtime_dir);

// The manifest paths of the wizard executable (case-insensitively) and of the runtime folder.
bool is_updater_file(std::string_view path);
bool is_internal_file(std::string_view path);
bool files_include_updater(const std::vector<ReleaseFile>& files);
bool files_include_internal(const std::vector<ReleaseFile>& files);

// runtime.json parses and (when a version is given) names it; the executable and the key files
// are regular files; the executable's digest equals updater_sha256 when that is recorded.
bool is_updater_runtime_valid(const std::filesystem::path& runtime_dir,
                              std::string_view current_version);
void write_updater_runtime_metadata(const std::filesystem::path& runtime_dir,
                                    std::string_view client_version);

// Copies the install directory's wizard and _internal into "updater-runtime.rebuild", writes its
// metadata, then puts it in place of the runtime folder (never a half-built one under that name).
std::filesystem::path rebuild_updater_runtime(const std::filesystem::path& install_dir,
                                              const std::filesystem::path& runtime_dir,
                                              std::string_view current_version,
                                              const ProgressCallback& progress = {});
// The runtime folder, rebuilt unless it is valid for the version.
std::filesystem::path ensure_updater_runtime(const std::filesystem::path& install_dir,
                                             const std::filesystem::path& staging_root,
                                             std::string_view current_version,
                                             const ProgressCallback& progress = {});
// The client's background maintenance: never fails; appends its message to the maintenance log
// and answers it.
std::string maintain_updater_runtime(const std::filesystem::path& install_dir,
                                     const std::filesystem::path& staging_root,
                                     std::string_view current_version);

// Downloads the wizard and _internal entries into the runtime folder (digests checked) and
// records the target version.
void sync_updater_runtime_files(const std::filesystem::path& runtime_dir,
                                const std::vector<ReleaseFile>& files,
                                std::string_view target_version,
                                const ProgressCallback& progress = {},
                                std::chrono::seconds download_timeout = DOWNLOAD_TIMEOUT);
// Downloads the wizard entry, when there is one, over the installed wizard.
void update_installed_updater(const std::filesystem::path& install_dir,
                              const std::vector<ReleaseFile>& files,
                              const ProgressCallback& progress = {},
                              std::chrono::seconds download_timeout = DOWNLOAD_TIMEOUT);

}  // namespace kestrova::update
