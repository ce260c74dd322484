#include "update/update_description.h"

#include "core/json_fields.h"
#include "core/paths.h"
#include "core/text.h"
#include "update/install_compare.h"
#include "update/manifest.h"
#include "update/route_lookup.h"

namespace kestrova::update {
namespace {

std::string member_text(const Json& document, const char* key) {
    const auto found = document.find(key);
    return found == document.end() ? "" : core::trim(core::json_text(nlohmann::json(*found)));
}

std::string first_of(std::initializer_list<std::string> candidates) {
    for (const std::string& candidate : candidates) {
        if (!candidate.empty()) return candidate;
    }
    return "latest";
}

UpdateDescription from_routes(const UpdateParameters& source, const FetchJson& fetch) {
    const Json route =
        route_for_current_version(fetch(source.routes_url), source.current_version, fetch);
    RouteFiles expanded = expand_route_files(route, fetch);
    UpdateDescription description;
    description.version = first_of({member_text(route, "to_version"), source.target_version});
    description.files = std::move(expanded.files);
    description.removed = std::move(expanded.removed);
    return description;
}

UpdateDescription from_manifest(const UpdateParameters& source, const FetchJson& fetch) {
    const std::string url =
        source.full_manifest_url.empty() ? source.manifest_url : source.full_manifest_url;
    const Json manifest = fetch(url);
    validate_manifest(manifest);
    UpdateDescription description;
    description.version = first_of({member_text(manifest, "version"), source.target_version});
    description.files = files_needing_update(source.install_dir, manifest);
    description.full_package_url = member_text(manifest, "full_package_url");
    description.full_package_sha256 = member_text(manifest, "full_package_sha256");
    const auto size = manifest.find("full_package_size");
    if (size != manifest.end() && size->is_number_integer()) {
        description.full_package_size = size->get<std::int64_t>();
    }
    const std::string min_updater = member_text(manifest, "min_updater_version");
    if (!min_updater.empty()) description.min_updater_version = min_updater;
    return description;
}

}  // namespace

bool uses_routes(const UpdateParameters& update) {
    return !update.routes_url.empty() && !update.current_version.empty() &&
           !update.force_full_repair;
}

UpdateDescription describe_update(const UpdateParameters& update, const FetchJson& fetch) {
    return uses_routes(update) ? from_routes(update, fetch) : from_manifest(update, fetch);
}

std::filesystem::path staging_folder(const std::filesystem::path& staging_root,
                                     const std::string& version) {
    std::string name = "update-";
    for (const char c : version) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return staging_root / core::path_from_utf8(name);
}

}  // namespace kestrova::update
