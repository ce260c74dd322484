#include "update/wizard_launch.h"

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "platform/detached_process.h"
#include "platform/process.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

// The wizard to launch, brought up to date for the update's files.
fs::path prepare_wizard(const UpdateWizardRequest& request, const UpdateDescription& description,
                        const WizardLaunchServices& services) {
    const fs::path installed = request.install_dir / core::path_from_utf8(UPDATER_EXE_NAME);
    if (files_include_internal(description.files)) {
        // The update replaces the runtime the installed wizard runs on: run a private copy.
        emit_progress(request.progress, "正在准备安全更新环境...");
        const fs::path runtime = ensure_updater_runtime(request.install_dir, request.staging_root,
                                                        request.current_version, request.progress);
        emit_progress(request.progress, "正在同步更新组件...");
        sync_updater_runtime_files(runtime, description.files, description.version,
                                   request.progress, services.download_timeout);
        return runtime / core::path_from_utf8(UPDATER_EXE_NAME);
    }
    if (files_include_updater(description.files)) {
        update_installed_updater(request.install_dir, description.files, request.progress,
                                 services.download_timeout);
    }
    return installed;
}

}  // namespace

std::vector<std::string> wizard_command_line(const fs::path& program,
                                             const UpdateParameters& request,
                                             std::int64_t wait_pid) {
    std::vector<std::string> argv = {core::path_to_utf8(program),
                                     "--install-dir",
                                     core::path_to_utf8(request.install_dir),
                                     "--staging-root",
                                     core::path_to_utf8(request.staging_root),
                                     "--manifest-url",
                                     request.manifest_url,
                                     "--wait-pid",
                                     std::to_string(wait_pid)};
    const auto add = [&argv](const char* option, const std::string& value) {
        if (!value.empty()) argv.insert(argv.end(), {option, value});
    };
    if (!request.force_full_repair) add("--routes-url", request.routes_url);
    add("--full-manifest-url", request.full_manifest_url);
    if (request.force_full_repair) argv.emplace_back("--force-full-repair");
    add("--download-url", request.download_url);
    add("--current-version", request.current_version);
    add("--target-version", request.target_version);
    return argv;
}

void start_update_wizard(const UpdateWizardRequest& request, const WizardLaunchServices& services) {
    const fs::path installed = request.install_dir / core::path_from_utf8(UPDATER_EXE_NAME);
    if (!fs::exists(installed)) {
        throw UpdatePreparationError("缺少可视化更新程序：" + core::path_to_utf8(installed));
    }
    emit_progress(request.progress, "正在获取更新信息...");
    const UpdateDescription description = describe_update(request, services.fetch);
    const fs::path program = prepare_wizard(request, description, services);
    emit_progress(request.progress, "正在启动更新程序...");
    const std::int64_t own_pid =
        services.own_pid != 0 ? services.own_pid : platform::current_process_id();
    const std::vector<std::string> argv = wizard_command_line(program, request, own_pid);
    spdlog::info("starting the update wizard {} for version {} ({} files)", argv.front(),
                 description.version, description.files.size());
    if (services.start_process) {
        services.start_process(argv);
    } else {
        platform::start_detached_process(argv);
    }
}

}  // namespace kestrova::update
