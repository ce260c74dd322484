#include "cdp/browser.h"

#include "cdp/endpoints.h"
#include "cdp/errors.h"
#include "cdp/transport.h"

namespace kestrova::cdp {

std::unique_ptr<Browser> Browser::attach(int port, std::chrono::milliseconds timeout) {
    const auto version = browser_version(port, timeout);
    if (!version || version->web_socket_debugger_url.empty()) {
        throw CdpError("no browser answers on debugging port " + std::to_string(port));
    }
    auto connection =
        std::make_unique<Connection>(connect_websocket(version->web_socket_debugger_url, timeout));
    return std::make_unique<Browser>(port, std::move(connection), version->browser);
}

Browser::Browser(int port, std::unique_ptr<Connection> connection, std::string product)
    : port_(port), product_(std::move(product)), connection_(std::move(connection)) {
    namer_->listen(*connection_);
}

std::shared_ptr<Tab> Browser::tab(const std::string& target_id) {
    return Tab::attach(port_, target_id, namer_);
}

void Browser::set_download_directory(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    namer_->set_directory(*connection_, directory);
}

}  // namespace kestrova::cdp
