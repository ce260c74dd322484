#include "update/release_publisher.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "core/paths.h"
#include "core/text.h"
#include "core/version.h"
#include "update/manifest.h"
#include "update/manifest_path.h"
#include "update/path_text.h"
#include "update/release_signature.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

std::string without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return std::string(text);
}

std::string encode_components(std::string_view key) {
    std::string result;
    for (const std::string& part : core::split(key, '/')) {
        if (!result.empty()) result += '/';
        result += percent_encode_component(part);
    }
    return result;
}

// Paths sort by their components (so "a/b" comes before "a-b"), and on Windows without case.
bool path_less(const std::filesystem::path& left, const std::filesystem::path& right) {
    const auto a = split_path_text(core::path_to_utf8(left), NATIVE_PATH_STYLE).components;
    const auto b = split_path_text(core::path_to_utf8(right), NATIVE_PATH_STYLE).components;
    if constexpr (NATIVE_PATH_STYLE == PathStyle::windows) {
        const auto lower = [](std::vector<std::string> parts) {
            for (auto& part : parts) part = core::to_lower_ascii(part);
            return parts;
        };
        return lower(a) < lower(b);
    }
    return a < b;
}

// Versions order by their number lists; a list that is a prefix of another sorts first (1.0
// before 1.0.0). compare_versions pads with zeros, so equal there means "one is such a prefix".
std::size_t version_piece_count(std::string_view version) {
    return 1 + static_cast<std::size_t>(std::count_if(version.begin(), version.end(), [](char c) {
               return c == '.' || c == '-' || c == '_';
           }));
}

bool version_less(const std::string& left, const std::string& right) {
    if (const int order = core::compare_versions(left, right); order != 0) return order < 0;
    const std::size_t a = version_piece_count(left);
    const std::size_t b = version_piece_count(right);
    if (a != b) return a < b;
    return left < right;
}

}  // namespace

std::string percent_encode_component(std::string_view component) {
    std::string result;
    for (const char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' ||
                                c == '~';
        if (unreserved) {
            result += c;
        } else {
            std::array<char, 4> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "%%%02X", byte);
            result += escaped.data();
        }
    }
    return result;
}

std::vector<ReleaseFile> build_release_files(const std::filesystem::path& root,
                                             std::string_view base_url,
                                             std::string_view files_prefix) {
    const std::filesystem::path resolved = std::filesystem::canonical(root);
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resolved)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end(), path_less);
    const std::string base = without_trailing_slashes(base_url);
    const std::string prefix = normalize_manifest_path(files_prefix);
    std::vector<ReleaseFile> files;
    for (const std::filesystem::path& path : paths) {
        if (!std::filesystem::is_regular_file(path)) continue;
        ReleaseFile file;
        file.path = normalize_manifest_path(core::path_to_utf8(path.lexically_relative(resolved)));
        if (is_excluded_release_path(file.path)) continue;
        file.sha256 = sha256_file(path);
        file.size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        if (!base.empty()) {
            const std::string key = prefix.empty() ? file.path : prefix + "/" + file.path;
            file.url = base + "/" + encode_components(key);
        }
        files.push_back(std::move(file));
    }
    return files;
}

ReleaseChanges changed_and_removed_files(const Json& old_manifest, const Json& new_manifest) {
    const std::map<std::string, ReleaseFile> old_files = manifest_files_by_path(old_manifest);
    const std::map<std::string, ReleaseFile> new_files = manifest_files_by_path(new_manifest);
    ReleaseChanges changes;
    for (const auto& [path, file] : new_files) {
        const auto old = old_files.find(path);
        if (old == old_files.end() || old->second.sha256 != file.sha256 ||
            old->second.size != file.size) {
            changes.changed.push_back(file);
        }
    }
    for (const auto& [path, file] : old_files) {
        if (!new_files.contains(path) && !is_excluded_release_path(path)) {
            changes.removed.push_back(path);
        }
    }
    return changes;
}

std::string blob_key_for_sha256(std::string_view sha256, std::string_view blob_prefix) {
    const std::string digest = core::to_lower_ascii(core::trim(sha256));
    if (!is_sha256_hex(digest)) {
        throw ManifestValidationError("invalid sha256: " + quoted_path(sha256));
    }
    const std::string prefix = normalize_manifest_path(blob_prefix);
    const std::string key = digest.substr(0, 2) + "/" + digest;
    return prefix.empty() ? key : prefix + "/" + key;
}

std::string blob_url_for_sha256(std::string_view base_url, std::string_view sha256,
                                std::string_view blob_prefix) {
    const std::string key = blob_key_for_sha256(sha256, blob_prefix);
    const std::string base = without_trailing_slashes(base_url);
    if (base.empty()) return "";
    return base + "/" + encode_components(key);
}

std::string component_bucket(std::string_view path) {
    const std::string normalized = normalize_manifest_path(path);
    if (normalized == "KestrovaUpdater.exe" || normalized == "KestrovaUpdater.ps1")
        return normalized;
    const std::vector<std::string> parts = core::split(normalized, '/');
    if (parts.size() >= 2 && parts[0] == "_internal") return "_internal/" + parts[1];
    return "";
}

std::string minimum_supported_from_retained_versions(const std::vector<std::string>& versions,
                                                     int allowed_back_versions) {
    std::set<std::string> distinct;
    for (const std::string& version : versions) {
        std::string text = core::trim(version);
        if (!text.empty()) distinct.insert(std::move(text));
    }
    if (distinct.empty()) return "";
    std::vector<std::string> ordered(distinct.begin(), distinct.end());
    std::sort(ordered.begin(), ordered.end(), version_less);
    const long count = static_cast<long>(ordered.size());
    const long index =
        std::max(0L, count - 1 - std::max(0L, static_cast<long>(allowed_back_versions)));
    return ordered[static_cast<std::size_t>(index)];
}

void write_release_signature(const std::filesystem::path& path,
                             const std::vector<std::string>& private_key_pems) {
    std::filesystem::path signature = path;
    signature += core::path_from_utf8(SIGNATURE_SUFFIX);
    save_manifest(signature, sign_release_document(load_manifest(path), private_key_pems));
}

}  // namespace kestrova::update
