#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/invoice_line.h"

namespace kestrova::model {

inline constexpr std::array<std::string_view, 7> TASK_STATUSES = {
    "pending", "locked", "running", "success", "failed", "cancelled", "need_manual"};
inline constexpr std::array<std::string_view, 4> TERMINAL_TASK_STATUSES = {
    "success", "failed", "cancelled", "need_manual"};

bool is_task_status(std::string_view status);
bool is_terminal_task_status(std::string_view status);

// One invoice the client has to issue, as the store keeps it: the service's task with its invoice
// subject flattened into the invoice_subject_* members, plus the local sync state.
//
// Read from the service's form: `task_id`, `status` and the subject id trimmed, every other text
// as the service wrote it (absent or null gives ""); the subject from the `invoice_subject`
// object (its `id`, else `public_id`; anything but an object counts as empty), `bank_info_preset`
// with truthy; the PDF path from `local_pdf_path`, else `local_path`. Items that are not objects
// stay in their place as malformed lines.
struct InvoiceTask {
    std::string task_id{};
    std::string buyer_name{};
    std::string buyer_tax_id{};
    std::string buyer_email{};
    std::string total_amount{};
    std::string status{};
    std::string sync_status{};  // local only: "local", "pending_sync", ..., "synced"
    std::string invoice_subject_id{};
    std::string invoice_subject_name{};
    std::string invoice_subject_tax_id{};
    std::string invoice_subject_province{};
    std::string invoice_subject_bank_name{};
    std::string invoice_subject_bank_account{};
    bool invoice_subject_bank_info_preset = false;
    std::vector<InvoiceLine> items{};
    std::string note{};
    std::string invoice_number{};
    std::string local_pdf_path{};
    std::string failure_reason{};
    std::string finished_at{};
    std::string created_at{};
    std::string updated_at{};
    // Local only, never sent: the hold of a task whose invoice may already exist on the tax site
    // (see TASK_HOLD_*), the attempt's reason and the invoice number read from the site, if any.
    // A held task is never issued again by itself; only the merchant or a final state from the
    // service releases it.
    std::string issue_hold{};
    std::string issue_hold_reason{};
    std::string issue_hold_invoice_number{};
    // Local only: when "发票开具" was pressed for the held attempt (ISO-8601 UTC); where the search
    // for its invoice on the site begins. Empty for holds of earlier releases.
    std::string issue_hold_pressed_at{};
    // Local only: why the last upload of the task's result or edits failed (empty once one
    // succeeds). The issuing's own reason stays in failure_reason.
    std::string upload_error{};

    bool held() const { return !issue_hold.empty(); }

    bool operator==(const InvoiceTask&) const = default;
};

// The hold states: written just before the invoice form is submitted, so that a client ended
// during the submission restarts with the task held; and kept when the attempt ended without
// knowing whether the invoice was issued.
inline constexpr const char* TASK_HOLD_SUBMITTING = "submitting";
inline constexpr const char* TASK_HOLD_HELD = "held";

void from_json(const nlohmann::json& json, InvoiceTask& task);
// The service's form (subject nested, `local_pdf_path`) with `sync_status` beside it, which
// from_json reads back. The hold is the store's alone and stays out of it.
void to_json(nlohmann::json& json, const InvoiceTask& task);

// A status change of one task from the service's event feed. `task_id` and `status` trimmed, the
// other texts as sent.
struct TaskEvent {
    std::string task_id{};
    std::string status{};
    std::string updated_at{};
    std::string finished_at{};
    std::string invoice_number{};
    std::string failure_reason{};

    bool operator==(const TaskEvent&) const = default;
};

void from_json(const nlohmann::json& json, TaskEvent& event);
void to_json(nlohmann::json& json, const TaskEvent& event);

// One answer of the event feed: the events after the cursor sent, the new cursor (opaque, kept
// exactly as sent; empty when the service gave none) and whether the client should reconcile.
struct TaskEventFeed {
    std::vector<TaskEvent> events{};
    std::string latest_event_id{};
    bool need_reconcile = false;

    bool operator==(const TaskEventFeed&) const = default;
};

void from_json(const nlohmann::json& json, TaskEventFeed& feed);

}  // namespace kestrova::model
