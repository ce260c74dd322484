#include "ui/logic/full_verification.h"

#include <optional>

#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "core/text.h"
#include "core/version.h"
#include "update/route_lookup.h"
#include "update/verification_state.h"

namespace kestrova::ui {
namespace {

constexpr std::size_t KEPT_ERROR_CHARACTERS = 1000;

std::string manifest_version(const update::Json& manifest) {
    const auto version = manifest.is_object() ? manifest.find("version") : manifest.end();
    return manifest.is_object() && version != manifest.end() && version->is_string()
               ? version->get<std::string>()
               : "";
}

// The full manifest of the running version: the saved one when it describes this release (the
// service may announce a newer one), else the one the route index names for this version. Without
// either there is nothing to compare with: a newer release's files are no finding.
std::optional<update::Json> running_release_manifest(const SettingsAccess& settings,
                                                     const std::string& saved_url,
                                                     const update::FetchJson& fetch) {
    const std::string running(core::VERSION);
    update::Json saved = fetch(saved_url);
    const std::string saved_version = manifest_version(saved);
    if (saved_version == running) return saved;
    const std::string routes_url = settings.get_setting(update::UPDATE_ROUTES_URL);
    const std::string own_url =
        routes_url.empty() ? "" : update::release_manifest_url(fetch(routes_url), running);
    if (own_url.empty()) {
        spdlog::info(
            "installation verification skipped: the saved manifest is of release '{}' and no "
            "manifest of the running version {} is listed",
            saved_version, running);
        return std::nullopt;
    }
    update::Json own = fetch(own_url);
    if (manifest_version(own) != running) {
        spdlog::info(
            "installation verification skipped: the manifest listed for {} describes release '{}'",
            running, manifest_version(own));
        return std::nullopt;
    }
    return own;
}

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
    try {
        const std::optional<update::Json> manifest = running_release_manifest(settings, url, fetch);
        if (!manifest) return;
        settings.set_setting(update::VERIFY_STATUS, update::STATUS_VERIFYING);
        settings.set_setting(update::VERIFY_STARTED_AT, core::now_iso());
        const auto findings = update::verify_manifest_files(install_dir, *manifest, options);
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
