#include "model/invoice_task.h"

#include <algorithm>

#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::model {
namespace {

using reading::raw_text;
using reading::trimmed_text;

}  // namespace

bool is_task_status(std::string_view status) {
    return std::find(TASK_STATUSES.begin(), TASK_STATUSES.end(), status) != TASK_STATUSES.end();
}

bool is_terminal_task_status(std::string_view status) {
    return std::find(TERMINAL_TASK_STATUSES.begin(), TERMINAL_TASK_STATUSES.end(), status) !=
           TERMINAL_TASK_STATUSES.end();
}

void from_json(const nlohmann::json& json, InvoiceTask& task) {
    task = InvoiceTask{};
    task.task_id = trimmed_text(json, "task_id");
    task.status = trimmed_text(json, "status");
    task.sync_status = trimmed_text(json, "sync_status");
    task.buyer_name = raw_text(json, "buyer_name");
    task.buyer_tax_id = raw_text(json, "buyer_tax_id");
    task.buyer_email = raw_text(json, "buyer_email");
    task.total_amount = raw_text(json, "total_amount");
    task.note = raw_text(json, "note");
    // A line that is not a record keeps its place: the task must be refused, not issued without it.
    if (json.is_object() && json.contains("items")) {
        task.items = invoice_lines_keeping_places(json.at("items"));
    }
    const nlohmann::json& subject = reading::object_member(json, "invoice_subject");
    task.invoice_subject_id = reading::first_trimmed(subject, {"id", "public_id"});
    task.invoice_subject_name = raw_text(subject, "name");
    task.invoice_subject_tax_id = raw_text(subject, "tax_id");
    task.invoice_subject_province = raw_text(subject, "province");
    task.invoice_subject_bank_name = raw_text(subject, "bank_name");
    task.invoice_subject_bank_account = raw_text(subject, "bank_account");
    task.invoice_subject_bank_info_preset = flag_member(subject, "bank_info_preset", false);
    task.invoice_number = raw_text(json, "invoice_number");
    task.local_pdf_path = raw_text(json, "local_pdf_path");
    if (task.local_pdf_path.empty()) task.local_pdf_path = raw_text(json, "local_path");
    task.failure_reason = raw_text(json, "failure_reason");
    task.created_at = raw_text(json, "created_at");
    task.finished_at = raw_text(json, "finished_at");
    task.updated_at = raw_text(json, "updated_at");
}

void to_json(nlohmann::json& json, const InvoiceTask& task) {
    json = nlohmann::json{
        {"task_id", task.task_id},
        {"status", task.status},
        {"sync_status", task.sync_status},
        {"buyer_name", task.buyer_name},
        {"buyer_tax_id", task.buyer_tax_id},
        {"buyer_email", task.buyer_email},
        {"total_amount", task.total_amount},
        {"note", task.note},
        {"items", task.items},
        {"invoice_subject",
         {{"id", task.invoice_subject_id},
          {"name", task.invoice_subject_name},
          {"tax_id", task.invoice_subject_tax_id},
          {"province", task.invoice_subject_province},
          {"bank_name", task.invoice_subject_bank_name},
          {"bank_account", task.invoice_subject_bank_account},
          {"bank_info_preset", task.invoice_subject_bank_info_preset}}},
        {"invoice_number", task.invoice_number},
        {"local_pdf_path", task.local_pdf_path},
        {"failure_reason", task.failure_reason},
        {"created_at", task.created_at},
        {"finished_at", task.finished_at},
        {"updated_at", task.updated_at},
    };
}

void from_json(const nlohmann::json& json, TaskEvent& event) {
    event.task_id = trimmed_text(json, "task_id");
    event.status = trimmed_text(json, "status");
    event.updated_at = raw_text(json, "updated_at");
    event.finished_at = raw_text(json, "finished_at");
    event.invoice_number = raw_text(json, "invoice_number");
    event.failure_reason = raw_text(json, "failure_reason");
}

void to_json(nlohmann::json& json, const TaskEvent& event) {
    json = nlohmann::json{{"task_id", event.task_id},
                          {"status", event.status},
                          {"updated_at", event.updated_at},
                          {"finished_at", event.finished_at},
                          {"invoice_number", event.invoice_number},
                          {"failure_reason", event.failure_reason}};
}

void from_json(const nlohmann::json& json, TaskEventFeed& feed) {
    feed.events = reading::records_of<TaskEvent>(json, "events");
    feed.latest_event_id = raw_text(json, "latest_event_id");
    feed.need_reconcile = flag_member(json, "need_reconcile", false);
}

}  // namespace kestrova::model
