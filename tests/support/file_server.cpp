#include "support/file_server.h"

#include <stdexcept>

namespace kestrova::test {
namespace {

// Python's static file handler over HTTP/1.1, without Nagle's delay between a reply's header and
// body (with it, each reply on a kept connection waits for the peer's delayed acknowledgement),
// quiet, on a port of its choosing, which it prints once it listens.
constexpr const char* SERVER = R"(
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)";

}  // namespace

KeepAliveFileServer::KeepAliveFileServer(const std::filesystem::path& folder) {
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{system_python(), "-c", SERVER, folder.string()});
    const auto port = process_->read_line();
    if (!port || port->empty() || port->find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("file server did not start: " + port.value_or("<no output>"));
    url_ = "http://127.0.0.1:" + *port;
}

}  // namespace kestrova::test
