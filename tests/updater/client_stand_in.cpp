// The client's start-up as a packaged build would run it, for the whole-update test: the real
// start-up sequence, version check, update gate and wizard start, with the install directory
// taken from KESTROVA_TEST_INSTALL_DIR and every update question answered yes. It prints each
// status line and appends one line to KESTROVA_TEST_RUN_LOG per run.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/startup_sequence.h"
#include "app/update_wiring.h"
#include "core/logging.h"
#include "core/paths.h"
#include "platform/program_arguments.h"

namespace {

using namespace kestrova;

class AnsweringFeedback final : public app::StartupFeedback {
  public:
    void show(const std::string& message) override { update(message); }
    void update(const std::string& message) override { std::cout << message << std::endl; }
    bool ask_optional_update(const core::UpdateDecision&) override { return true; }
    bool ask_required_update(const core::UpdateDecision&) override { return true; }
    void show_error(const std::string& title, const std::string& message) override {
        std::cout << title << ": " << message << std::endl;
    }
    void close() override {}
};

std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    core::configure_logging();
    std::ofstream(environment_text("KESTROVA_TEST_RUN_LOG"), std::ios::app) << "started\n";
    const app::BuildFacts build{
        true, {}, core::path_from_utf8(environment_text("KESTROVA_TEST_INSTALL_DIR"))};
    app::recover_interrupted_update_at_start(build);
    app::StartupCollaborators c;
    c.build = build;
    c.environment = core::process_environment();
    c.already_running_message = [] { std::cout << "already running" << std::endl; };
    c.make_feedback = [] { return std::make_unique<AnsweringFeedback>(); };
    c.fetch_update_info = app::service_update_info_fetcher();
    c.start_update = app::production_update_starter(build, [](const std::string& url) {
        std::cout << "would open " << url << std::endl;
        return true;
    });
    c.load_main_window = [] {
        return [](store::ClientStore&, bool) {
            std::cout << "main window" << std::endl;
            return 0;
        };
    };
    return app::run_startup(platform::program_arguments(argc, argv), c);
}
