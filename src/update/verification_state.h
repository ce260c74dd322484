#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// What the installation's verification settings say, and the launch-state rule that makes a newly
// installed version due for the background verification. Both programs' start-up and the main
// window apply the same rules; the settings are the client store's text settings (any object with
// get_setting(key) and set_setting(key, value)).
namespace kestrova::update {

inline constexpr const char* VERIFY_STATUS = "update_full_verify_status";
inline constexpr const char* VERIFY_VERSION = "update_full_verify_version";
inline constexpr const char* VERIFY_VERIFIED_VERSION = "update_full_verify_verified_version";
inline constexpr const char* VERIFY_STARTED_AT = "update_full_verify_started_at";
inline constexpr const char* VERIFY_CHECKED_AT = "update_full_verify_checked_at";
inline constexpr const char* VERIFY_ABNORMAL_FILES = "update_full_verify_abnormal_files";
inline constexpr const char* VERIFY_LAST_ERROR = "update_full_verify_last_error";
inline constexpr const char* UPDATE_MANIFEST_URL = "update_manifest_url";
inline constexpr const char* UPDATE_FULL_MANIFEST_URL = "update_full_manifest_url";
inline constexpr const char* UPDATE_ROUTES_URL = "update_routes_url";

inline constexpr const char* STATUS_DUE = "updated_not_full_verified";
inline constexpr const char* STATUS_REPAIR_COMPLETED = "repair_completed";
inline constexpr const char* STATUS_VERIFYING = "verifying";
inline constexpr const char* STATUS_VERIFIED = "verified";
inline constexpr const char* STATUS_ABNORMAL = "abnormal";

struct Installation {
    bool packaged_build = false;
    std::filesystem::path install_dir;
};

// The local test release marker alone makes one. Beside an installer's files the installation is
// a formal one: the marker is deleted (a failure to delete is ignored) and the answer is false.
bool is_local_test_release_install(const std::filesystem::path& install_dir);

// A packaged build's installation that is no local test release: the one the update checks and
// the verification are about.
bool is_verified_installation(const Installation& installation);

// Makes a version that has not been verified clean due for the background verification, unless
// this version was found altered.
template <class Settings>
void record_launch_state(Settings& settings, const Installation& installation,
                         std::string_view version) {
    if (!is_verified_installation(installation)) return;
    if (settings.get_setting(VERIFY_STATUS) == STATUS_ABNORMAL &&
        settings.get_setting(VERIFY_VERSION) == version) {
        return;
    }
    if (settings.get_setting(VERIFY_VERIFIED_VERSION) != version) {
        settings.set_setting(VERIFY_STATUS, STATUS_DUE);
        settings.set_setting(VERIFY_VERSION, std::string(version));
    }
}

// Not a local test release, and the verification found this version's files altered.
template <class Settings>
bool installation_marked_abnormal(const Settings& settings, const Installation& installation,
                                  std::string_view version) {
    if (installation.packaged_build && is_local_test_release_install(installation.install_dir)) {
        return false;
    }
    return settings.get_setting(VERIFY_STATUS) == STATUS_ABNORMAL &&
           settings.get_setting(VERIFY_VERSION) == version;
}

}  // namespace kestrova::update
