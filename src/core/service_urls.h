#pragma once

#include <string>

#include "core/environment.h"

// The service's public addresses, computed from the PUBLIC_* environment variables.
namespace kestrova::core {

// The support web site's host name, without scheme.
inline constexpr const char* SUPPORT_URL = "support.kestrova.cn";

struct ServiceAddresses {
    std::string scheme;
    std::string root_domain;
    std::string server_ip;
    std::string root_host;
    std::string www_host;
    std::string scan_host;
    std::string merchant_host;
    std::string admin_host;
    std::string api_host;
    std::string update_host;
    std::string public_base_url;
    std::string client_api_base_url;
    std::string client_update_base_url;
};

// Each variable trimmed; a variable set but empty yields the empty string, not the default.
ServiceAddresses service_addresses(const EnvironmentReader& environment);

// DEFAULT_CLIENT_API_BASE_URL: the process environment's client API address, read once.
const std::string& default_client_api_base_url();

}  // namespace kestrova::core
