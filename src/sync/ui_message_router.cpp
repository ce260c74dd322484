#include "sync/ui_message_router.h"

#include <algorithm>
#include <utility>

namespace kestrova::sync {

namespace detail {

struct Receiver {
    std::uint64_t id;
    std::vector<UiMessageKind> kinds;
    std::shared_ptr<const UiMessageHandler> handler;
};

struct RouterState {
    std::uint64_t next_id = 1;
    std::vector<Receiver> receivers;

    bool subscribed(std::uint64_t id) const {
        return std::any_of(receivers.begin(), receivers.end(),
                           [id](const Receiver& receiver) { return receiver.id == id; });
    }
};

}  // namespace detail

UiSubscription::UiSubscription(std::weak_ptr<detail::RouterState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

UiSubscription::UiSubscription(UiSubscription&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

UiSubscription& UiSubscription::operator=(UiSubscription&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

UiSubscription::~UiSubscription() { release(); }

void UiSubscription::release() {
    if (const auto state = state_.lock(); state && id_ != 0) {
        std::erase_if(state->receivers,
                      [this](const detail::Receiver& receiver) { return receiver.id == id_; });
    }
    state_.reset();
    id_ = 0;
}

UiMessageRouter::UiMessageRouter() : state_(std::make_shared<detail::RouterState>()) {}

UiSubscription UiMessageRouter::subscribe(std::vector<UiMessageKind> kinds,
                                          UiMessageHandler handler) {
    const std::uint64_t id = state_->next_id++;
    state_->receivers.push_back(
        {id, std::move(kinds), std::make_shared<const UiMessageHandler>(std::move(handler))});
    return UiSubscription(state_, id);
}

void UiMessageRouter::dispatch(const UiMessage& message) const {
    // The receivers of this message as they are now; each is checked again before its call.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const UiMessageHandler>>> called;
    for (const detail::Receiver& receiver : state_->receivers) {
        if (std::find(receiver.kinds.begin(), receiver.kinds.end(), message.kind) !=
            receiver.kinds.end()) {
            called.emplace_back(receiver.id, receiver.handler);
        }
    }
    for (const auto& [id, handler] : called) {
        if (state_->subscribed(id)) (*handler)(message);
    }
}

}  // namespace kestrova::sync
