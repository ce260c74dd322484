#pragma once

#include <string>

#include "model/invoice_task.h"

// What happened to a task, as the merchant reads it in the lists: one state with its text, its
// colour and its icon, and the reason of a failure in Chinese (the technical text kept apart for
// the details and the failure record).
namespace kestrova::ui {

enum class TaskState { waiting, issuing, issued, failed, held, issued_mail_undelivered, other };

// How far the invoice mail of an issued task has come, from its delivery record.
enum class DeliveryState { not_recorded, sending, sent, undelivered };

struct TaskStateView {
    TaskState state = TaskState::other;
    // "等待开票", "开票中", "已开具", "开票失败：{reason}", "待核实", "已开具，邮件未送达".
    std::string text;
    // The merchant's reason of a failure or a hold, whole; empty otherwise.
    std::string reason;
    // The technical text the reason was made from, when it differs from it.
    std::string detail;
    const char* colour = nullptr;  // "#RRGGBB"
    const char* icon = nullptr;    // a one-character symbol drawn in the colour
};

inline constexpr const char* TASK_FAILED_PREFIX = "开票失败：";

// A pending task with a reason failed its last attempt (the runner put it back); a task that
// holds an invoice number and a success status is issued.
TaskStateView task_state_view(const model::InvoiceTask& task,
                              DeliveryState delivery = DeliveryState::not_recorded);

// The text shown on hover: the state's text, then the technical text on a line of its own.
std::string task_state_tooltip(const TaskStateView& view);

}  // namespace kestrova::ui
