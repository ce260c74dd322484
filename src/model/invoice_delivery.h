#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::model {

// How an invoice reaches its buyer: the merchant's own mailbox over SMTP, or the service's
// official mailbox (the PDF is uploaded and the service sends it).
enum class DeliveryChannel { own_mailbox, official };

// waiting → sending → sent; failed only when it will not be tried again by itself.
enum class DeliveryState { waiting, sending, sent, failed };

// Why the delivery exists: the invoice was issued, or the merchant asked for it again (to the
// address on record or to a changed one).
enum class DeliveryPurpose { issue, resend_original, resend_changed };

std::string_view to_text(DeliveryChannel channel);
std::string_view to_text(DeliveryState state);
std::string_view to_text(DeliveryPurpose purpose);
std::optional<DeliveryChannel> delivery_channel_from_text(std::string_view text);
std::optional<DeliveryState> delivery_state_from_text(std::string_view text);
std::optional<DeliveryPurpose> delivery_purpose_from_text(std::string_view text);

// One invoice on its way to one address. Times are the store's UTC ISO-8601 texts (empty when
// there is none yet).
struct InvoiceDelivery {
    std::int64_t id = 0;
    std::string task_id;
    std::string recipient;
    DeliveryChannel channel = DeliveryChannel::own_mailbox;
    DeliveryState state = DeliveryState::waiting;
    DeliveryPurpose purpose = DeliveryPurpose::issue;
    std::string pdf_path;
    int attempts = 0;
    std::string last_attempt_at;
    std::string next_attempt_at;
    // The first failure of the current series, to tell a server gone for hours from a blip.
    std::string failing_since;
    // The SMTP server's or the service's last answer.
    std::string last_reply;
    // What the merchant reads when the delivery failed for good (or why it moved channel).
    std::string failure_reason;
    // The Message-ID every SMTP attempt of this delivery carries, so that a mail sent twice (an
    // answer lost in a crash) is recognisable as one.
    std::string message_id;
    // The official mailbox's reservation for this delivery, once made.
    std::string reservation_id;
    std::string sent_at;
    std::string created_at;
    std::string updated_at;

    bool operator==(const InvoiceDelivery&) const = default;
};

// What the hand-off and the resend give to create a delivery.
struct NewDelivery {
    std::string task_id;
    std::string recipient;
    DeliveryChannel channel = DeliveryChannel::own_mailbox;
    DeliveryPurpose purpose = DeliveryPurpose::issue;
    std::string pdf_path;
};

}  // namespace kestrova::model
