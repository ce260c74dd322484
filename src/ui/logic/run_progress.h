#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/invoice_task.h"

// What the tasks section says of a run while it works and when it ends: "正在开具第 2/5 张
// （预计剩余 3 分钟）" (also the window's title while it is minimised) and "本次开具 N 张，失败 M
// 张， 待核实 K 张".
namespace kestrova::ui {

class RunProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // The run began at that moment.
    explicit RunProgress(Clock::time_point started) : started_(started) {}

    // The run starts on its index-th task (from 1) of total.
    void task_started(std::size_t index, std::size_t total, Clock::time_point now);

    // "正在开具第 {index}/{total} 张", with "（预计剩余 {n} 分钟）" once a task has been done: the
    // average time of the done ones for each task left, this one included, in whole minutes
    // rounded up; "（预计剩余不到 1 分钟）" below one. Empty before the first task.
    std::string text() const;

    // The estimate alone, when there is one.
    std::optional<std::chrono::seconds> remaining() const;

  private:
    Clock::time_point started_;
    Clock::time_point at_{};
    std::size_t index_ = 0;
    std::size_t total_ = 0;
};

// Where the tasks of a run stand, from the store: each task as it was when the run began, and as
// it is now. A task is done once it changed and is no longer running or waiting; it then counts
// as issued, failed (put back with a reason, or failed) or held.
struct RunTally {
    std::size_t total = 0;
    std::size_t issued = 0;
    std::size_t failed = 0;
    std::size_t held = 0;

    std::size_t done() const { return issued + failed + held; }
};
RunTally run_tally(const std::vector<model::InvoiceTask>& at_start,
                   const std::vector<std::optional<model::InvoiceTask>>& now);

// "本次开具 {issued} 张，失败 {failed} 张，待核实 {held} 张".
std::string run_summary_text(std::size_t issued, std::size_t failed, std::size_t held);

// The button beside the summary that shows the failed and held tasks (only when there are some).
inline constexpr const char* RUN_SUMMARY_FILTER_BUTTON = "查看失败和待核实";
bool run_summary_needs_attention(std::size_t failed, std::size_t held);

// While the window is minimised during a run its title is the progress; otherwise its own.
std::string run_window_title(const std::string& own_title, const std::string& progress,
                             bool minimised);

}  // namespace kestrova::ui
