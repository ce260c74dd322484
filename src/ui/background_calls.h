#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "api/api_error.h"
#include "ui/ui_dispatch.h"

namespace kestrova::ui {

// Runs a job on a background thread of the program (the shell's facility); empty runs
// it at once on the calling thread.
using RunInBackground = std::function<void(std::function<void()>)>;

// A call without an answer of its own.
struct Done {};

// How a background call ended: its value, or the text of its failure (the service's own text for
// a service error, the local error's text otherwise).
template <typename T>
struct CallOutcome {
    std::optional<T> value;
    std::string error;
    bool service_error = false;

    bool ok() const { return value.has_value(); }
};

// Service calls of a widget: the work runs off the UI thread; its outcome comes back on the UI
// thread, unless the widget has gone in the meantime. No exception escapes the worker.
class BackgroundCalls {
  public:
    explicit BackgroundCalls(RunInBackground run_in_background)
        : run_in_background_(std::move(run_in_background)) {}

    template <typename T>
    void run(const char* what, std::function<T()> work,
             std::function<void(const CallOutcome<T>&)> done) {
        auto job = [what, post = dispatcher_.poster(), work = std::move(work),
                    done = std::move(done)]() mutable {
            auto outcome = std::make_shared<CallOutcome<T>>(capture(what, work));
            post([done = std::move(done), outcome] { done(*outcome); });
        };
        if (run_in_background_) {
            run_in_background_(std::move(job));
        } else {
            job();
        }
    }

  private:
    template <typename T>
    static CallOutcome<T> capture(const char* what, const std::function<T()>& work) {
        CallOutcome<T> outcome;
        try {
            outcome.value = work();
        } catch (const api::MerchantClientApiError& error) {
            spdlog::warn("settings: {} failed at the service: {}", what, error.what());
            outcome.error = error.what();
            outcome.service_error = true;
        } catch (const std::exception& error) {
            spdlog::error("settings: {} failed: {}", what, error.what());
            outcome.error = error.what();
        }
        return outcome;
    }

    UiDispatcher dispatcher_;
    RunInBackground run_in_background_;
};

}  // namespace kestrova::ui
