#pragma once

// The templates of update_questions.h.
#include <array>
#include <utility>

#include "core/text.h"
#include "core/version.h"
#include "update/verification_state.h"

namespace kestrova::update {

template <class Settings>
core::UpdateDecision forced_repair_from_saved_addresses(const Settings& settings) {
    core::UpdateDecision d;
    d.available = true;
    d.required = true;
    d.force_full_repair = true;
    d.manifest_url = settings.get_setting(UPDATE_MANIFEST_URL);
    d.full_manifest_url = settings.get_setting(UPDATE_FULL_MANIFEST_URL);
    if (d.full_manifest_url.empty()) d.full_manifest_url = d.manifest_url;
    d.routes_url = settings.get_setting(UPDATE_ROUTES_URL);
    d.latest_version = std::string(core::VERSION);
    d.message = ABNORMAL_UNREACHABLE_MESSAGE;
    return d;
}

template <class Settings>
void remember_update_addresses(Settings& settings, const core::UpdateDecision& decision) {
    const std::array<std::pair<const std::string*, const char*>, 3> addresses = {{
        {&decision.manifest_url, UPDATE_MANIFEST_URL},
        {&decision.full_manifest_url, UPDATE_FULL_MANIFEST_URL},
        {&decision.routes_url, UPDATE_ROUTES_URL},
    }};
    for (const auto& [value, key] : addresses) {
        const std::string trimmed = core::trim(*value);
        if (!trimmed.empty()) settings.set_setting(key, trimmed);
    }
}

}  // namespace kestrova::update
