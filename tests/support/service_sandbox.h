#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/child_process.h"

namespace kestrova::test {

class TestCa;

// The service sandbox (sandbox/service/server.py) in a child process, with its control
// interface (always spoken over plain HTTP, independent of the client code under test).
class ServiceSandbox {
  public:
    // With a CA, the sandbox also serves HTTPS with that CA's server certificate.
    explicit ServiceSandbox(const TestCa* tls = nullptr);

    const std::string& http_url() const { return http_url_; }
    // Empty without TLS.
    const std::string& https_url() const { return https_url_; }

    // One control call under /__sandbox__/ (name without the prefix); the reply object.
    nlohmann::json control(const std::string& method, const std::string& name,
                           const nlohmann::json& body = nullptr) const;

    // The request log since entry `since`.
    nlohmann::json requests(int since = 0) const;
    // The only logged request; fails the test when there is not exactly one.
    nlohmann::json single_request() const;
    void add_fault(const nlohmann::json& fault) const;

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string http_url_;
    std::string https_url_;
};

// The value of the first header of that name (case-insensitive) of a logged request; empty
// when absent. has_header tells absence from an empty value.
std::string header_value(const nlohmann::json& logged_request, const std::string& name);
bool has_header(const nlohmann::json& logged_request, const std::string& name);

}  // namespace kestrova::test
