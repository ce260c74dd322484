#include "support/release_shelf.h"

#include "core/paths.h"
#include "support/temp_dir.h"
#include "update/manifest.h"
#include "update/release_publisher.h"
#include "update/release_signature.h"
#include "update/signed_staging.h"

namespace kestrova::test {

namespace fs = std::filesystem;
using update::Json;
using update::ReleaseFile;

std::map<std::string, std::string> tree_files(const fs::path& root,
                                              const std::vector<std::string>& skipped) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        const std::string relative = core::path_to_utf8(entry.path().lexically_relative(root));
        bool skip = false;
        for (const std::string& prefix : skipped) skip = skip || relative.starts_with(prefix);
        if (!skip) files[relative] = read_file(entry.path());
    }
    return files;
}

void write_tree(const fs::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) write_file(root / core::path_from_utf8(path), bytes);
}

ReleaseShelf::ReleaseShelf(const ServiceSandbox& sandbox, fs::path folder, std::string base_url)
    : folder_(std::move(folder)),
      base_url_(std::move(base_url) + "/releases"),
      route_index_(Json{{"routes", Json::object()}}) {
    fs::create_directories(folder_);
    write_document("routes.json", route_index_);
    sandbox.control("POST", "releases", {{"root", core::path_to_utf8(folder_)}});
}

std::string ReleaseShelf::url_of(const std::string& key) const { return base_url_ + "/" + key; }

void ReleaseShelf::write_document(const std::string& key, const Json& document) const {
    const fs::path path = folder_ / core::path_from_utf8(key);
    fs::create_directories(path.parent_path());
    update::save_manifest(path, document);
    update::write_release_signature(path, {read_file(release_signing_key_path())});
}

fs::path release_signing_key_path() {
    return data_dir() / "update_signing" / "TEST_ONLY_release_signing_key.pem";
}

void write_test_signed_documents(const fs::path& staging_dir, const std::vector<ReleaseFile>& files,
                                 const std::vector<std::string>& removed) {
    Json manifest = update::manifest_to_dict("0.2.76", files);
    manifest["removed_files"] = removed;
    const Json signature =
        update::sign_release_document(manifest, {read_file(release_signing_key_path())});
    update::write_signed_documents(
        staging_dir, Json::array({Json{{"address", "https://updates.example/manifest.json"},
                                       {"document", manifest},
                                       {"signature", signature}}}));
}

void ReleaseShelf::unlist_route(const std::string& from_version) {
    route_index_["routes"].erase(from_version);
    write_document("routes.json", route_index_);
}

std::string ReleaseShelf::publish_release(const fs::path& build_folder,
                                          const std::string& version) {
    std::vector<ReleaseFile> files = update::build_release_files(build_folder, "");
    for (ReleaseFile& file : files) {
        const std::string key = update::blob_key_for_sha256(file.sha256);
        const fs::path blob = folder_ / core::path_from_utf8(key);
        if (!fs::exists(blob)) {
            fs::create_directories(blob.parent_path());
            fs::copy_file(build_folder / core::path_from_utf8(file.path), blob);
        }
        file.url = update::blob_url_for_sha256(base_url_, file.sha256);
    }
    const Json manifest = update::manifest_to_dict(version, files, url_of("setup-" + version),
                                                   std::string(64, '0'), 1);
    manifests_[version] = manifest;
    write_document("manifests/" + version + ".json", manifest);
    return manifest_url(version);
}

std::string ReleaseShelf::publish_route(const std::string& from_version,
                                        const std::string& to_version) {
    const update::ReleaseChanges changes =
        update::changed_and_removed_files(manifests_.at(from_version), manifests_.at(to_version));
    std::map<std::string, Json> deltas;
    Json normal_files = Json::array();
    Json removed = Json::array();
    for (const ReleaseFile& file : changes.changed) {
        const std::string bucket = update::component_bucket(file.path);
        if (bucket.empty()) {
            normal_files.push_back(file);
        } else {
            deltas.try_emplace(bucket,
                               Json{{"files", Json::array()}, {"removed_files", Json::array()}});
            deltas[bucket]["files"].push_back(file);
        }
    }
    for (const std::string& path : changes.removed) {
        const std::string bucket = update::component_bucket(path);
        if (bucket.empty()) {
            removed.push_back(path);
        } else {
            deltas.try_emplace(bucket,
                               Json{{"files", Json::array()}, {"removed_files", Json::array()}});
            deltas[bucket]["removed_files"].push_back(path);
        }
    }
    const std::string route_key = "routes/" + from_version + "-" + to_version;
    Json components = Json::array();
    for (const auto& [bucket, delta] : deltas) {
        const std::string delta_key = route_key + "/" + bucket + ".json";
        write_document(delta_key, delta);
        components.push_back(
            Json{{"type", "dir"}, {"path", bucket}, {"delta_url", url_of(delta_key)}});
    }
    const Json route = {{"from_version", from_version},
                        {"to_version", to_version},
                        {"format", 1},
                        {"requires_component_update", !components.empty()},
                        {"normal_files", normal_files},
                        {"component_updates", components},
                        {"removed_files", removed}};
    write_document(route_key + ".json", route);
    route_index_["routes"][from_version] = Json{{"route_url", url_of(route_key + ".json")},
                                                {"manifest_url", manifest_url(from_version)}};
    route_index_["support_url"] = "https://support.example/download";
    write_document("routes.json", route_index_);
    return url_of(route_key + ".json");
}

std::string ReleaseShelf::routes_url() const { return url_of("routes.json"); }

std::string ReleaseShelf::manifest_url(const std::string& version) const {
    return url_of("manifests/" + version + ".json");
}

const Json& ReleaseShelf::manifest(const std::string& version) const {
    return manifests_.at(version);
}

nlohmann::json ReleaseShelf::latest_version_answer(const std::string& version) const {
    return {{"latest_version", version},
            {"minimum_supported_version", "0.2.0"},
            {"force_update", false},
            {"download_url", url_of("setup-" + version)},
            {"release_notes_url", ""},
            {"manifest_url", manifest_url(version)},
            {"routes_url", routes_url()},
            {"full_manifest_url", manifest_url(version)},
            {"support_url", ""},
            {"package_type", "full"},
            {"sha256", ""},
            {"size", 0},
            {"message", ""}};
}

}  // namespace kestrova::test
