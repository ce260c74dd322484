#include "ui/new_request_toast.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"
#include "ui/long_names.h"

namespace kestrova::ui {

NewRequestNotice new_request_notice_from_record(const sync::UiRecord& request) {
    const auto value = [&request](const char* key) {
        const auto found = request.find(key);
        return found == request.end() ? std::string() : found->second;
    };
    return {value("buyer_name"), value("total_amount")};
}

NewRequestToast::NewRequestToast(const NewRequestNotice& notice, std::function<void()> on_view)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QString::fromUtf8(ROOT_WINDOW_NAME));
    setAttribute(Qt::WA_StyledBackground, true);
    setWindowTitle(QStringLiteral("新开票申请"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("新开票申请"), this);
    set_widget_style(heading, styles::CARD_TITLE_LABEL);
    auto* buyer = new QLabel(this);
    show_name(buyer, notice.buyer_name);
    buyer->setObjectName(QStringLiteral("toast_buyer"));
    auto* amount = new QLabel(to_qstring("金额: " + notice.total_amount), this);
    amount->setObjectName(QStringLiteral("toast_amount"));
    view_ = new QPushButton(QStringLiteral("查看"), this);
    set_widget_style(view_, styles::PRIMARY_BUTTON);
    layout->addWidget(heading);
    layout->addWidget(buyer);
    layout->addWidget(amount);
    layout->addWidget(view_, 0, Qt::AlignRight);
    connect(view_, &QPushButton::clicked, this, [this, on_view = std::move(on_view)] {
        close();
        if (on_view) {
            on_view();
        }
    });
    adjustSize();
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.right() + 1 - width() - 20, area.bottom() + 1 - height() - 60);
    }
    QTimer::singleShot(TOAST_LIFETIME_MS, this, &QWidget::close);
}

}  // namespace kestrova::ui
