#include "support/file_server.h"

#include <stdexcept>

namespace kestrova::test {

KeepAliveFileServer::KeepAliveFileServer(const std::filesystem::path& folder) {
    const std::string port = std::to_string(free_local_port());
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        system_python(), "-u", "-m", "http.server", "--protocol", "HTTP/1.1", "--bind", "127.0.0.1",
        "--directory", folder.string(), port});
    // The server says so once it listens.
    const auto line = process_->read_line();
    if (!line || line->find("Serving HTTP") == std::string::npos)
        throw std::runtime_error("file server did not start: " + line.value_or("<no output>"));
    url_ = "http://127.0.0.1:" + port;
}

}  // namespace kestrova::test
