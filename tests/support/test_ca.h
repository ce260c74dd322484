#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kestrova::test {

// A certificate authority made with the openssl tool for one test, with one server certificate
// it signed. Files live in a temp directory that goes with the object.
class TestCa {
  public:
    // subject_alt_names in openssl form ("IP:127.0.0.1", "DNS:localhost").
    explicit TestCa(const std::vector<std::string>& subject_alt_names = {"IP:127.0.0.1",
                                                                         "DNS:localhost"});

    const std::filesystem::path& ca_certificate() const { return ca_cert_; }
    const std::filesystem::path& server_certificate() const { return server_cert_; }
    const std::filesystem::path& server_key() const { return server_key_; }

  private:
    TempDir dir_;
    std::filesystem::path ca_cert_;
    std::filesystem::path server_cert_;
    std::filesystem::path server_key_;
};

// Sets an environment variable for the life of the object, restoring the old value afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    bool had_value_ = false;
    std::string old_value_;
};

}  // namespace kestrova::test
