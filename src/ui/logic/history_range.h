#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "store/history_filter.h"
#include "ui/logic/task_state.h"

// The history's date range and state filter: the days the merchant chooses (China calendar days)
// as the UTC bounds the store compares, and the states as the statuses it keeps.
namespace kestrova::ui {

using ChinaDay = std::chrono::year_month_day;

enum class DayRangeChoice { all, today, last_7_days, this_month, chosen };

struct DayRangeOption {
    const char* label;
    DayRangeChoice choice;
};
inline constexpr DayRangeOption HISTORY_DAY_RANGES[] = {
    {"全部日期", DayRangeChoice::all},      {"今天", DayRangeChoice::today},
    {"近7天", DayRangeChoice::last_7_days}, {"本月", DayRangeChoice::this_month},
    {"选择日期", DayRangeChoice::chosen},
};

// The first and last day (both included); nothing for no bound.
struct DayRange {
    std::optional<ChinaDay> first;
    std::optional<ChinaDay> last;
};

// "近7天" is today and the six days before it; a chosen range given backwards is turned round.
DayRange day_range(DayRangeChoice choice, ChinaDay today, ChinaDay chosen_first,
                   ChinaDay chosen_last);

// The calendar day in China (UTC+8, no daylight saving) at that moment.
ChinaDay china_day(std::chrono::system_clock::time_point moment);

// The range's bounds written into the filter: the first day's start and the start of the day
// after the last, in UTC.
void apply_day_range(const DayRange& range, store::HistoryFilter& filter);

// The statuses the states of the history's drop-down keep; empty for all.
std::vector<std::string> history_statuses(const std::vector<TaskState>& states);

// "YYYY-MM-DD".
std::string day_text(ChinaDay day);

}  // namespace kestrova::ui
