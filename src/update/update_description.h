#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "update/metadata_fetch.h"
#include "update/release_file.h"
#include "update/update_fetch.h"

// What one update consists of, as both the client's preparation and the wizard work it out: the
// route for the installed version when there is one, else the difference from the full manifest.
namespace kestrova::update {

// What one update is about, as the service's decision and the wizard's command line give it.
struct UpdateParameters {
    std::filesystem::path install_dir;
    std::filesystem::path staging_root;
    std::string manifest_url;
    std::string routes_url;
    std::string full_manifest_url;
    bool force_full_repair = false;
    std::string download_url;  // the full installer, recorded in the staged manifest
    std::string current_version;
    std::string target_version;
};

struct UpdateDescription {
    std::string version;  // the route's to_version or the manifest's version, else the target
    std::vector<ReleaseFile> files;
    std::vector<std::string> removed;
    // From the manifest (a route has none).
    std::string full_package_url;
    std::string full_package_sha256;
    std::int64_t full_package_size = 0;
    std::string min_updater_version = "1";

    bool empty() const { return files.empty() && removed.empty(); }
};

// Whether the route index is used: a routes address and a current version, no forced repair.
bool uses_routes(const UpdateParameters& update);

// Fetches and checks the description (every document signed, with the default fetch). With routes:
// the route for the current version, expanded. Otherwise: the full manifest (else the manifest)
// validated, and its entries that differ from the installation, with no removals.
UpdateDescription describe_update(
    const UpdateParameters& update,
    const FetchJson& fetch = checked_fetch_json_with(METADATA_TIMEOUT));

// The staging folder of a version: "update-{version}" below the staging root, with every
// character that is not a letter, digit, ".", "-" or "_" replaced by "_" (the version comes from
// the network and must not lead elsewhere).
std::filesystem::path staging_folder(const std::filesystem::path& staging_root,
                                     const std::string& version);

}  // namespace kestrova::update
