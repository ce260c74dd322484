#include "updater/wizard_events.h"

namespace kestrova::updater {

std::string step_text(std::size_t index, StepState state) {
    std::string text = std::to_string(index + 1) + ". " + std::string(STEP_NAMES.at(index));
    switch (state) {
        case StepState::none:
            break;
        case StepState::doing:
            text += "：进行中";
            break;
        case StepState::done:
            text += "：完成";
            break;
        case StepState::pending:
            text += "：等待";
            break;
    }
    return text;
}

void WizardEventQueue::post(WizardEvent event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<WizardEvent> WizardEventQueue::take_all() {
    const std::lock_guard lock(mutex_);
    std::vector<WizardEvent> events(std::make_move_iterator(events_.begin()),
                                    std::make_move_iterator(events_.end()));
    events_.clear();
    return events;
}

}  // namespace kestrova::updater
