#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "update/apply_update.h"
#include "update/update_fetch.h"
#include "updater/wizard_events.h"

// The wizard's update itself, on its worker thread: describe, stage and verify, wait for the
// client, apply. It reaches the window only through the event queue.
namespace kestrova::updater {

inline constexpr std::chrono::seconds CLIENT_EXIT_TIMEOUT{90};
inline constexpr const char* CLIENT_STILL_RUNNING_MESSAGE =
    "客户端仍在运行，请先关闭客户端后点击“重新尝试”。";

struct WizardServices {
    update::UpdateTimeouts timeouts;
    std::chrono::milliseconds client_exit_wait = CLIENT_EXIT_TIMEOUT;
    // True once the process has ended; update::wait_for_process_exit when empty.
    std::function<bool(std::int64_t pid, std::chrono::milliseconds timeout)> wait_for_exit;
    update::ApplyServices apply;
};

// The failure text the window shows for an error's message.
std::string failure_message(const std::string& error);

// Runs every step, ending with a "success" or "failure" event; never throws.
void run_update(const WizardOptions& options, const WizardServices& services,
                WizardEventQueue& events);

}  // namespace kestrova::updater
