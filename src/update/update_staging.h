#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "update/update_description.h"
#include "update/update_fetch.h"

// The staging folder of one update: its manifest.json and the downloaded, verified files.
namespace kestrova::update {

inline constexpr std::string_view STAGED_MANIFEST_NAME = "manifest.json";

// The staged manifest: the description's version, files and full-package fields (the package
// address falling back to package_url_fallback), its removals, and update_mode "route" when
// route_mode.
Json staged_manifest(const UpdateDescription& description, std::string_view package_url_fallback,
                     bool route_mode);

// Deletes and recreates the version's staging folder and writes the staged manifest into it.
std::filesystem::path create_staging_folder(const std::filesystem::path& staging_root,
                                            const UpdateDescription& description,
                                            std::string_view package_url_fallback, bool route_mode);

struct StagingProgress {
    // Before each file, numbered from 1.
    std::function<void(std::size_t number, std::size_t count, const ReleaseFile& file)> file;
    // After each chunk: bytes received of all files so far, and their total.
    std::function<void(std::int64_t done, std::int64_t total)> bytes;
};

// Downloads every file to its path in the folder, digests checked; a file without address fails
// with missing_url_message followed by its path.
void download_into_staging(const std::filesystem::path& folder,
                           const std::vector<ReleaseFile>& files,
                           std::string_view missing_url_message, std::chrono::seconds timeout,
                           const StagingProgress& progress = {});

}  // namespace kestrova::update
