#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/data_directory.h"
#include "app/startup_feedback.h"
#include "core/update_decision.h"
#include "update/update_questions.h"

namespace kestrova::store {
class ClientStore;
}

// The start-up update gate: ask the service once for its latest version, then either hand over to
// the update system or let the main window open.
namespace kestrova::app {

// Base URL in, the service's latest-version answer out; throws on any failure.
using UpdateInfoFetcher = std::function<nlohmann::json(const std::string& base_url)>;

// Starts the update (wizard or download page) for an accepted decision.
using UpdateStarter =
    std::function<void(const core::UpdateDecision& decision, const std::filesystem::path& data_dir,
                       StartupFeedback& feedback)>;

using update::ABNORMAL_REPAIR_MESSAGE;
using update::ABNORMAL_UNREACHABLE_MESSAGE;

// Records the launch state, then answers the decision; nothing for a local test release or when
// the service cannot be asked (unless the installation is marked abnormal: then a forced repair).
std::optional<core::UpdateDecision> check_startup_update(store::ClientStore& store,
                                                         const std::string& base_url,
                                                         const UpdateInfoFetcher& fetcher,
                                                         const BuildFacts& build);

// True when start-up must end here, false when the main window is to open.
bool handle_startup_update(const std::optional<core::UpdateDecision>& decision,
                           const std::filesystem::path& data_dir, StartupFeedback& feedback,
                           const UpdateStarter& update_starter);

}  // namespace kestrova::app
