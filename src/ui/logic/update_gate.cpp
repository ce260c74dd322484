#include "ui/logic/update_gate.h"

#include <charconv>

#include "update/update_questions.h"

namespace kestrova::ui {
namespace {

std::string flag(bool value) { return value ? "1" : "0"; }

std::string field(const sync::UiRecord& record, const char* key) {
    const auto found = record.find(key);
    return found == record.end() ? std::string() : found->second;
}

}  // namespace

UpdateGate::UpdateGate(bool startup_update_checked)
    : check_started_(startup_update_checked), check_complete_(startup_update_checked) {}

bool UpdateGate::request_workers() {
    if (force_update_active()) return false;
    if (check_complete_) return true;
    workers_pending_ = true;
    return false;
}

bool UpdateGate::begin_check() {
    if (check_started_) return false;
    check_started_ = true;
    return true;
}

UpdateGate::Completion UpdateGate::finish_check() {
    check_complete_ = true;
    Completion completion;
    if (force_update_active()) return completion;
    completion.start_workers = workers_pending_;
    workers_pending_ = false;
    completion.schedule_verification = true;
    return completion;
}

void UpdateGate::force_update() { pause_->force_update_active = true; }

UpdatePrompt update_prompt(const std::optional<core::UpdateDecision>& decision,
                           bool installation_abnormal) {
    UpdatePrompt prompt;
    if (installation_abnormal) {
        if (!decision) {
            prompt.kind = UpdatePromptKind::cannot_use;
            prompt.title = CANNOT_USE_TITLE;
            prompt.text = "当前客户端暂时不能继续使用，请先完成更新。\n\n" +
                          update::force_update_support_text();
            return prompt;
        }
        prompt.kind = UpdatePromptKind::repair;
        prompt.decision = update::as_forced_repair(*decision);
        prompt.title = "必须修复客户端";
        prompt.text = prompt.decision.message + "\n\n" + update::force_update_support_text();
        return prompt;
    }
    if (!decision || !decision->available) return prompt;
    prompt.decision = *decision;
    if (decision->required) {
        prompt.kind = UpdatePromptKind::required;
        prompt.title = update::REQUIRED_UPDATE_TITLE;
        prompt.text = update::required_update_question(*decision);
    } else {
        prompt.kind = UpdatePromptKind::optional;
        prompt.title = update::OPTIONAL_UPDATE_TITLE;
        prompt.text = update::optional_update_question(*decision);
    }
    return prompt;
}

sync::UiRecord decision_record(const core::UpdateDecision& d) {
    return {{"available", flag(d.available)},
            {"required", flag(d.required)},
            {"latest_version", d.latest_version},
            {"minimum_supported_version", d.minimum_supported_version},
            {"download_url", d.download_url},
            {"release_notes_url", d.release_notes_url},
            {"manifest_url", d.manifest_url},
            {"routes_url", d.routes_url},
            {"full_manifest_url", d.full_manifest_url},
            {"support_url", d.support_url},
            {"package_type", d.package_type},
            {"sha256", d.sha256},
            {"size", std::to_string(d.size)},
            {"message", d.message},
            {"force_full_repair", flag(d.force_full_repair)}};
}

core::UpdateDecision decision_from_record(const sync::UiRecord& record) {
    core::UpdateDecision d;
    d.available = field(record, "available") == "1";
    d.required = field(record, "required") == "1";
    d.latest_version = field(record, "latest_version");
    d.minimum_supported_version = field(record, "minimum_supported_version");
    d.download_url = field(record, "download_url");
    d.release_notes_url = field(record, "release_notes_url");
    d.manifest_url = field(record, "manifest_url");
    d.routes_url = field(record, "routes_url");
    d.full_manifest_url = field(record, "full_manifest_url");
    d.support_url = field(record, "support_url");
    d.package_type = field(record, "package_type");
    d.sha256 = field(record, "sha256");
    const std::string size = field(record, "size");
    std::from_chars(size.data(), size.data() + size.size(), d.size);
    d.message = field(record, "message");
    d.force_full_repair = field(record, "force_full_repair") == "1";
    return d;
}

std::string update_page_url(const core::UpdateDecision& decision) {
    return decision.download_url.empty() ? decision.release_notes_url : decision.download_url;
}

}  // namespace kestrova::ui
