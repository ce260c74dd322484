#include "update/windowless_update.h"

#include "core/paths.h"
#include "platform/detached_process.h"
#include "platform/process.h"
#include "update/metadata_fetch.h"
#include "update/signed_staging.h"
#include "update/update_description.h"
#include "update/update_error.h"
#include "update/update_staging.h"
#include "update/updater_runtime.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

// The description fetched with every document's signature checked, and the signed documents kept
// in the staging folder for the command-line updater to check again.
StagedUpdate stage(const fs::path& staging_root, const UpdateParameters& update, bool route_mode,
                   std::string_view missing_url_message, const UpdateTimeouts& timeouts) {
    FetchRecord record;
    const UpdateDescription description =
        describe_update(update, signed_fetch(record.recording(fetch_json_with(timeouts.metadata)),
                                             built_in_release_keys()));
    if (description.empty()) throw UpdatePreparationError("本地文件已是最新版本。");
    const fs::path folder = create_staging_folder(staging_root, description, "", route_mode);
    write_signed_documents(folder, record.signed_documents());
    download_into_staging(folder, description.files, missing_url_message, timeouts.download);
    return {folder, description.files.size()};
}

}  // namespace

StagedUpdate prepare_incremental_update(const fs::path& install_dir, const fs::path& staging_root,
                                        const std::string& manifest_url, const std::string& version,
                                        const UpdateTimeouts& timeouts) {
    UpdateParameters update;
    update.install_dir = install_dir;
    update.manifest_url = manifest_url;
    update.target_version = version;
    return stage(staging_root, update, false, "manifest 缺少文件下载地址：", timeouts);
}

StagedUpdate prepare_route_update(const fs::path& staging_root, const std::string& routes_url,
                                  const std::string& current_version,
                                  const std::string& target_version,
                                  const UpdateTimeouts& timeouts) {
    UpdateParameters update;
    update.routes_url = routes_url;
    update.current_version = current_version;
    update.target_version = target_version;
    return stage(staging_root, update, true, "更新路线缺少文件下载地址：", timeouts);
}

fs::path updater_executable_path(const fs::path& install_dir) {
    return install_dir / core::path_from_utf8(UPDATER_CLI_EXE_NAME);
}

std::vector<std::string> updater_command_line(const fs::path& updater, const fs::path& install_dir,
                                              const fs::path& staging_dir,
                                              const fs::path& launch_path, std::int64_t wait_pid) {
    return {core::path_to_utf8(updater),
            "--install-dir",
            core::path_to_utf8(install_dir),
            "--staging-dir",
            core::path_to_utf8(staging_dir),
            "--manifest",
            core::path_to_utf8(staging_dir / core::path_from_utf8(STAGED_MANIFEST_NAME)),
            "--wait-pid",
            std::to_string(wait_pid),
            "--launch",
            core::path_to_utf8(launch_path)};
}

void start_updater(const fs::path& install_dir, const fs::path& staging_dir,
                   const fs::path& launch_path) {
    const fs::path updater = updater_executable_path(install_dir);
    if (!fs::exists(updater)) {
        throw UpdatePreparationError("缺少更新器：" + core::path_to_utf8(updater));
    }
    platform::start_detached_process(updater_command_line(
        updater, install_dir, staging_dir, launch_path, platform::current_process_id()));
}

}  // namespace kestrova::update
