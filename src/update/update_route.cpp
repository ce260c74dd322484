#include "update/update_route.h"

#include "core/json_fields.h"
#include "core/text.h"
#include "update/manifest.h"
#include "update/manifest_path.h"

namespace kestrova::update {
namespace {

const Json& member_or_null(const Json& object, std::string_view key) {
    static const Json null_value;
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

std::string member_text(const Json& object, std::string_view key) {
    return core::json_text(nlohmann::json(member_or_null(object, key)));
}

ComponentUpdate load_component_update(const Json& element) {
    if (!element.is_object())
        throw ManifestValidationError("component update entry must be an object");
    ComponentUpdate component;
    component.document = element;
    component.type = core::trim(member_text(element, "type"));
    if (component.type != "dir" && component.type != "file") {
        throw ManifestValidationError("invalid component update type: " +
                                      quoted_path(component.type));
    }
    component.path = checked_manifest_path(member_text(element, "path"), "unsafe component path: ");
    component.document["type"] = component.type;
    if (component.type == "file") {
        Json entry = element;
        entry["path"] = component.path;
        component.file = validate_release_file(entry);
        component.document["path"] = component.file.path;
        component.document["sha256"] = component.file.sha256;
        component.document["size"] = component.file.size;
        component.document["url"] = component.file.url;
    } else {
        component.delta_url = core::trim(member_text(element, "delta_url"));
        if (component.delta_url.empty()) {
            throw ManifestValidationError("component directory missing delta_url: " +
                                          component.path);
        }
        component.document["path"] = component.path;
        component.document["delta_url"] = component.delta_url;
    }
    return component;
}

}  // namespace

UpdateRoute load_update_route(const Json& route) {
    if (!route.is_object()) throw ManifestValidationError("update route must be an object");
    UpdateRoute result;
    const auto normal = route.find("normal_files");
    if (normal != route.end() && !normal->is_null() && !normal->is_array()) {
        throw ManifestValidationError("normal_files must be a list");
    }
    result.normal_files = validate_release_file_items(member_or_null(route, "normal_files"));
    const Json& components = member_or_null(route, "component_updates");
    if (!components.is_null() && !components.is_array()) {
        throw ManifestValidationError("component_updates must be a list");
    }
    for (const Json& element : components) {
        result.component_updates.push_back(load_component_update(element));
    }
    result.from_version = member_text(route, "from_version");
    result.to_version = member_text(route, "to_version");
    result.requires_component_update =
        core::json_truthy(member_or_null(route, "requires_component_update"));
    result.removed_files = validate_removed_paths(member_or_null(route, "removed_files"));
    return result;
}

DeltaList load_delta_list(const Json& delta) {
    if (!delta.is_object()) throw ManifestValidationError("delta list must be an object");
    DeltaList result;
    result.files = validate_release_file_items(member_or_null(delta, "files"));
    result.removed_files = validate_removed_paths(member_or_null(delta, "removed_files"));
    return result;
}

Json route_to_dict(const UpdateRoute& route) {
    Json document = Json::object();
    document["from_version"] = route.from_version;
    document["to_version"] = route.to_version;
    document["format"] = ROUTE_FORMAT;
    document["requires_component_update"] = route.requires_component_update;
    document["normal_files"] = route.normal_files;
    Json components = Json::array();
    for (const ComponentUpdate& component : route.component_updates) {
        components.push_back(component.document);
    }
    document["component_updates"] = components;
    document["removed_files"] = route.removed_files;
    return document;
}

}  // namespace kestrova::update
