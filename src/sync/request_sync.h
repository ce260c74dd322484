#pragma once

#include "sync/step_context.h"

// Requests waiting for review come down; approvals queued here go up.
namespace kestrova::sync {

// The full fetch of every pass: the service's waiting requests of the review filter's subject are
// stored, the ones it no longer lists are hidden. Posts `refreshed_full` with the list and `toast`
// with the first new request; a failure posts `error` "刷新失败: {exc}" and stores nothing.
void refresh_pending_direct(const StepContext& context);

// How one long poll ended, for the pace of the next.
enum class LongPollOutcome {
    // Requests came (new to the store or not), or news for a filter changed meanwhile.
    news,
    // An answer without requests (the service's wait ended), or a stop.
    empty,
    // The call failed (after posting `error` "等待通知异常（会自动重连）: {exc}").
    failed,
};

// One long poll (the poll worker's loop body): new requests are stored and posted as `refreshed`.
LongPollOutcome refresh_pending(const StepContext& context);

// Sends the queued approvals (at most 5, least recently attempted first) with their operation
// ids, one run at a time. Posts `task_new` and `synced` per sent approval, `error`
// "同步失败: {exc}" per refused one (which stays queued as failed). One answered without its task
// stays queued as failed too, and the third such answer posts an `error` saying so.
void sync_queued_approvals(const StepContext& context);

}  // namespace kestrova::sync
