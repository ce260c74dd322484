#include "ui/logic/run_progress.h"

#include <fmt/format.h>

namespace kestrova::ui {

void RunProgress::task_started(std::size_t index, std::size_t total, Clock::time_point now) {
    index_ = index;
    total_ = total;
    at_ = now;
}

std::optional<std::chrono::seconds> RunProgress::remaining() const {
    if (index_ < 2 || total_ < index_) return std::nullopt;
    const auto done = static_cast<std::int64_t>(index_ - 1);
    const auto left = static_cast<std::int64_t>(total_ - index_ + 1);
    const auto spent = std::chrono::duration_cast<std::chrono::seconds>(at_ - started_);
    if (spent.count() < 0) return std::nullopt;
    // Rounded up: an estimate that says a little too long is kinder than one that runs over.
    return std::chrono::seconds((spent.count() * left + done - 1) / done);
}

std::string RunProgress::text() const {
    if (index_ == 0) return {};
    std::string text = fmt::format("正在开具第 {}/{} 张", index_, total_);
    if (const std::optional<std::chrono::seconds> left = remaining()) {
        const std::int64_t minutes = (left->count() + 59) / 60;
        text += left->count() < 60 ? std::string("（预计剩余不到 1 分钟）")
                                   : fmt::format("（预计剩余 {} 分钟）", minutes);
    }
    return text;
}

RunTally run_tally(const std::vector<model::InvoiceTask>& at_start,
                   const std::vector<std::optional<model::InvoiceTask>>& now) {
    RunTally tally;
    tally.total = at_start.size();
    for (std::size_t index = 0; index < at_start.size() && index < now.size(); ++index) {
        const std::optional<model::InvoiceTask>& current = now[index];
        if (!current || *current == at_start[index]) continue;
        if (current->held()) {
            ++tally.held;
        } else if (current->status == "success") {
            ++tally.issued;
        } else if (current->status == "failed" ||
                   (current->status == "pending" && !current->failure_reason.empty())) {
            ++tally.failed;
        }
    }
    return tally;
}

std::string run_summary_text(std::size_t issued, std::size_t failed, std::size_t held) {
    return fmt::format("本次开具 {} 张，失败 {} 张，待核实 {} 张", issued, failed, held);
}

bool run_summary_needs_attention(std::size_t failed, std::size_t held) { return failed + held > 0; }

std::string run_window_title(const std::string& own_title, const std::string& progress,
                             bool minimised) {
    return minimised && !progress.empty() ? progress : own_title;
}

}  // namespace kestrova::ui
