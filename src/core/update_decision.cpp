#include "core/update_decision.h"

#include "core/json_fields.h"
#include "core/service_urls.h"
#include "core/version.h"

namespace kestrova::core {

UpdateDecision build_startup_update_decision(std::string_view current_version,
                                             const nlohmann::json& info) {
    UpdateDecision d;
    d.latest_version = text_field(info, "latest_version");
    d.minimum_supported_version = text_field(info, "minimum_supported_version");
    const bool force_update = bool_field(info, "force_update");
    const bool latest_is_newer =
        !d.latest_version.empty() && compare_versions(current_version, d.latest_version) < 0;
    const bool current_too_old = !d.minimum_supported_version.empty() &&
                                 compare_versions(current_version, d.minimum_supported_version) < 0;
    d.required = (force_update && latest_is_newer) || current_too_old;
    d.available = latest_is_newer || d.required;
    d.download_url = text_field(info, "download_url");
    d.release_notes_url = text_field(info, "release_notes_url");
    d.manifest_url = text_field(info, "manifest_url");
    d.routes_url = text_field(info, "routes_url");
    d.full_manifest_url = text_field(info, "full_manifest_url");
    if (d.full_manifest_url.empty()) d.full_manifest_url = d.manifest_url;
    d.support_url = text_field(info, "support_url");
    if (d.support_url.empty()) d.support_url = std::string("https://") + SUPPORT_URL + "/";
    d.package_type = text_field(info, "package_type");
    d.sha256 = text_field(info, "sha256");
    d.size = integer_field(info, "size", 0);
    d.message = text_field(info, "message");
    return d;
}

}  // namespace kestrova::core
