#include "update/release_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "core/json_fields.h"
#include "core/text.h"
#include "update/manifest_path.h"
#include "update/path_text.h"

namespace kestrova::update {
namespace {

std::string member_text(const Json& entry, std::string_view key) {
    const auto found = entry.find(key);
    if (found == entry.end()) return "";
    return core::json_text(nlohmann::json(*found));
}

// A whole number as JSON integer, integral JSON number or decimal digits in text; nothing
// otherwise.
std::optional<std::int64_t> whole_number(const Json& value) {
    if (value.is_null()) return 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e15) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_string()) {
        std::string text = core::trim(value.get<std::string>());
        if (text.starts_with('+')) text.erase(0, 1);
        std::int64_t number = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, error] = std::from_chars(text.data(), end, number);
        if (!text.empty() && error == std::errc() && ptr == end) return number;
    }
    return std::nullopt;
}

}  // namespace

void to_json(Json& json, const ReleaseFile& file) {
    json = Json::object();
    json["path"] = file.path;
    json["sha256"] = file.sha256;
    json["size"] = file.size;
    json["url"] = file.url;
}

bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

ReleaseFile validate_release_file(const Json& entry) {
    if (!entry.is_object()) throw ManifestValidationError("manifest file entry must be an object");
    ReleaseFile file;
    file.path = checked_manifest_path(member_text(entry, "path"), "unsafe manifest path: ");
    file.sha256 = core::to_lower_ascii(core::trim(member_text(entry, "sha256")));
    if (!is_sha256_hex(file.sha256)) {
        throw ManifestValidationError("invalid sha256 for " + file.path);
    }
    const auto size_member = entry.find("size");
    const std::optional<std::int64_t> size =
        size_member == entry.end() ? std::optional<std::int64_t>(0) : whole_number(*size_member);
    if (!size || *size < 0) throw ManifestValidationError("invalid size for " + file.path);
    file.size = *size;
    file.url = core::trim(member_text(entry, "url"));
    return file;
}

void refuse_case_variant_paths(const std::vector<ReleaseFile>& files) {
    std::map<std::u32string, const std::string*> seen;
    for (const ReleaseFile& file : files) {
        const auto [found, inserted] = seen.emplace(case_fold_key(file.path), &file.path);
        if (!inserted && *found->second != file.path) {
            throw ManifestValidationError(
                "manifest paths differ only in case: " + quoted_path(*found->second) + " and " +
                quoted_path(file.path));
        }
    }
}

std::vector<ReleaseFile> validate_release_file_items(const Json& items) {
    std::vector<ReleaseFile> files;
    if (items.is_null()) return files;
    if (!items.is_array()) throw ManifestValidationError("manifest files must be a list");
    files.reserve(items.size());
    for (const Json& entry : items) files.push_back(validate_release_file(entry));
    refuse_case_variant_paths(files);
    return files;
}

}  // namespace kestrova::update
