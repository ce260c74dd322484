#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrova::platform {

// Whether a running Chromium-family browser holds the profile folder: the lock the browser keeps
// there while it runs ("SingletonLock" naming a live process elsewhere, "lockfile" opened without
// sharing on Windows). A lock left behind by a browser that ended counts as free.
bool browser_profile_in_use(const std::filesystem::path& profile);

// The process id of the running browser that holds the profile, where the lock names it (not on
// Windows); nothing when it is free or the holder is unknown.
std::optional<std::int64_t> browser_profile_holder(const std::filesystem::path& profile);

}  // namespace kestrova::platform
