#include "ui/logic/history_range.h"

#include <fmt/format.h>

namespace kestrova::ui {
namespace {

constexpr std::chrono::hours CHINA_OFFSET{8};
// A status no task has: the state it stands for never reaches the history.
constexpr const char* NO_HISTORY_STATUS = "none";

// The UTC moment a China day starts, as the store compares it.
std::string day_start_utc(ChinaDay day) {
    const std::chrono::sys_seconds start =
        std::chrono::sys_days(day) - std::chrono::duration_cast<std::chrono::seconds>(CHINA_OFFSET);
    const std::chrono::sys_days date = std::chrono::floor<std::chrono::days>(start);
    const ChinaDay utc_day(date);
    const auto time = std::chrono::hh_mm_ss(start - date);
    return fmt::format("{} {:02}:{:02}:{:02}", day_text(utc_day), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

ChinaDay next_day(ChinaDay day) {
    return ChinaDay(std::chrono::sys_days(day) + std::chrono::days(1));
}

}  // namespace

std::string day_text(ChinaDay day) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                       static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

DayRange day_range(DayRangeChoice choice, ChinaDay today, ChinaDay chosen_first,
                   ChinaDay chosen_last) {
    switch (choice) {
        case DayRangeChoice::all:
            return {};
        case DayRangeChoice::today:
            return {today, today};
        case DayRangeChoice::last_7_days:
            return {ChinaDay(std::chrono::sys_days(today) - std::chrono::days(6)), today};
        case DayRangeChoice::this_month:
            return {ChinaDay(today.year(), today.month(), std::chrono::day(1)), today};
        case DayRangeChoice::chosen:
            if (std::chrono::sys_days(chosen_last) < std::chrono::sys_days(chosen_first)) {
                return {chosen_last, chosen_first};
            }
            return {chosen_first, chosen_last};
    }
    return {};
}

ChinaDay china_day(std::chrono::system_clock::time_point moment) {
    return ChinaDay(std::chrono::floor<std::chrono::days>(moment + CHINA_OFFSET));
}

void apply_day_range(const DayRange& range, store::HistoryFilter& filter) {
    filter.finished_from = range.first ? day_start_utc(*range.first) : std::string();
    filter.finished_before = range.last ? day_start_utc(next_day(*range.last)) : std::string();
}

std::vector<std::string> history_statuses(const std::vector<TaskState>& states) {
    if (states.empty()) return {};
    std::vector<std::string> statuses;
    for (const TaskState state : states) {
        switch (state) {
            case TaskState::issued:
                statuses.emplace_back("success");
                break;
            case TaskState::failed:
                statuses.emplace_back("failed");
                break;
            case TaskState::other:
                statuses.insert(statuses.end(), {"cancelled", "need_manual"});
                break;
            default:
                break;
        }
    }
    if (statuses.empty()) statuses.emplace_back(NO_HISTORY_STATUS);
    return statuses;
}

}  // namespace kestrova::ui
