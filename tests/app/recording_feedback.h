#pragma once

#include <string>
#include <vector>

#include "app/startup_feedback.h"

namespace kestrova::test {

// Records every call of start-up on its window, in order, and answers the questions as scripted.
class RecordingFeedback final : public app::StartupFeedback {
  public:
    explicit RecordingFeedback(std::vector<std::string>& events, bool answer = false)
        : events_(events), answer_(answer) {}

    void show(const std::string& message) override { events_.push_back("show " + message); }
    void update(const std::string& message) override { events_.push_back("status " + message); }
    bool ask_optional_update(const core::UpdateDecision&) override {
        events_.push_back("ask optional");
        return answer_;
    }
    bool ask_required_update(const core::UpdateDecision& decision) override {
        events_.push_back("ask required " + decision.message);
        return answer_;
    }
    void show_error(const std::string& title, const std::string& message) override {
        events_.push_back("error " + title + ": " + message);
    }
    void close() override { events_.push_back("close"); }

  private:
    std::vector<std::string>& events_;
    bool answer_;
};

}  // namespace kestrova::test
