#include "model/invoice_delivery.h"

#include <array>
#include <utility>

namespace kestrova::model {
namespace {

template <typename Enum, std::size_t N>
std::string_view text_of(const std::array<std::pair<Enum, std::string_view>, N>& names,
                         Enum value) {
    for (const auto& [known, text] : names) {
        if (known == value) return text;
    }
    return names.front().second;
}

template <typename Enum, std::size_t N>
std::optional<Enum> value_of(const std::array<std::pair<Enum, std::string_view>, N>& names,
                             std::string_view text) {
    for (const auto& [known, name] : names) {
        if (name == text) return known;
    }
    return std::nullopt;
}

constexpr std::array<std::pair<DeliveryChannel, std::string_view>, 2> CHANNELS{{
    {DeliveryChannel::own_mailbox, "own_mailbox"},
    {DeliveryChannel::official, "official"},
}};

constexpr std::array<std::pair<DeliveryState, std::string_view>, 4> STATES{{
    {DeliveryState::waiting, "waiting"},
    {DeliveryState::sending, "sending"},
    {DeliveryState::sent, "sent"},
    {DeliveryState::failed, "failed"},
}};

constexpr std::array<std::pair<DeliveryPurpose, std::string_view>, 3> PURPOSES{{
    {DeliveryPurpose::issue, "issue"},
    {DeliveryPurpose::resend_original, "resend_original"},
    {DeliveryPurpose::resend_changed, "resend_changed"},
}};

}  // namespace

std::string_view to_text(DeliveryChannel channel) { return text_of(CHANNELS, channel); }
std::string_view to_text(DeliveryState state) { return text_of(STATES, state); }
std::string_view to_text(DeliveryPurpose purpose) { return text_of(PURPOSES, purpose); }

std::optional<DeliveryChannel> delivery_channel_from_text(std::string_view text) {
    return value_of(CHANNELS, text);
}
std::optional<DeliveryState> delivery_state_from_text(std::string_view text) {
    return value_of(STATES, text);
}
std::optional<DeliveryPurpose> delivery_purpose_from_text(std::string_view text) {
    return value_of(PURPOSES, text);
}

}  // namespace kestrova::model
