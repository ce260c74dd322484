#include "update/route_lookup.h"

#include <map>
#include <set>

#include "core/service_urls.h"
#include "core/text.h"
#include "update/update_error.h"
#include "update/update_route.h"

namespace kestrova::update {

Json route_for_current_version(const Json& routes_index, const std::string& current_version,
                               const FetchJson& fetch) {
    static const Json no_routes = Json::object();
    const Json& routes = routes_index.is_object() && routes_index.contains("routes")
                             ? routes_index["routes"]
                             : no_routes;
    if (!routes.is_object()) throw UpdatePreparationError("更新路线表格式不正确");
    const auto entry = routes.find(current_version);
    if (entry == routes.end() || !entry->is_object()) {
        std::string support = core::SUPPORT_URL;
        if (const auto given = routes_index.find("support_url");
            given != routes_index.end() && given->is_string()) {
            support = given->get<std::string>();
        }
        throw UpdatePreparationError("当前客户端版本过旧，无法在线升级。请到 " + support +
                                     " 下载最新版或联系客服。");
    }
    const auto address = entry->find("route_url");
    const std::string route_url = address != entry->end() && address->is_string()
                                      ? core::trim(address->get<std::string>())
                                      : "";
    if (route_url.empty()) throw UpdatePreparationError("更新路线缺少下载地址");
    return fetch(route_url);
}

std::string release_manifest_url(const Json& routes_index, const std::string& version) {
    if (!routes_index.is_object()) return "";
    const auto routes = routes_index.find("routes");
    if (routes == routes_index.end() || !routes->is_object()) return "";
    const auto entry = routes->find(version);
    if (entry == routes->end() || !entry->is_object()) return "";
    const auto address = entry->find("manifest_url");
    return address != entry->end() && address->is_string() ? core::trim(address->get<std::string>())
                                                           : "";
}

RouteFiles expand_route_files(const Json& route, const FetchJson& fetch) {
    const UpdateRoute loaded = load_update_route(route);
    std::vector<ReleaseFile> entries = loaded.normal_files;
    std::vector<std::string> removed = loaded.removed_files;
    for (const ComponentUpdate& component : loaded.component_updates) {
        if (component.type == "file") {
            entries.push_back(component.file);
            continue;
        }
        const DeltaList delta = load_delta_list(fetch(component.delta_url));
        entries.insert(entries.end(), delta.files.begin(), delta.files.end());
        removed.insert(removed.end(), delta.removed_files.begin(), delta.removed_files.end());
    }
    std::map<std::string, ReleaseFile> by_path;
    for (ReleaseFile& entry : entries) {
        std::string key = entry.path;
        by_path.insert_or_assign(std::move(key), std::move(entry));
    }
    RouteFiles result;
    for (auto& [path, file] : by_path) result.files.push_back(std::move(file));
    refuse_case_variant_paths(result.files);
    const std::set<std::string> distinct(removed.begin(), removed.end());
    result.removed.assign(distinct.begin(), distinct.end());
    return result;
}

}  // namespace kestrova::update
