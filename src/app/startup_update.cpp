#include "app/startup_update.h"

#include <spdlog/spdlog.h>

#include "app/installation_state.h"
#include "core/text.h"
#include "core/version.h"
#include "store/client_store.h"

namespace kestrova::app {
std::optional<core::UpdateDecision> check_startup_update(store::ClientStore& store,
                                                         const std::string& base_url,
                                                         const UpdateInfoFetcher& fetcher,
                                                         const BuildFacts& build) {
    record_launch_state(store, build);
    if (is_local_test_release_install(build)) return std::nullopt;
    nlohmann::json answer;
    try {
        answer = fetcher(base_url);
    } catch (const std::exception& error) {
        spdlog::warn("version check failed: {}", error.what());
        if (installation_marked_abnormal(store, build))
            return update::forced_repair_from_saved_addresses(store);
        return std::nullopt;
    } catch (...) {
        spdlog::warn("version check failed with an unknown error");
        if (installation_marked_abnormal(store, build))
            return update::forced_repair_from_saved_addresses(store);
        return std::nullopt;
    }
    core::UpdateDecision decision = core::build_startup_update_decision(core::VERSION, answer);
    update::remember_update_addresses(store, decision);
    if (installation_marked_abnormal(store, build)) return update::as_forced_repair(decision);
    return decision;
}

bool handle_startup_update(const std::optional<core::UpdateDecision>& decision,
                           const std::filesystem::path& data_dir, StartupFeedback& feedback,
                           const UpdateStarter& update_starter) {
    if (!decision || !decision->available) return false;
    if (decision->required) {
        feedback.update("发现必须更新的版本...");
        if (!feedback.ask_required_update(*decision)) return true;
    } else {
        feedback.update("发现新版本，可选择立即更新...");
        if (!feedback.ask_optional_update(*decision)) return false;
    }
    feedback.update("正在准备更新...");
    update_starter(*decision, data_dir, feedback);
    return true;
}

}  // namespace kestrova::app
