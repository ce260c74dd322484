#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/invoice_line.h"
#include "model/invoice_task.h"
#include "model/task_edit.h"
#include "store/client_store.h"
#include "ui/logic/settings_pages.h"

// The task editor and its item editor: what they show, their arithmetic, what saving writes and
// the merchant's decision on a held task.
namespace kestrova::ui {

inline constexpr int TASK_EDITOR_ITEM_ROWS = 8;
inline constexpr TableColumn TASK_EDITOR_ITEM_COLUMNS[] = {
    {"product_name", "品名", 170}, {"spec", "规格", 90},       {"unit", "单位", 90},
    {"quantity", "数量", 90},      {"unit_price", "单价", 90}, {"amount", "总金额", 90},
};

struct EditorFieldLabel {
    const char* key;
    const char* label;
};
inline constexpr EditorFieldLabel TASK_EDITOR_FIELD_LABELS[] = {
    {"buyer_name", "购方名称"},
    {"buyer_tax_id", "购方税号"},
    {"buyer_email", "购方邮箱"},
    {"total_amount", "金额"},
    {"note", "备注"},
    {"invoice_subject_name", "开票主体"},
};

// The editor's six fields, in grid order (TASK_EDITOR_FIELD_LABELS): the buyer's name, tax id
// and address, the total, the note and the invoice subject's name.
model::TaskEdit task_editor_fields(const model::InvoiceTask& task);
// "pending" or "success": any status but "success" shows as "pending" ("等待开票").
std::string task_editor_status(const model::InvoiceTask& task);
// One row per line of the task, or one empty row; each made a new row (new_editor_row).
std::vector<model::InvoiceLine> task_editor_rows(const model::InvoiceTask& task);
// A row as it enters the table: unit "项" when empty, quantity, unit price and amount
// recalculated.
model::InvoiceLine new_editor_row(model::InvoiceLine line);
// "金额" edited while the table has exactly one row: that row with the new total as its amount and
// its unit price derived from it; nothing for an empty total or another number of rows.
std::optional<model::InvoiceLine> row_for_edited_total(const std::vector<model::InvoiceLine>& rows,
                                                       const std::string& total);

// Which value the item editor last computed from.
enum class AmountSource { price, amount };

// Typed quantity and unit price, both positive: the amount (display form); else nothing.
std::optional<std::string> amount_for_price(const std::string& quantity,
                                            const std::string& unit_price);
// A typed positive amount: the unit price derived from it; else nothing.
std::optional<std::string> unit_price_for_amount(const std::string& quantity,
                                                 const std::string& amount);
// The item editor's "保存": the line recalculated once more by the last source.
model::InvoiceLine recalculated_item(model::InvoiceLine line, AmountSource last);
// The task total of the rows (normalize_task_edit_items), nothing when no row names a product.
std::optional<std::string> rows_total(const std::vector<model::InvoiceLine>& rows);

// A refusal shown as a warning, the editor staying open.
struct EditorRefusal {
    std::string title;
    std::string text;
};

// What "保存" of the task writes.
struct TaskEditorSave {
    model::TaskEdit fields;
    // The status chosen when it differs from the one shown at opening.
    std::optional<std::string> new_status;
};

std::variant<TaskEditorSave, EditorRefusal> task_editor_save(
    const model::TaskEdit& fields, const std::vector<model::InvoiceLine>& rows,
    const std::string& chosen_status, const std::string& shown_status);

// Writes the save: the fields marked for upload, then the status.
void apply_task_editor_save(const store::ClientStore& store, const std::string& task_id,
                            const TaskEditorSave& save);

// The editor's frame of a held task: why it is held and the number the site showed, if any.
struct HeldTaskView {
    std::string text;            // TASK_HELD_TEXT
    std::string reason;          // the attempt's own words (may be empty)
    std::string invoice_number;  // read from the site (may be empty)
};
std::optional<HeldTaskView> held_task_view(const model::InvoiceTask& task);

inline constexpr const char* HELD_FRAME_TITLE = "开票核实";
inline constexpr const char* HELD_NUMBER_LABEL = "税局发票号码";
inline constexpr const char* HELD_ISSUED_BUTTON = "已开具，标记为开票成功";
inline constexpr const char* HELD_RELEASE_BUTTON = "未开具，重新开票";
inline constexpr const char* HELD_RELEASE_TITLE = "确认未开具";
inline constexpr const char* HELD_RELEASE_QUESTION =
    "请确认已在税局核实：该任务没有开具发票。\n确认后，下次自动开票时会重新开具这张发票。";

// The number the merchant found on the site, trimmed; a refusal when it is empty.
std::variant<std::string, EditorRefusal> found_invoice_number(const std::string& typed);

// The merchant's decisions on a held task; each answers the run-log line to write.
std::string mark_held_task_issued(const store::ClientStore& store, const model::InvoiceTask& task,
                                  const std::string& invoice_number);
std::string release_held_task(const store::ClientStore& store, const model::InvoiceTask& task);

}  // namespace kestrova::ui
