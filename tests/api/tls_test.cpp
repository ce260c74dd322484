#include <gtest/gtest.h>

#include "api/merchant_client_api.h"
#include "api_error_capture.h"
#include "core/text.h"
#include "net/ca_bundle.h"
#include "support/service_sandbox.h"
#include "support/test_ca.h"

namespace kestrova::api {
namespace {

constexpr const char* TOKEN = "secret-device-token-7f3a";

std::string error_of(const MerchantClientApi& api) {
    return testing_support::error_of([&] { api.latest_version(); });
}

class TlsTest : public ::testing::Test {
  protected:
    MerchantClientApi api() const {
        return {.base_url = sandbox.https_url(),
                .device_id = "dev-1",
                .device_token = TOKEN,
                .timeout = 10};
    }

    test::TestCa ca;
    test::ServiceSandbox sandbox{&ca};
};

TEST_F(TlsTest, ACertificateOfTheTrustedBundleIsAccepted) {
    test::ScopedEnvironment trust(net::CA_BUNDLE_ENVIRONMENT_VARIABLE,
                                  ca.ca_certificate().string());
    EXPECT_EQ(api().latest_version().at("latest_version"), "0.2.75");
    const auto logged = sandbox.single_request();
    EXPECT_EQ(logged["scheme"], "https");
    EXPECT_EQ(test::header_value(logged, "X-Device-Token"), TOKEN);
}

TEST_F(TlsTest, LocalhostIsCoveredByTheServerCertificateToo) {
    test::ScopedEnvironment trust(net::CA_BUNDLE_ENVIRONMENT_VARIABLE,
                                  ca.ca_certificate().string());
    MerchantClientApi by_name = api();
    by_name.base_url = core::replace_all(by_name.base_url, "127.0.0.1", "localhost");
    EXPECT_NO_THROW(by_name.latest_version());
}

TEST_F(TlsTest, AnUntrustedCertificateIsRefusedBeforeAnythingIsSent) {
    const test::TestCa other;
    const std::string bundles[] = {other.ca_certificate().string(),
                                   "/etc/ssl/certs/ca-certificates.crt"};
    for (const auto& bundle : bundles) {
        test::ScopedEnvironment trust(net::CA_BUNDLE_ENVIRONMENT_VARIABLE, bundle);
        const std::string message = error_of(api());
        EXPECT_TRUE(message.starts_with(NETWORK_FAILURE_PREFIX)) << message;
        EXPECT_FALSE(core::contains(message, TOKEN));
    }
    EXPECT_TRUE(sandbox.requests().empty());
}

TEST(TlsHostName, ACertificateForAnotherHostIsRefused) {
    const test::TestCa ca({"DNS:other.example"});
    const test::ServiceSandbox sandbox(&ca);
    test::ScopedEnvironment trust(net::CA_BUNDLE_ENVIRONMENT_VARIABLE,
                                  ca.ca_certificate().string());
    const std::string message = error_of({.base_url = sandbox.https_url()});
    EXPECT_TRUE(message.starts_with(NETWORK_FAILURE_PREFIX)) << message;
    EXPECT_TRUE(sandbox.requests().empty());
}

}  // namespace
}  // namespace kestrova::api
