#include "mail_test_support.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace kestrova::mail::test {
namespace {

using kestrova::test::run_process;

void openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = run_process(argv);
    if (result.status != 0) throw std::runtime_error("openssl failed: " + result.output);
}

std::string path_text(const std::filesystem::path& path) { return core::path_to_utf8(path); }

}  // namespace

TestPki::TestPki(std::filesystem::path directory, const std::string& name)
    : directory_(std::move(directory)),
      ca_certificate_(directory_ / (name + ".pem")),
      ca_key_(directory_ / (name + ".key")) {
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", path_text(ca_key_), "-out", path_text(ca_certificate_), "-days", "2",
             "-subj", "/CN=Kestrova Test CA " + name, "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
}

TestPki::Identity TestPki::issue_server(const std::string& name,
                                        const std::string& subject_alt_names) const {
    const Identity identity{directory_ / (name + ".pem"), directory_ / (name + ".key")};
    const auto request = directory_ / (name + ".csr");
    const auto extensions = directory_ / (name + ".ext");
    kestrova::test::write_file(extensions, "subjectAltName=" + subject_alt_names +
                                               "\nbasicConstraints=CA:FALSE\n"
                                               "extendedKeyUsage=serverAuth\n");
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             path_text(identity.key), "-out", path_text(request), "-subj", "/CN=" + name});
    openssl({"x509", "-req", "-in", path_text(request), "-CA", path_text(ca_certificate_), "-CAkey",
             path_text(ca_key_), "-CAcreateserial", "-out", path_text(identity.certificate),
             "-days", "2", "-extfile", path_text(extensions)});
    return identity;
}

SmtpTestServer::SmtpTestServer(const std::filesystem::path& out_dir, const ServerOptions& options)
    : port_(options.port != 0 ? options.port : kestrova::test::free_local_port()) {
    std::vector<std::string> argv{
        kestrova::test::system_python(),
        path_text(kestrova::test::source_root() / "tests" / "mail" / "smtp_test_server.py"),
        "--port",
        std::to_string(port_),
        "--mode",
        options.mode,
        "--login",
        options.login,
        "--password",
        options.password,
        "--out",
        path_text(out_dir),
        "--fail-first",
        std::to_string(options.fail_first)};
    if (options.echo_password) argv.emplace_back("--echo-password");
    if (!options.offer_auth) argv.emplace_back("--no-auth-offer");
    if (options.identity) {
        argv.insert(argv.end(), {"--cert", path_text(options.identity->certificate), "--key",
                                 path_text(options.identity->key)});
    }
    process_ = std::make_unique<kestrova::test::ChildProcess>(argv);
    const auto ready = process_->read_line();
    if (ready != "READY") throw std::runtime_error("the SMTP test server did not start");
}

std::string SmtpTestServer::next_event() {
    const auto line = process_->read_line();
    if (!line) {
        ADD_FAILURE() << "no event from the SMTP test server";
        return {};
    }
    return *line;
}

std::vector<std::string> SmtpTestServer::events_until(const std::string& prefix) {
    std::vector<std::string> events;
    while (true) {
        const auto line = process_->read_line();
        if (!line) {
            ADD_FAILURE() << "no event starting with " << prefix << " from the SMTP test server";
            events.emplace_back();
            return events;
        }
        events.push_back(*line);
        if (line->starts_with(prefix)) return events;
    }
}

nlohmann::json parse_with_python(const std::filesystem::path& message_file) {
    const auto result = run_process(
        {kestrova::test::system_python(),
         path_text(kestrova::test::source_root() / "tests" / "mail" / "parse_message.py"),
         path_text(message_file)});
    if (result.status != 0) throw std::runtime_error("parse_message.py failed: " + result.output);
    return nlohmann::json::parse(result.output);
}

#ifdef _WIN32
using socklen_t = int;
#endif

SilentServer::SilentServer() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool opened = fd_ != INVALID_SOCKET;
#else
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool opened = fd_ >= 0;
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!opened || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot open the silent listener");
    }
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
#ifdef _WIN32
    if (fd_ != INVALID_SOCKET) ::closesocket(fd_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
}

core::TimePoint RecordingClock::now() const {
    return core::TimePoint{std::chrono::seconds(1798761600)};  // 2027-01-01T00:00:00Z
}

}  // namespace kestrova::mail::test
