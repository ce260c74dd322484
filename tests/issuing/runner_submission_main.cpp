// A client that issues the pending tasks of a data directory on the front tab of a browser at pace
// 0: the runner test kills it while it submits.
//   kestrova_runner_submission_helper <client.db> <debugging port> <pdf folder>
#include <cstdio>
#include <exception>
#include <string>

#include "core/paths.h"
#include "issuing/auto_invoice_runner.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <client.db> <debugging port> <pdf folder>\n", argv[0]);
        return 2;
    }
    try {
        const store::ClientStore store(core::path_from_utf8(argv[1]));
        auto browser = std::make_shared<taxsite::BrowserManager>("about:blank", std::stoi(argv[2]));
        browser->open_browser();
        issuing::AutoInvoiceRunnerOptions options;
        options.flow.pace.factor = 0.0;
        options.events = [](const issuing::RunEvent& event) {
            if (const auto* line = std::get_if<issuing::RunLogLine>(&event)) {
                std::printf("%s\n", line->text.c_str());
            }
        };
        issuing::AutoInvoiceRunner runner(browser, store, {}, core::path_from_utf8(argv[3]),
                                          options);
        runner.run_all_pending(false);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
