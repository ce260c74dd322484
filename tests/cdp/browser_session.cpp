#include "cdp/browser_session.h"

#include <stdexcept>
#include <thread>

#include "cdp/endpoints.h"

namespace kestrova::test {

std::filesystem::path chromium_launcher() {
    return source_root() / "tests" / "cdp" / "chromium_launcher.sh";
}

ChromiumSession::ChromiumSession(const std::string& start_url) : port_(free_local_port()) {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        chromium_launcher().string(), "--remote-debugging-port=" + std::to_string(port_),
        "--user-data-dir=" + profile_.path().string(), "--no-first-run",
        "--no-default-browser-check", start_url});
    // The only way to know it is ready: the debugging port answers. Bounded by Chromium's start-up.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (cdp::debugging_port_answers(port_, std::chrono::milliseconds(200))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("Chromium did not open its debugging port");
}

PageServer::PageServer(const std::filesystem::path& directory) : port_(free_local_port()) {
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{system_python(), "-u", "-m", "http.server", std::to_string(port_),
                                 "--bind", "127.0.0.1", "--directory", directory.string()});
    const auto line = process_->read_line();
    if (!line) throw std::runtime_error("the page server did not start");
}

std::string PageServer::url(const std::string& name, bool other_site) const {
    return std::string("http://") + (other_site ? "localhost" : "127.0.0.1") + ":" +
           std::to_string(port_) + "/" + name;
}

}  // namespace kestrova::test
