#include "app/startup_update.h"

#include <array>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/installation_state.h"
#include "core/text.h"
#include "core/version.h"
#include "store/client_store.h"

namespace kestrova::app {
namespace {

core::UpdateDecision forced_repair_without_answer(const store::ClientStore& store) {
    core::UpdateDecision d;
    d.available = true;
    d.required = true;
    d.force_full_repair = true;
    d.manifest_url = store.get_setting("update_manifest_url");
    d.full_manifest_url = store.get_setting("update_full_manifest_url");
    if (d.full_manifest_url.empty()) d.full_manifest_url = d.manifest_url;
    d.routes_url = store.get_setting("update_routes_url");
    d.latest_version = std::string(core::VERSION);
    d.message = ABNORMAL_UNREACHABLE_MESSAGE;
    return d;
}

void remember_update_addresses(store::ClientStore& store, const core::UpdateDecision& d) {
    const std::array<std::pair<const std::string*, const char*>, 3> addresses = {{
        {&d.manifest_url, "update_manifest_url"},
        {&d.full_manifest_url, "update_full_manifest_url"},
        {&d.routes_url, "update_routes_url"},
    }};
    for (const auto& [value, key] : addresses) {
        const std::string trimmed = core::trim(*value);
        if (!trimmed.empty()) store.set_setting(key, trimmed);
    }
}

}  // namespace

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
        if (installation_marked_abnormal(store, build)) return forced_repair_without_answer(store);
        return std::nullopt;
    } catch (...) {
        spdlog::warn("version check failed with an unknown error");
        if (installation_marked_abnormal(store, build)) return forced_repair_without_answer(store);
        return std::nullopt;
    }
    core::UpdateDecision decision = core::build_startup_update_decision(core::VERSION, answer);
    remember_update_addresses(store, decision);
    if (installation_marked_abnormal(store, build)) {
        decision.available = true;
        decision.required = true;
        decision.force_full_repair = true;
        decision.message = ABNORMAL_REPAIR_MESSAGE;
    }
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
