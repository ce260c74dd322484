#include "app/update_wiring.h"

#include <spdlog/spdlog.h>

#include "api/merchant_client_api.h"
#include "app/update_shell.h"
#include "core/paths.h"
#include "platform/desktop.h"
#include "update/apply_journal.h"

namespace kestrova::app {
namespace {

constexpr int VERSION_CHECK_TIMEOUT_SECONDS = 5;

}  // namespace

UpdateInfoFetcher service_update_info_fetcher() {
    return [](const std::string& base_url) {
        api::MerchantClientApi client{base_url, "", "", "", VERSION_CHECK_TIMEOUT_SECONDS};
        return client.latest_version();
    };
}

UpdateStarter production_update_starter(const BuildFacts& build,
                                        std::function<bool(const std::string&)> open_url) {
    UpdateShellDependencies shell;
    shell.build = build;
    shell.open_url = open_url ? std::move(open_url) : platform::open_url;
    shell.start_update_wizard = [](const UpdateWizardRequest& request) {
        update::start_update_wizard(request);
    };
    return [shell](const core::UpdateDecision& decision, const std::filesystem::path& data_dir,
                   StartupFeedback& feedback) {
        start_update_from_shell(decision, data_dir, feedback, shell);
    };
}

void recover_interrupted_update_at_start(const BuildFacts& build) {
    try {
        if (const auto recovered = update::recover_interrupted_update(build.install_dir)) {
            spdlog::warn("an update cut off earlier was rolled back: {} files restored, {} removed",
                         recovered->restored, recovered->removed_created);
        }
    } catch (const std::exception& error) {
        spdlog::error("an update cut off earlier could not be rolled back in {}: {}",
                      core::path_to_utf8(build.install_dir), error.what());
    }
}

}  // namespace kestrova::app
