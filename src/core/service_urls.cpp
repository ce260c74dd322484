#include "core/service_urls.h"

#include "core/text.h"

namespace kestrova::core {
namespace {

constexpr const char* DEFAULT_ROOT_DOMAIN = "kestrova.cn";
constexpr const char* DEFAULT_SERVER_IP = "203.0.113.10";

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

ServiceAddresses service_addresses(const EnvironmentReader& environment) {
    const auto value = [&](const std::string& name, const std::string& fallback) {
        const auto found = environment(name);
        return found ? trim(*found) : fallback;
    };
    ServiceAddresses a;
    a.scheme = value("PUBLIC_SCHEME", "https");
    a.root_domain = value("PUBLIC_ROOT_DOMAIN", DEFAULT_ROOT_DOMAIN);
    a.server_ip = value("PUBLIC_SERVER_IP", DEFAULT_SERVER_IP);
    a.root_host = value("PUBLIC_ROOT_HOST", a.root_domain);
    a.www_host = value("PUBLIC_WWW_HOST", "www." + a.root_domain);
    a.scan_host = value("PUBLIC_SCAN_HOST", "scan." + a.root_domain);
    a.merchant_host = value("PUBLIC_MERCHANT_HOST", "merchant." + a.root_domain);
    a.admin_host = value("PUBLIC_ADMIN_HOST", "admin." + a.root_domain);
    a.api_host = value("PUBLIC_API_HOST", "api." + a.root_domain);
    a.update_host = value("PUBLIC_UPDATE_HOST", "update." + a.root_domain);
    a.public_base_url =
        without_trailing_slashes(value("PUBLIC_BASE_URL", a.scheme + "://" + a.scan_host));
    a.client_api_base_url =
        without_trailing_slashes(value("CLIENT_API_BASE_URL", a.scheme + "://" + a.api_host));
    a.client_update_base_url =
        without_trailing_slashes(value("CLIENT_UPDATE_BASE_URL", a.scheme + "://" + a.update_host));
    return a;
}

const std::string& default_client_api_base_url() {
    static const std::string url = service_addresses(process_environment()).client_api_base_url;
    return url;
}

}  // namespace kestrova::core
