#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/table_rows.h"
#include "model/invoice_task.h"
#include "ui/logic/task_state.h"

// Search and filters of the lists, applied as the merchant types: each row is read once into a
// key when the list loads, so a keystroke only compares texts.
namespace kestrova::ui {

struct ListRowKey {
    // Lower-case (ASCII) buyer name, tax id, product names and the amount in its stored, display
    // and money forms, one per line.
    std::string haystack;
    // The amount in fen; 0 when it does not read as a number.
    std::int64_t cents = 0;
    TaskState state = TaskState::other;
};

ListRowKey review_row_key(const invoice::ReviewRow& row, std::string_view stored_amount);
ListRowKey task_row_key(const model::InvoiceTask& task,
                        DeliveryState delivery = DeliveryState::not_recorded);

// The words of the search box (blank-separated; every word must occur) and the states kept
// (none: every state).
struct ListFilter {
    std::string keyword;
    std::vector<TaskState> states;
};

// The positions of the rows that pass, in their order.
std::vector<std::size_t> filter_rows(const std::vector<ListRowKey>& rows, const ListFilter& filter);

// The state drop-downs: a label and the states it keeps (none: all states).
struct StateChoice {
    const char* label;
    std::vector<TaskState> states;
};
inline constexpr const char* ALL_STATES_LABEL = "全部状态";
// The tasks a run left for the merchant: the failed and the held ones.
inline constexpr const char* NEEDS_ATTENTION_LABEL = "失败和待核实";
std::vector<StateChoice> tasks_state_choices();
std::vector<StateChoice> history_state_choices();

inline constexpr const char* LIST_SEARCH_PLACEHOLDER = "搜索 公司名称 / 税号 / 金额 / 商品";

// The amount in fen (rounded half to even), or 0 for a text that is not a number.
std::int64_t amount_cents(std::string_view amount);
// "¥{yuan}.{fen}".
std::string cents_text(std::int64_t cents);

}  // namespace kestrova::ui
