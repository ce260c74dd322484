/*
 * Creates one service task per manual draft, even when the reply to the creation call is lost. A
 * draft is remembered before the call, together with the time and the task ids already stored
 * locally. If the outcome stays open, that record survives, and the next save of the same draft
 * first searches the service's waiting tasks for a match. A definite answer or an adopted task
 * clears the record.
 */
#include "sync/manual_task_creation.h"

#include <spdlog/spdlog.h>

#include "core/text.h"
#include "invoice/decimal.h"

namespace kestrova::sync {
namespace {

using api::ApiErrorKind;
using api::MerchantClientApiError;

// Compares by value when both texts parse as decimals, so "100" can match "100.00". If either does
// not parse, the trimmed texts must be equal.
bool same_number(const std::string& a, const std::string& b) {
    const auto left = invoice::decimal_or_none(a);
    const auto right = invoice::decimal_or_none(b);
    return left && right ? *left == *right : core::trim(a) == core::trim(b);
}

bool same_text(const std::string& a, const std::string& b) {
    return core::trim(a) == core::trim(b);
}

// Lines are paired by position and compared by quantity and amount, so the same lines in another
// order do not match.
bool same_lines(const std::vector<model::InvoiceLine>& task,
                const std::vector<model::InvoiceLine>& draft) {
    if (task.size() != draft.size()) return false;
    for (std::size_t i = 0; i < task.size(); ++i) {
        if (!same_number(task[i].quantity, draft[i].quantity) ||
            !same_number(task[i].amount, draft[i].amount))
            return false;
    }
    return true;
}

// Compares the serialised forms, so every field that to_json writes counts, unlike
// task_matches_draft, which tolerates surrounding blanks and number formats.
bool same_draft(const api::ManualTaskDraft& a, const api::ManualTaskDraft& b) {
    nlohmann::ordered_json left;
    nlohmann::ordered_json right;
    to_json(left, a);
    to_json(right, b);
    return left == right;
}

// Whether a failed call may have been carried out by the service all the same.
bool outcome_unknown(const MerchantClientApiError& error) {
    switch (error.kind()) {
        case ApiErrorKind::network:
        case ApiErrorKind::timeout:
        case ApiErrorKind::cancelled:
        case ApiErrorKind::malformed_reply:
            return true;
        // A 503 may come after the task was made, so it counts as unknown; a 404 counts as a
        // definite no.
        case ApiErrorKind::http_status:
            return error.http_status() >= 500;
        case ApiErrorKind::service_refusal:
        case ApiErrorKind::password_changed:
        case ApiErrorKind::invalid_request:
            return false;
    }
    // Reached only for a value outside the enumerators; unknown is the cautious answer, as it
    // leads to a search.
    return true;
}

// Taken before the first attempt, this snapshot keeps an older, identical task from being mistaken
// for the new one.
std::set<std::string> local_task_ids(const store::ClientStore& store) {
    std::set<std::string> ids;
    for (const auto& task : store.list_all_tasks()) ids.insert(task.task_id);
    return ids;
}

}  // namespace

bool task_matches_draft(const model::InvoiceTask& task, const api::ManualTaskDraft& draft) {
    return task.invoice_subject_id == draft.invoice_subject_id &&
           same_text(task.buyer_name, draft.buyer_name) &&
           same_text(task.buyer_tax_id, draft.buyer_tax_id) &&
           same_text(task.buyer_email, draft.buyer_email) && same_text(task.note, draft.note) &&
           same_number(task.total_amount, draft.total_amount) &&
           same_lines(task.items, draft.items);
}

model::InvoiceTask ManualTaskCreation::create(const api::MerchantClientApi& client,
                                              const store::ClientStore& store,
                                              const api::ManualTaskDraft& draft) {
    // Held across the service calls, so a second save of the same draft waits and then sees how
    // the first one ended.
    const std::lock_guard lock(mutex_);
    // Only one draft is remembered; a different one replaces it.
    if (unsettled_ && !same_draft(unsettled_->draft, draft)) unsettled_.reset();

    // The service's task made for the unsettled draft, if it made one (a failed search throws:
    // creating again could make a second task).
    const auto adoptable = [&]() -> std::optional<model::InvoiceTask> {
        // With a first attempt at 10:00 and the margin of 10 minutes, tasks dated 9:50 or later
        // qualify.
        const store::IsoTime earliest = unsettled_->first_attempt - MANUAL_TASK_CLOCK_MARGIN;
        for (const auto& task : client.pull_waiting_tasks(draft.invoice_subject_id)) {
            if (unsettled_->known_task_ids.contains(task.task_id)) continue;
            const auto created = store::parse_iso_time(task.created_at);
            // A task whose date cannot be parsed is passed over, since it cannot be shown to be
            // recent enough.
            if (!created || *created < earliest || !task_matches_draft(task, draft)) continue;
            return task;
        }
        return std::nullopt;
    };
    const auto settle = [&](const model::InvoiceTask& task) {
        // Cleared before storing, so a failed local write does not make the next save search for a
        // task already accounted for.
        unsettled_.reset();
        // Without an id there is nothing to file the task under, so it is returned unstored.
        if (task.task_id.empty()) return task;
        // The service holds the task now; should the local copy fail, the next waiting task
        // pull brings it, so the save still counts as done.
        try {
            store.upsert_invoice_task(task);
        } catch (const std::exception& failure) {
            spdlog::error("manual task {} not stored locally: {}", task.task_id, failure.what());
        }
        return task;
    };

    // The draft was tried before: search first. If nothing is found, the creation below runs again
    // with the original time and ids, so a task from either attempt can still be recognised.
    if (unsettled_) {
        if (const auto task = adoptable()) {
            spdlog::warn("manual task {} was created by an earlier save; adopted", task->task_id);
            return settle(*task);
        }
    } else {
        // Must be set before the call, as the search after a lost answer reads it.
        unsettled_ = Unsettled{draft, store::iso_now(), local_task_ids(store)};
    }
    try {
        return settle(client.manual_entry_task_create(draft));
    } catch (const MerchantClientApiError& error) {
        // The service definitely made no task, so the next save may create without searching.
        if (!outcome_unknown(error)) {
            unsettled_.reset();
            throw;
        }
        spdlog::warn("manual task creation ended without an answer ({}); looking for it",
                     error.what());
        try {
            if (const auto task = adoptable()) {
                spdlog::warn("manual task {} was created without an answer; adopted",
                             task->task_id);
                return settle(*task);
            }
        } catch (const MerchantClientApiError& search) {
            // Only logged, so that the caller gets the creation error and not the search error.
            spdlog::warn("looking for the manual task failed: {}", search.what());
        }
        // Rethrows the creation error with the record kept; the next save of this draft begins
        // with the search.
        throw;
    }
}

}  // namespace kestrova::sync
