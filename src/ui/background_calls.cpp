#include "ui/background_calls.h"

#include <QMetaObject>
#include <QObject>

namespace kestrova::ui {

// The receiver of the deliveries, cleared under the lock when it is destroyed; a delivery posts
// while holding the lock, so the receiver cannot go away half-way through a post.
struct UiDelivery::Target {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

namespace {

// A child of the owner that receives the deliveries. Its destructor clears the target before its
// own QObject part goes, which discards whatever was posted to it and not yet handled.
class DeliveryReceiver final : public QObject {
  public:
    DeliveryReceiver(QObject* owner, std::shared_ptr<UiDelivery::Target> target)
        : QObject(owner), target_(std::move(target)) {
        const std::lock_guard lock(target_->mutex);
        target_->receiver = this;
    }
    ~DeliveryReceiver() override {
        const std::lock_guard lock(target_->mutex);
        target_->receiver = nullptr;
    }

  private:
    std::shared_ptr<UiDelivery::Target> target_;
};

}  // namespace

UiDelivery::UiDelivery(QObject* owner) : target_(std::make_shared<Target>()) {
    new DeliveryReceiver(owner, target_);
}

void UiDelivery::post(std::function<void()> function) const {
    const std::lock_guard lock(target_->mutex);
    if (target_->receiver == nullptr) return;
    QMetaObject::invokeMethod(target_->receiver, std::move(function), Qt::QueuedConnection);
}

}  // namespace kestrova::ui
