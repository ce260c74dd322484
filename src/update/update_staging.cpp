#include "update/update_staging.h"

#include "core/paths.h"
#include "update/manifest.h"
#include "update/update_error.h"

namespace kestrova::update {

Json staged_manifest(const UpdateDescription& description, std::string_view package_url_fallback,
                     bool route_mode) {
    const std::string package_url = description.full_package_url.empty()
                                        ? std::string(package_url_fallback)
                                        : description.full_package_url;
    Json manifest = manifest_to_dict(description.version, description.files, package_url,
                                     description.full_package_sha256, description.full_package_size,
                                     description.min_updater_version);
    manifest["removed_files"] = description.removed;
    if (route_mode) manifest["update_mode"] = "route";
    return manifest;
}

std::filesystem::path create_staging_folder(const std::filesystem::path& staging_root,
                                            const UpdateDescription& description,
                                            std::string_view package_url_fallback,
                                            bool route_mode) {
    const std::filesystem::path folder = staging_folder(staging_root, description.version);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    save_manifest(folder / core::path_from_utf8(STAGED_MANIFEST_NAME),
                  staged_manifest(description, package_url_fallback, route_mode));
    return folder;
}

void download_into_staging(const std::filesystem::path& folder,
                           const std::vector<ReleaseFile>& files,
                           std::string_view missing_url_message, std::chrono::seconds timeout,
                           const StagingProgress& progress) {
    std::int64_t total = 0;
    for (const ReleaseFile& file : files) total += file.size;
    std::int64_t finished = 0;
    UpdateFetcher fetcher;  // the files share their connections
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ReleaseFile& file = files[i];
        if (file.url.empty()) {
            throw UpdatePreparationError(std::string(missing_url_message) + file.path);
        }
        if (progress.file) progress.file(i + 1, files.size(), file);
        DownloadWatch watch{file.size, {}};
        if (progress.bytes) {
            watch.on_bytes = [&](std::int64_t received) {
                progress.bytes(finished + received, total);
            };
        }
        fetcher.download_file(file.url, folder / core::path_from_utf8(file.path), file.sha256,
                              timeout, watch);
        finished += file.size;
    }
}

}  // namespace kestrova::update
