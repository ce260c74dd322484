#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sync/ui_queue.h"

// The UI thread's hand-out of drained queue messages: each receiver subscribes to the kinds it
// handles and is called with those messages only, in the order of subscription. Used on the UI
// thread only.
namespace kestrova::sync {

using UiMessageHandler = std::function<void(const UiMessage&)>;

namespace detail {
struct RouterState;
}

// A receiver's hold on its kinds; dropping it (the receiver is destroyed) ends the delivery. It
// may outlive the router, and may be dropped while a message is being handed out.
class UiSubscription {
  public:
    UiSubscription() = default;
    UiSubscription(std::weak_ptr<detail::RouterState> state, std::uint64_t id);
    UiSubscription(UiSubscription&& other) noexcept;
    UiSubscription& operator=(UiSubscription&& other) noexcept;
    UiSubscription(const UiSubscription&) = delete;
    UiSubscription& operator=(const UiSubscription&) = delete;
    ~UiSubscription();

  private:
    void release();

    std::weak_ptr<detail::RouterState> state_;
    std::uint64_t id_ = 0;
};

class UiMessageRouter {
  public:
    UiMessageRouter();

    [[nodiscard]] UiSubscription subscribe(std::vector<UiMessageKind> kinds,
                                           UiMessageHandler handler);
    // Calls every receiver subscribed to the message's kind; a receiver that unsubscribes
    // meanwhile (one handler's effect destroys another receiver) is not called. A handler's
    // exception reaches the caller.
    void dispatch(const UiMessage& message) const;

  private:
    std::shared_ptr<detail::RouterState> state_;
};

}  // namespace kestrova::sync
