#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace kestrova::invoice {

// The label of each task status wherever a status is shown.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> TASK_STATUS_LABELS = {
    {
        {"pending", "等待开票"},
        {"running", "开票中"},
        {"success", "开票成功"},
        {"failed", "开票失败"},
        {"need_manual", "需人工处理"},
        {"cancelled", "已取消"},
        {"locked", "已领取"},
    }};

// The statuses the tasks section lists.
inline constexpr std::array<std::string_view, 2> WAITING_TASK_STATUSES = {"pending", "running"};

// The label of a status; a status without one is shown as it is.
inline std::string task_status_label(std::string_view status) {
    for (const auto& [known, label] : TASK_STATUS_LABELS) {
        if (known == status) return std::string(label);
    }
    return std::string(status);
}

inline bool is_waiting_task_status(std::string_view status) {
    for (const std::string_view waiting : WAITING_TASK_STATUSES) {
        if (waiting == status) return true;
    }
    return false;
}

}  // namespace kestrova::invoice
