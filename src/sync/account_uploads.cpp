#include "sync/account_uploads.h"

#include <spdlog/spdlog.h>

namespace kestrova::sync {

using api::MerchantClientApiError;

void sync_subject_updates(const StepContext& context) {
    for (const auto& update : context.store.get_pending_subject_updates()) {
        if (context.stopped()) return;
        try {
            context.client.update_subject(update.id, update.bank_name, update.bank_account,
                                          update.bank_info_preset);
        } catch (const MerchantClientApiError& error) {
            if (is_cancelled(error)) return;
            spdlog::warn("subject {} bank data not uploaded: {}", update.id, error.what());
            continue;
        }
        context.store.mark_subject_synced(update);
    }
}

void sync_email_config(const StepContext& context) {
    const auto pending = context.store.get_pending_email_config_sync();
    if (!pending) return;
    try {
        context.client.save_email_config(*pending);
    } catch (const MerchantClientApiError& error) {
        if (is_cancelled(error)) return;
        spdlog::warn("e-mail configuration not uploaded: {}", error.what());
        context.store.mark_email_config_sync_failed(error.what());
        return;
    }
    if (context.store.load_email_config_for_cloud() == *pending) {
        context.store.mark_email_config_synced();
    }
}

}  // namespace kestrova::sync
