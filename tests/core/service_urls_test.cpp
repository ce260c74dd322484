#include "core/service_urls.h"

#include <map>

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

EnvironmentReader fake_environment(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ServiceAddresses, DefaultsDeriveFromTheRootDomain) {
    const auto moved =
        service_addresses(fake_environment({{"PUBLIC_ROOT_DOMAIN", " example.test "}}));
    EXPECT_EQ(moved.api_host, "api.example.test");
    EXPECT_EQ(moved.client_api_base_url, "https://api.example.test");
    EXPECT_EQ(moved.client_update_base_url, "https://update.example.test");
    EXPECT_EQ(moved.public_base_url, "https://scan.example.test");
    EXPECT_EQ(moved.root_host, "example.test");
}

TEST(ServiceAddresses, ExplicitValuesWinAndLoseTrailingSlashes) {
    const auto a = service_addresses(fake_environment(
        {{"CLIENT_API_BASE_URL", "http://127.0.0.1:8000///"}, {"PUBLIC_SCHEME", "http"}}));
    EXPECT_EQ(a.client_api_base_url, "http://127.0.0.1:8000");
    EXPECT_EQ(a.client_update_base_url.rfind("http://update.", 0), 0u);
}

TEST(ServiceAddresses, SetButEmptyGivesEmptyNotDefault) {
    const auto a = service_addresses(fake_environment({{"PUBLIC_API_HOST", ""}}));
    EXPECT_EQ(a.api_host, "");
    EXPECT_EQ(a.client_api_base_url, "https:");  // "https://" with its slashes removed
}

}  // namespace
}  // namespace kestrova::core
