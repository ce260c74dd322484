// libFuzzer target: no input may crash the manifest, route and delta-list checks, and every path
// they let through must be safe to join below the install directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/manifest.h"
#include "update/manifest_path.h"
#include "update/update_route.h"

namespace {

using namespace kestrova::update;

void require_safe(const std::string& path) {
    const bool safe =
        !path.empty() && !is_unsafe_manifest_path(path) && path.find('\\') == std::string::npos &&
        !path.starts_with('/') && path.find("//") == std::string::npos && path != ".." &&
        !path.starts_with("../") && !path.ends_with("/..") &&
        path.find("/../") == std::string::npos && normalize_manifest_path(path) == path;
    if (!safe) __builtin_trap();
}

template <typename Check>
void guarded(Check check) {
    try {
        check();
    } catch (const ManifestValidationError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string normalized = normalize_manifest_path(text);
    if (normalize_manifest_path(normalized) != normalized) __builtin_trap();
    if (!is_unsafe_manifest_path(normalized)) require_safe(normalized);

    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) return 0;
    guarded([&] {
        for (const ReleaseFile& file : validate_manifest(document)) require_safe(file.path);
    });
    guarded([&] {
        const UpdateRoute route = load_update_route(document);
        for (const ReleaseFile& file : route.normal_files) require_safe(file.path);
        for (const ComponentUpdate& component : route.component_updates)
            require_safe(component.path);
        for (const std::string& path : route.removed_files) require_safe(path);
        (void)route_to_dict(route).dump();
    });
    guarded([&] {
        const DeltaList delta = load_delta_list(document);
        for (const ReleaseFile& file : delta.files) require_safe(file.path);
        for (const std::string& path : delta.removed_files) require_safe(path);
    });
    return 0;
}
