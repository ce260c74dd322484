#include "ui/logic/full_verification.h"

#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "core/text.h"
#include "core/version.h"
#include "update/verification_state.h"

namespace kestrova::ui {
namespace {

constexpr std::size_t KEPT_ERROR_CHARACTERS = 1000;

}  // namespace

bool full_verification_due(const SettingsAccess& settings) {
    const std::string status = settings.get_setting(update::VERIFY_STATUS);
    return status == update::STATUS_DUE || status == update::STATUS_REPAIR_COMPLETED;
}

void run_full_verification(SettingsAccess& settings, const std::filesystem::path& install_dir,
                           const update::FetchJson& fetch,
                           const update::VerificationOptions& options) {
    std::string url = settings.get_setting(update::UPDATE_FULL_MANIFEST_URL);
    if (url.empty()) url = settings.get_setting(update::UPDATE_MANIFEST_URL);
    if (url.empty()) return;
    settings.set_setting(update::VERIFY_STATUS, update::STATUS_VERIFYING);
    settings.set_setting(update::VERIFY_STARTED_AT, core::now_iso());
    try {
        const auto findings = update::verify_manifest_files(install_dir, fetch(url), options);
        if (!findings.empty()) {
            spdlog::warn("installation verification: {} files differ from the release",
                         findings.size());
            // The status last: it is what the next start acts on.
            settings.set_setting(update::VERIFY_ABNORMAL_FILES,
                                 update::findings_json(findings, KEPT_FINDINGS));
            settings.set_setting(update::VERIFY_LAST_ERROR, VERIFICATION_FOUND_CHANGES);
            settings.set_setting(update::VERIFY_STATUS, update::STATUS_ABNORMAL);
            return;
        }
        spdlog::info("installation verification: every file matches the release");
        settings.set_setting(update::VERIFY_VERIFIED_VERSION, std::string(core::VERSION));
        settings.set_setting(update::VERIFY_CHECKED_AT, core::now_iso());
        settings.set_setting(update::VERIFY_ABNORMAL_FILES, "[]");
        settings.set_setting(update::VERIFY_LAST_ERROR, "");
        settings.set_setting(update::VERIFY_STATUS, update::STATUS_VERIFIED);
    } catch (const std::exception& error) {
        spdlog::warn("installation verification failed: {}", error.what());
        settings.set_setting(
            update::VERIFY_LAST_ERROR,
            core::utf8_truncate(core::sanitize_utf8(error.what()), KEPT_ERROR_CHARACTERS));
        settings.set_setting(update::VERIFY_STATUS, update::STATUS_DUE);
    }
}

}  // namespace kestrova::ui
