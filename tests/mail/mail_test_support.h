#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "support/child_process.h"

namespace kestrova::mail::test {

// A certificate authority made with openssl at test time, and server certificates it signs.
class TestPki {
  public:
    struct Identity {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    explicit TestPki(std::filesystem::path directory, const std::string& name = "ca");
    const std::filesystem::path& ca_certificate() const { return ca_certificate_; }
    // subject_alt_names in openssl form: "DNS:localhost,IP:127.0.0.1".
    Identity issue_server(const std::string& name, const std::string& subject_alt_names) const;

  private:
    std::filesystem::path directory_;
    std::filesystem::path ca_certificate_;
    std::filesystem::path ca_key_;
};

struct ServerOptions {
    std::string mode = "tls";  // "tls", "starttls" or "plain"
    std::optional<TestPki::Identity> identity;
    std::string login;
    std::string password;
    int fail_first = 0;          // DATA commands answered with 451 before the first is accepted
    bool echo_password = false;  // a refused login's reply quotes the password
    bool offer_auth = true;      // false: no AUTH on offer, mail taken without a login
    int port = 0;                // 0: a free port; else this one (a server back where it was)
};

// aiosmtpd on 127.0.0.1 with AUTH required; its events are read line by line.
class SmtpTestServer {
  public:
    SmtpTestServer(const std::filesystem::path& out_dir, const ServerOptions& options);
    int port() const { return port_; }
    // The next event; fails the test when none comes.
    std::string next_event();
    // Events up to and including the first one that starts with prefix.
    std::vector<std::string> events_until(const std::string& prefix);

  private:
    int port_ = 0;
    std::unique_ptr<kestrova::test::ChildProcess> process_;
};

// What Python's email package reads from a delivered message.
nlohmann::json parse_with_python(const std::filesystem::path& message_file);

// A TCP listener on 127.0.0.1 that never accepts and never answers.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

  private:
#ifdef _WIN32
    unsigned long long fd_ = ~0ULL;  // SOCKET; INVALID_SOCKET while none
#else
    int fd_ = -1;
#endif
    int port_ = 0;
};

// Time stands still; pauses are recorded instead of slept.
class RecordingClock final : public core::Clock {
  public:
    core::TimePoint now() const override;
    void sleep_for(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
    std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace kestrova::mail::test
