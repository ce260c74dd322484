#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cdp/connection.h"
#include "cdp/download_namer.h"
#include "cdp/tab.h"

namespace kestrova::cdp {

// The browser-level endpoint of a Chromium browser on the loopback debugging port.
class Browser {
  public:
    // Reads "/json/version" and connects to the browser's WebSocket. Throws CdpError when no
    // browser answers on the port.
    static std::unique_ptr<Browser> attach(
        int port, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    Browser(int port, std::unique_ptr<Connection> connection, std::string product);

    int port() const { return port_; }
    // "Chrome/120.0.6099.224" as the browser reports it.
    const std::string& product() const { return product_; }

    // The page target with that id, over its own connection; names downloads together with this
    // browser. Throws CdpError when it cannot be attached.
    std::shared_ptr<Tab> tab(const std::string& target_id);

    // Downloads of the default browser context go to the directory.
    void set_download_directory(const std::filesystem::path& directory);
    std::optional<std::filesystem::path> download_directory() const { return namer_->directory(); }

  private:
    int port_;
    std::string product_;
    std::shared_ptr<DownloadNamer> namer_ = std::make_shared<DownloadNamer>();
    // Last, so that it goes first: its reader thread calls into the namer until it ends.
    std::unique_ptr<Connection> connection_;
};

}  // namespace kestrova::cdp
