// A client that opens the tax browser and then waits to be killed: the browser test leaves the
// browser it started running after the kill, as a crash of the client does.
//   kestrova_browser_open_helper <debugging port> <profile folder> <start address>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "core/paths.h"
#include "taxsite/browser_manager.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <debugging port> <profile folder> <start address>\n",
                     argv[0]);
        return 2;
    }
    try {
        taxsite::BrowserManager browser(argv[3], std::stoi(argv[1]), core::path_from_utf8(argv[2]),
                                        taxsite::BROWSER_CHROME);
        browser.open_browser();
        std::printf("opened %lld\n", static_cast<long long>(browser.launched_process()->pid));
        std::fflush(stdout);
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
