/*
 * Builds a search key for each list row and filters rows by comparing those keys with the typed
 * words and chosen states. A key joins the row's texts in lower case and carries its amount as
 * whole fen, so filtering parses nothing again. Keyword and haystack go through the same ASCII
 * lower-casing, which is what makes a plain substring search ignore letter case. The result is a
 * list of positions, valid only for the vector of keys it was made from.
 */
#include "ui/logic/list_search.h"

#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "ui/logic/money_text.h"

namespace kestrova::ui {
namespace {

void add_line(std::string& haystack, std::string_view text) {
    // The line break after each text keeps a word from matching across the end of one field and
    // the start of the next.
    haystack += core::to_lower_ascii(core::trim(text));
    haystack += '\n';
}

// Three spellings of one amount go into the haystack, while the sum in cents is read from the
// stored one alone.
void add_amount(ListRowKey& key, std::string_view stored, std::string_view display) {
    add_line(key.haystack, stored);
    add_line(key.haystack, display);
    const std::string money = money_text(stored);
    // "120.50" as well as "¥120.50": the merchant types the digits.
    add_line(key.haystack,
             money.rfind("¥", 0) == 0 ? money.substr(std::string("¥").size()) : money);
    key.cents = amount_cents(stored);
}

std::vector<std::string> words_of(std::string_view keyword) {
    // A blank, a tab or a full-width blank (typed with a Chinese input method) ends a word.
    constexpr std::string_view FULL_WIDTH_BLANK = "\u3000";
    const std::string lower = core::to_lower_ascii(keyword);
    const std::string_view text = lower;
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at < text.size();) {
        // The text is walked byte by byte, but UTF-8 never lets the full-width blank match in the
        // middle of another character. It takes several bytes, hence the wider step below.
        const bool wide = text.substr(at, FULL_WIDTH_BLANK.size()) == FULL_WIDTH_BLANK;
        if (wide || text[at] == ' ' || text[at] == '\t') {
            // Blanks in a row, or at either end, add no empty word.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            at += wide ? FULL_WIDTH_BLANK.size() : 1;
            continue;
        }
        word += text[at++];
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

std::int64_t amount_cents(std::string_view amount) {
    const std::optional<invoice::Decimal> value = money_value(amount);
    if (!value) return 0;
    // With exactly two decimals, dropping the point gives fen: "120.5" becomes "120.50", then
    // "12050". A leading minus survives, so "-3.20" gives -320. Half-even rounding turns 0.125
    // into 0.12 and 0.135 into 0.14.
    const std::string plain = value->quantize(-2, invoice::Rounding::half_even).to_plain_string();
    // Amounts beyond what fits in fen are no amounts a list sums.
    if (plain.size() > 18) return 0;
    std::string digits;
    for (char c : plain) {
        if (c != '.') digits += c;
    }
    return std::strtoll(digits.c_str(), nullptr, 10);
}

std::string cents_text(std::int64_t cents) {
    const bool negative = cents < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
    // Built by appending: g++ 12 at -O3 takes an insert at the front for an overlapping copy.
    const std::uint64_t fen = magnitude % 100;
    std::string text = "¥";
    if (negative) text += '-';
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + fen / 10);
    text += static_cast<char>('0' + fen % 10);
    return text;
}

// The state keeps its default, TaskState::other, so a state filter without that value drops these
// rows.
ListRowKey review_row_key(const invoice::ReviewRow& row, std::string_view stored_amount) {
    ListRowKey key;
    add_line(key.haystack, row.buyer_name);
    add_line(key.haystack, row.buyer_tax_id);
    add_line(key.haystack, row.product_names);
    add_amount(key, stored_amount, row.total_amount);
    return key;
}

ListRowKey task_row_key(const model::InvoiceTask& task, DeliveryState delivery) {
    const invoice::TaskRow row = invoice::task_table_values(task);
    ListRowKey key;
    add_line(key.haystack, row.buyer_name);
    add_line(key.haystack, task.buyer_tax_id);
    add_line(key.haystack, row.product_names);
    add_amount(key, task.total_amount, row.total_amount);
    // The state is fixed when the key is built; a later change of the task or its delivery shows
    // in the filter only after a new key is made.
    key.state = task_state_view(task, delivery).state;
    return key;
}

std::vector<std::size_t> filter_rows(const std::vector<ListRowKey>& rows,
                                     const ListFilter& filter) {
    const std::vector<std::string> words = words_of(filter.keyword);
    std::vector<std::size_t> shown;
    shown.reserve(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ListRowKey& row = rows[index];
        // One matching state is enough, whereas every word must occur. An empty keyword gives no
        // words, and all_of over none is true, so the row passes.
        if (!filter.states.empty() && std::find(filter.states.begin(), filter.states.end(),
                                                row.state) == filter.states.end()) {
            continue;
        }
        const bool all_words = std::all_of(
            words.begin(), words.end(),
            [&](const std::string& word) { return row.haystack.find(word) != std::string::npos; });
        if (all_words) shown.push_back(index);
    }
    return shown;
}

std::vector<StateChoice> tasks_state_choices() {
    // An empty state list switches the state test off in filter_rows, so this entry keeps every
    // row.
    return {{ALL_STATES_LABEL, {}},
            {"等待开票", {TaskState::waiting}},
            {"开票中", {TaskState::issuing}},
            {"开票失败", {TaskState::failed}},
            {"待核实", {TaskState::held}},
            {NEEDS_ATTENTION_LABEL, {TaskState::failed, TaskState::held}}};
}

std::vector<StateChoice> history_state_choices() {
    return {{ALL_STATES_LABEL, {}},
            {"已开具", {TaskState::issued}},
            {"开票失败", {TaskState::failed}},
            {"已取消或需人工处理", {TaskState::other}}};
}

}  // namespace kestrova::ui
