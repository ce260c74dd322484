#include "update/manifest.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/json_fields.h"
#include "core/paths.h"
#include "update/json_document.h"
#include "update/manifest_path.h"

namespace kestrova::update {

std::vector<ReleaseFile> validate_manifest(const Json& manifest) {
    if (!manifest.is_object()) throw ManifestValidationError("manifest must be an object");
    const auto files = manifest.find("files");
    return files == manifest.end() ? std::vector<ReleaseFile>{}
                                   : validate_release_file_items(*files);
}

std::vector<std::string> validate_removed_paths(const Json& paths) {
    std::vector<std::string> result;
    if (paths.is_null()) return result;
    if (!paths.is_array()) throw ManifestValidationError("removed_files must be a list");
    for (const Json& element : paths) {
        result.push_back(checked_manifest_path(core::json_text(nlohmann::json(element)),
                                               "unsafe removed path: "));
    }
    return result;
}

Json load_manifest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::filesystem::filesystem_error(
            "cannot read manifest", path,
            std::make_error_code(std::errc::no_such_file_or_directory));
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Json document = parse_json_document(text, "manifest " + core::path_to_utf8(path));
    if (!document.is_object()) {
        throw ManifestValidationError("manifest must be an object: " + core::path_to_utf8(path));
    }
    return document;
}

std::string manifest_text(const Json& manifest) { return manifest.dump(2, ' ', false) + "\n"; }

void save_manifest(const std::filesystem::path& path, const Json& manifest) {
    const std::string text = manifest_text(manifest);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        throw std::filesystem::filesystem_error("cannot write manifest", path,
                                                std::make_error_code(std::errc::io_error));
    }
}

std::map<std::string, ReleaseFile> manifest_files_by_path(const Json& manifest) {
    std::map<std::string, ReleaseFile> result;
    for (ReleaseFile& file : validate_manifest(manifest)) {
        std::string key = file.path;
        result.insert_or_assign(std::move(key), std::move(file));
    }
    return result;
}

Json manifest_to_dict(std::string_view version, const std::vector<ReleaseFile>& files,
                      std::string_view full_package_url, std::string_view full_package_sha256,
                      std::int64_t full_package_size, std::string_view min_updater_version) {
    Json manifest = Json::object();
    manifest["version"] = version;
    manifest["format"] = MANIFEST_FORMAT;
    manifest["min_updater_version"] = min_updater_version;
    manifest["full_package_url"] = full_package_url;
    manifest["full_package_sha256"] = full_package_sha256;
    manifest["full_package_size"] = full_package_size;
    manifest["files"] = files;
    return manifest;
}

}  // namespace kestrova::update
