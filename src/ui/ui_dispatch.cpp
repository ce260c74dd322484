#include "ui/ui_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrova::ui {

UiPoster UiDispatcher::poster() const {
    // The token is checked and released on the UI thread only; a worker merely copies the weak
    // reference along.
    return [alive = std::weak_ptr<char>(alive_)](std::function<void()> job) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) return;
        QMetaObject::invokeMethod(
            application,
            [alive, job = std::move(job)] {
                if (alive.lock()) job();
            },
            Qt::QueuedConnection);
    };
}

}  // namespace kestrova::ui
