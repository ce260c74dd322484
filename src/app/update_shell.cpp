#include "app/update_shell.h"

#include <spdlog/spdlog.h>

#include "core/data_dir_layout.h"
#include "core/service_urls.h"
#include "core/text.h"
#include "core/version.h"

namespace kestrova::app {
namespace {

// Raises when the wizard cannot be started.
void start_wizard(const core::UpdateDecision& decision, const std::filesystem::path& data_dir,
                  StartupFeedback& feedback, const UpdateShellDependencies& dependencies) {
    if (!dependencies.start_update_wizard) {
        throw std::runtime_error("此版本未包含更新程序。");
    }
    UpdateWizardRequest request;
    request.install_dir = dependencies.build.install_dir;
    request.staging_root = data_dir / core::UPDATES_DIR_NAME;
    request.manifest_url = decision.manifest_url;
    request.routes_url = decision.routes_url;
    request.full_manifest_url = decision.full_manifest_url;
    request.force_full_repair = decision.force_full_repair;
    request.download_url = decision.download_url;
    request.current_version = std::string(core::VERSION);
    request.target_version = decision.latest_version;
    request.progress = [&feedback](const std::string& message) { feedback.update(message); };
    dependencies.start_update_wizard(request);
}

void open_download_page(const core::UpdateDecision& decision,
                        const UpdateShellDependencies& dependencies) {
    for (const std::string& candidate : {decision.download_url, decision.support_url,
                                         std::string("https://") + core::SUPPORT_URL + "/"}) {
        const std::string url = core::trim(candidate);
        if (url.empty()) continue;
        if (!dependencies.open_url(url)) spdlog::warn("could not open {} in the browser", url);
        return;
    }
}

}  // namespace

void start_update_from_shell(const core::UpdateDecision& decision,
                             const std::filesystem::path& data_dir, StartupFeedback& feedback,
                             const UpdateShellDependencies& dependencies) {
    if (!core::trim(decision.manifest_url).empty() && dependencies.build.packaged_build) {
        try {
            start_wizard(decision, data_dir, feedback, dependencies);
            return;
        } catch (const std::exception& error) {
            spdlog::error("update wizard could not be started: {}", error.what());
            feedback.show_error(WIZARD_START_FAILED_TITLE,
                                std::string(error.what()) + "\n\n将打开完整安装包下载地址。\n\n" +
                                    force_update_support_text());
        }
    }
    open_download_page(decision, dependencies);
}

}  // namespace kestrova::app
