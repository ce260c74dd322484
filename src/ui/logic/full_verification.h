#pragma once

#include <filesystem>
#include <string>

#include "ui/logic/settings_access.h"
#include "update/install_verification.h"
#include "update/update_fetch.h"

// The background check of a newly installed version against its release's full manifest, and the
// verification settings it leaves behind for the next start.
namespace kestrova::ui {

// How many findings the settings keep.
inline constexpr std::size_t KEPT_FINDINGS = 200;
inline constexpr const char* VERIFICATION_FOUND_CHANGES = "文件完整性校验发现异常";

// The verification is due: the status is "updated_not_full_verified" or "repair_completed".
bool full_verification_due(const SettingsAccess& settings);

// Verifies the install directory against the full manifest of the running version: the full
// manifest (else the manifest) saved from the service's last answer when it is this release's,
// else the manifest the saved route index lists for this version. Without an address, or when no
// manifest of the running version can be had, nothing changes (the skip is logged). Findings mark
// the installation abnormal for the version the launch state recorded; a clean result marks it
// verified; a failure makes it due again with the error kept.
void run_full_verification(SettingsAccess& settings, const std::filesystem::path& install_dir,
                           const update::FetchJson& fetch,
                           const update::VerificationOptions& options);

}  // namespace kestrova::ui
