#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/logic/table_column.h"

// The pages of the settings section and what its tables show.
namespace kestrova::ui {

struct SettingsPage {
    const char* key;
    const char* label;
};

// In navigation order; the profile page is always the last.
inline constexpr SettingsPage settings_nav_items[] = {
    {"basic", "基础设置"},  {"products", "商品设置"}, {"qrcodes", "二维码设置"},
    {"sync", "同步与设备"}, {"profile", "资料/密码"},
};
inline constexpr const char* DEFAULT_SETTINGS_PAGE = "basic";

// The record of a table row (by its id), nothing for an empty id or one no longer listed.
template <typename Record>
std::optional<Record> record_with_id(std::vector<Record> records, const std::string& id) {
    for (Record& record : records) {
        if (!id.empty() && record.id == id) return std::move(record);
    }
    return std::nullopt;
}

// "是" or "否".
inline std::string yes_no(bool value) { return value ? "是" : "否"; }

// Only this answer, typed exactly, lets a destructive delete go on.
inline constexpr const char* DELETE_CONFIRMATION_WORD = "确认";
inline bool delete_confirmed(const std::string& answer) {
    return answer == DELETE_CONFIRMATION_WORD;
}

}  // namespace kestrova::ui
