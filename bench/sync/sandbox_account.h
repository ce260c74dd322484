#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "api/merchant_client_api.h"
#include "support/service_sandbox.h"

namespace kestrova::bench {

// The service sandbox (found through the source tree the benchmark was built from) with one
// merchant logged in on one device.
class SandboxAccount {
  public:
    SandboxAccount() {
        setenv("KESTROVA_SOURCE_ROOT", KESTROVA_BENCH_SOURCE_ROOT, 0);
        sandbox_ = std::make_unique<test::ServiceSandbox>();
        const auto seeded = sandbox_->control(
            "POST", "seed",
            {{"username", "bench"},
             {"password", "secret1"},
             {"subjects", {{{"name", "合肥测试科技有限公司"}, {"tax_id", "91340100MA2N0XXXXA"}}}}});
        subject_id_ = seeded["subjects"][0];
    }

    // A session client of a fresh device of the merchant.
    api::MerchantClientApi login() const {
        const api::MerchantClientApi anonymous{.base_url = sandbox_->http_url()};
        const auto device = anonymous.login({"bench", "secret1", "PC", "uid", "0.2.75"});
        return {.base_url = sandbox_->http_url(),
                .device_id = device.device_id,
                .device_token = device.device_token,
                .client_version = "0.2.75"};
    }

    nlohmann::json control(const std::string& method, const std::string& name,
                           const nlohmann::json& body = nullptr) const {
        return sandbox_->control(method, name, body);
    }
    const std::string& subject_id() const { return subject_id_; }
    const std::string& url() const { return sandbox_->http_url(); }

  private:
    std::unique_ptr<test::ServiceSandbox> sandbox_;
    std::string subject_id_;
};

}  // namespace kestrova::bench
