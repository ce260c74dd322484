#include "support/test_ca.h"

#include <cstdlib>
#include <stdexcept>

#include "support/child_process.h"

namespace kestrova::test {
namespace {

void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult result = run_process(argv);
    if (result.status != 0)
        throw std::runtime_error("openssl " + args.front() + " failed: " + result.output);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ",") + part;
    return text;
}

}  // namespace

TestCa::TestCa(const std::vector<std::string>& subject_alt_names)
    : ca_cert_(dir_ / "ca.crt"),
      server_cert_(dir_ / "server.crt"),
      server_key_(dir_ / "server.key") {
    const auto ca_key = dir_ / "ca.key";
    const auto request = dir_ / "server.csr";
    const auto extensions = dir_ / "server.ext";
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", ca_key.string(), "-out", ca_cert_.string(), "-days", "2", "-subj",
             "/CN=Kestrova Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", server_key_.string(), "-out", request.string(), "-subj",
             "/CN=Kestrova Test Server"});
    write_file(extensions, "subjectAltName=" + joined(subject_alt_names) +
                               "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=serverAuth\n");
    openssl({"x509", "-req", "-in", request.string(), "-CA", ca_cert_.string(), "-CAkey",
             ca_key.string(), "-set_serial", "2", "-days", "2", "-extfile", extensions.string(),
             "-out", server_cert_.string()});
}

namespace {

void set_variable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_variable(const std::string& name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()); old != nullptr) {
        had_value_ = true;
        old_value_ = old;
    }
    set_variable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (had_value_) {
        set_variable(name_, old_value_);
    } else {
        unset_variable(name_);
    }
}

}  // namespace kestrova::test
