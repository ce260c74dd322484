#include "ui/logic/task_editor.h"

#include "core/text.h"
#include "invoice/decimal.h"
#include "invoice/line_arithmetic.h"
#include "issuing/auto_invoice_runner.h"

namespace kestrova::ui {

namespace {

bool positive(const std::string& text) {
    const auto value = invoice::decimal_or_none(text);
    return value && value->sign() > 0;
}

model::InvoiceLine with_amounts(model::InvoiceLine line, const invoice::LineAmounts& amounts) {
    line.quantity = amounts.quantity;
    line.unit_price = amounts.unit_price;
    line.amount = amounts.amount;
    return line;
}

}  // namespace

model::TaskEdit task_editor_fields(const model::InvoiceTask& task) {
    return {.buyer_name = task.buyer_name,
            .buyer_tax_id = task.buyer_tax_id,
            .buyer_email = task.buyer_email,
            .total_amount = task.total_amount,
            .note = task.note,
            .invoice_subject_name = task.invoice_subject_name};
}

std::string task_editor_status(const model::InvoiceTask& task) {
    return task.status == "success" ? "success" : "pending";
}

std::vector<model::InvoiceLine> task_editor_rows(const model::InvoiceTask& task) {
    std::vector<model::InvoiceLine> rows;
    for (const model::InvoiceLine& line : task.items) rows.push_back(new_editor_row(line));
    if (rows.empty()) rows.push_back(new_editor_row({}));
    return rows;
}

model::InvoiceLine new_editor_row(model::InvoiceLine line) {
    if (core::trim(line.unit).empty()) line.unit = model::DEFAULT_UNIT;
    const invoice::LineAmounts amounts =
        invoice::recalculate_invoice_line(line.quantity, line.unit_price, line.amount);
    return with_amounts(std::move(line), amounts);
}

std::optional<model::InvoiceLine> row_for_edited_total(const std::vector<model::InvoiceLine>& rows,
                                                       const std::string& total) {
    if (rows.size() != 1 || core::trim(total).empty()) return std::nullopt;
    model::InvoiceLine row = rows.front();
    row.amount = core::trim(total);
    const invoice::LineAmounts amounts =
        invoice::recalculate_invoice_line(row.quantity, row.unit_price, row.amount, true);
    return with_amounts(std::move(row), amounts);
}

std::optional<std::string> amount_for_price(const std::string& quantity,
                                            const std::string& unit_price) {
    if (!positive(quantity) || !positive(unit_price)) return std::nullopt;
    return invoice::recalculate_invoice_line(quantity, unit_price, "").amount;
}

std::optional<std::string> unit_price_for_amount(const std::string& quantity,
                                                 const std::string& amount) {
    if (!positive(amount)) return std::nullopt;
    return invoice::recalculate_invoice_line(quantity, "", amount, true).unit_price;
}

model::InvoiceLine recalculated_item(model::InvoiceLine line, AmountSource last) {
    const invoice::LineAmounts amounts = invoice::recalculate_invoice_line(
        line.quantity, line.unit_price, line.amount, last == AmountSource::amount);
    return with_amounts(std::move(line), amounts);
}

std::optional<std::string> rows_total(const std::vector<model::InvoiceLine>& rows) {
    const invoice::NormalizedLines normalized = invoice::normalize_task_edit_items(rows);
    if (normalized.items.empty()) return std::nullopt;
    return normalized.total_amount;
}

std::variant<TaskEditorSave, EditorRefusal> task_editor_save(
    const model::TaskEdit& fields, const std::vector<model::InvoiceLine>& rows,
    const std::string& chosen_status, const std::string& shown_status) {
    const auto typed = [](const std::optional<std::string>& field) {
        return core::trim(field.value_or(""));
    };
    invoice::NormalizedLines normalized =
        invoice::normalize_task_edit_items(rows, fields.total_amount.value_or(""), true);
    if (normalized.items.empty()) return EditorRefusal{"商品明细为空", "请至少保留一条商品明细。"};
    TaskEditorSave save;
    save.fields.buyer_name = typed(fields.buyer_name);
    save.fields.buyer_tax_id = typed(fields.buyer_tax_id);
    save.fields.buyer_email = typed(fields.buyer_email);
    save.fields.total_amount = std::move(normalized.total_amount);
    save.fields.note = typed(fields.note);
    save.fields.invoice_subject_name = typed(fields.invoice_subject_name);
    save.fields.items = std::move(normalized.items);
    if (chosen_status != shown_status) save.new_status = chosen_status;
    return save;
}

void apply_task_editor_save(const store::ClientStore& store, const std::string& task_id,
                            const TaskEditorSave& save) {
    store.update_task_fields(task_id, save.fields, true);
    if (save.new_status) store.update_task_status(task_id, *save.new_status);
}

std::optional<HeldTaskView> held_task_view(const model::InvoiceTask& task) {
    if (!task.held()) return std::nullopt;
    return HeldTaskView{issuing::TASK_HELD_TEXT, task.issue_hold_reason,
                        task.issue_hold_invoice_number};
}

std::variant<std::string, EditorRefusal> found_invoice_number(const std::string& typed) {
    std::string number = core::trim(typed);
    if (number.empty()) {
        return EditorRefusal{"缺少发票号码", "请填写在税局查到的发票号码。"};
    }
    return number;
}

std::string mark_held_task_issued(const store::ClientStore& store, const model::InvoiceTask& task,
                                  const std::string& invoice_number) {
    store.mark_task_success(task.task_id, invoice_number, task.local_pdf_path);
    return "[" + task.buyer_name + "] 已按税局核实结果标记开票成功 #" + invoice_number;
}

std::string release_held_task(const store::ClientStore& store, const model::InvoiceTask& task) {
    store.release_task_hold(task.task_id);
    return "[" + task.buyer_name + "] 已确认税局未开具，该任务将在下次自动开票时重新开具";
}

}  // namespace kestrova::ui
