/*
 * Ties a resend job to one delivery record. The record is created and claimed during the call
 * itself; the returned function later runs the work and marks that same id sent or failed.
 */
#include "ui/logic/resend_delivery.h"

#include "core/clock.h"
#include "mail/resend_address.h"

namespace kestrova::ui {

std::function<ResendResult()> recorded_resend(std::function<ResendResult()> work,
                                              const store::ClientStore& store,
                                              const model::InvoiceTask& task, bool official,
                                              const std::optional<std::string>& recipient,
                                              const std::string& delivery_type) {
    // A delivery_type that delivery_purpose_from_text does not recognise is recorded as
    // resend_original.
    const model::NewDelivery delivery{
        task.task_id, mail::normalize_resend_email(recipient ? *recipient : task.buyer_email),
        official ? model::DeliveryChannel::official : model::DeliveryChannel::own_mailbox,
        model::delivery_purpose_from_text(delivery_type)
            .value_or(model::DeliveryPurpose::resend_original),
        task.local_pdf_path};
    const std::int64_t id = store.create_delivery(delivery);
    store.claim_delivery(id, core::now_iso());
    // The closure takes over the work and captures store and id by value, so it can run after the
    // caller's references are gone.
    return [work = std::move(work), store, id] {
        const ResendResult result = work();
        if (result.sent) {
            store.mark_delivery_sent(id, result.message, core::now_iso());
        } else {
            store.mark_delivery_failed(id, result.message, result.message);
        }
        return result;
    };
}

}  // namespace kestrova::ui
