#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_startup_feedback.h"
#include "app/startup_sequence.h"

namespace {

using namespace kestrova;

// The real start-up window; the process ends as soon as it has been drawn.
class ExitWhenDrawn final : public app::StartupFeedback {
  public:
    void show(const std::string& message) override {
        window_.show(message);
        std::quick_exit(window_.window_shown() ? 0 : 1);
    }
    void update(const std::string& message) override { window_.update(message); }
    bool ask_optional_update(const core::UpdateDecision& d) override {
        return window_.ask_optional_update(d);
    }
    bool ask_required_update(const core::UpdateDecision& d) override {
        return window_.ask_required_update(d);
    }
    void show_error(const std::string& t, const std::string& m) override {
        window_.show_error(t, m);
    }
    void close() override { window_.close(); }

  private:
    app::QtStartupFeedback window_;
};

}  // namespace

int main(int argc, char** argv) {
    app::StartupCollaborators c;
    c.build = app::this_build();
    c.environment = core::process_environment();
    c.already_running_message = app::show_already_running_message;
    c.make_feedback = [] { return std::make_unique<ExitWhenDrawn>(); };
    return app::run_startup(std::vector<std::string>(argv, argv + argc), std::move(c));
}
