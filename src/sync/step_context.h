#pragma once

#include <stop_token>

#include "api/merchant_client_api.h"
#include "store/client_store.h"
#include "sync/step_gate.h"
#include "sync/ui_queue.h"

namespace kestrova::sync {

// What every sync step works with. The client is a session client of one login; its stop token
// is that login's stop signal, which ends every call of the step at once.
struct StepContext {
    const store::ClientStore& store;
    api::MerchantClientApi client;
    UiQueue& queue;
    SendingGates& gates;

    std::stop_token stop() const { return client.stop; }
    bool stopped() const { return client.stop.stop_requested(); }
};

// A call that ended because the login's stop signal was set: not a failure to report.
inline bool is_cancelled(const api::MerchantClientApiError& error) {
    return error.kind() == api::ApiErrorKind::cancelled;
}

}  // namespace kestrova::sync
