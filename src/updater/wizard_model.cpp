#include "updater/wizard_model.h"

#include <algorithm>

namespace kestrova::updater {
namespace {

std::string or_dash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

WizardModel::WizardModel(std::string current_version, std::string target_version)
    : current_version_(std::move(current_version)), target_version_(std::move(target_version)) {
    for (std::size_t i = 0; i < steps_.size(); ++i) steps_[i] = step_text(i, StepState::none);
}

std::string WizardModel::version_line() const {
    return "当前版本：" + or_dash(current_version_) + "    最新版本：" + or_dash(target_version_);
}

bool WizardModel::start() {
    if (running_) return false;
    running_ = true;
    retry_enabled_ = false;
    close_enabled_ = false;
    status_ = "正在开始更新...";
    detail_.clear();
    progress_ = 0;
    for (std::size_t i = 0; i < steps_.size(); ++i) steps_[i] = step_text(i, StepState::none);
    return true;
}

void WizardModel::apply(const WizardEvent& event) {
    switch (event.kind) {
        case WizardEventKind::status:
            status_ = event.text;
            if (event.progress) progress_ = std::clamp(*event.progress, 0, 100);
            break;
        case WizardEventKind::detail:
            detail_ = event.text;
            break;
        case WizardEventKind::step:
            if (event.step < steps_.size()) steps_[event.step] = event.text;
            break;
        case WizardEventKind::success:
            running_ = false;
            progress_ = 100;
            status_ = event.text;
            retry_enabled_ = false;
            close_enabled_ = true;
            break;
        case WizardEventKind::failure:
            running_ = false;
            status_ = event.text;
            retry_enabled_ = true;
            close_enabled_ = true;
            break;
    }
}

}  // namespace kestrova::updater
