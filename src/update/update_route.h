#pragma once

#include <string>
#include <vector>

#include "update/release_file.h"

// Update routes (what changed from one installed version to the target version) and the delta
// lists that their folder components point to.
namespace kestrova::update {

inline constexpr int ROUTE_FORMAT = 1;

struct ComponentUpdate {
    std::string type;       // "file" or "dir"
    std::string path;       // normalised
    ReleaseFile file;       // "file": the single file (its path equals path)
    std::string delta_url;  // "dir": address of the delta list for everything below path
    // The element as published, with path, type and the checked values put back; keys the client
    // does not know are carried along unchanged.
    Json document;

    bool operator==(const ComponentUpdate&) const = default;
};

struct UpdateRoute {
    std::string from_version;
    std::string to_version;
    bool requires_component_update = false;
    std::vector<ReleaseFile> normal_files;
    std::vector<ComponentUpdate> component_updates;
    std::vector<std::string> removed_files;
};

struct DeltaList {
    std::vector<ReleaseFile> files;
    std::vector<std::string> removed_files;
};

// Checks and normalises a route document; fails with ManifestValidationError.
UpdateRoute load_update_route(const Json& route);

// Checks and normalises the document behind a "dir" component's delta_url.
DeltaList load_delta_list(const Json& delta);

// The route document with its keys in their documented order.
Json route_to_dict(const UpdateRoute& route);

}  // namespace kestrova::update
