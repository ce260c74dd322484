#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "sync/ui_queue.h"

class QPushButton;

namespace kestrova::ui {

inline constexpr int TOAST_LIFETIME_MS = 10000;

struct NewRequestNotice {
    std::string buyer_name;
    std::string total_amount;
};

// The notice's lines from a request record of the queue ("buyer_name", "total_amount").
NewRequestNotice new_request_notice_from_record(const sync::UiRecord& request);

// "新开票申请": a small always-on-top window near the bottom right corner that closes itself after
// ten seconds; "查看" closes it and calls back.
class NewRequestToast final : public QWidget {
  public:
    NewRequestToast(const NewRequestNotice& notice, std::function<void()> on_view);
    QPushButton* view_button() const { return view_; }

  private:
    QPushButton* view_;
};

}  // namespace kestrova::ui
