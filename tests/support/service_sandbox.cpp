#include "support/service_sandbox.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/text.h"
#include "support/http_client.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace kestrova::test {

ServiceSandbox::ServiceSandbox(const TestCa* tls) {
    std::vector<std::string> argv{system_python(),
                                  (source_root() / "sandbox/service/server.py").string()};
    if (tls != nullptr) {
        argv.insert(argv.end(), {"--cert", tls->server_certificate().string(), "--key",
                                 tls->server_key().string()});
    }
    process_ = std::make_unique<ChildProcess>(argv);
    const auto line = process_->read_line();
    if (!line) throw std::runtime_error("the service sandbox did not report its address");
    const auto addresses = nlohmann::json::parse(*line);
    http_url_ = addresses.at("http_url").get<std::string>();
    https_url_ = addresses.value("https_url", "");
}

nlohmann::json ServiceSandbox::control(const std::string& method, const std::string& name,
                                       const nlohmann::json& body) const {
    return sandbox_control(method, http_url_ + "/__sandbox__/" + name, body);
}

nlohmann::json ServiceSandbox::requests(int since) const {
    return control("GET", "requests?since=" + std::to_string(since)).at("requests");
}

nlohmann::json ServiceSandbox::single_request() const {
    const auto log = requests();
    EXPECT_EQ(log.size(), 1u) << log.dump(1);
    return log.empty() ? nlohmann::json::object() : log.back();
}

void ServiceSandbox::add_fault(const nlohmann::json& fault) const {
    control("POST", "faults", fault);
}

bool has_header(const nlohmann::json& logged_request, const std::string& name) {
    for (const auto& pair : logged_request.at("headers")) {
        if (core::to_lower_ascii(pair.at(0).get<std::string>()) == core::to_lower_ascii(name))
            return true;
    }
    return false;
}

std::string header_value(const nlohmann::json& logged_request, const std::string& name) {
    for (const auto& pair : logged_request.at("headers")) {
        if (core::to_lower_ascii(pair.at(0).get<std::string>()) == core::to_lower_ascii(name)) {
            return pair.at(1).get<std::string>();
        }
    }
    return "";
}

}  // namespace kestrova::test
