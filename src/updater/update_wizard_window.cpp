#include "updater/update_wizard_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::updater {
namespace {

constexpr int START_DELAY_MS = 150;
constexpr int DRAIN_PERIOD_MS = 100;
constexpr int TEXT_WIDTH = 500;

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Microsoft YaHei UI", with the common Chinese fonts of other systems behind it.
QFont ui_font(int point_size, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QLabel* label(QWidget* parent, const QString& text, const char* colour = nullptr) {
    auto* widget = new QLabel(text, parent);
    widget->setFont(ui_font(10));
    if (colour != nullptr) widget->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return widget;
}

QLabel* wrapped(QLabel* widget) {
    widget->setWordWrap(true);
    widget->setMaximumWidth(TEXT_WIDTH);
    return widget;
}

}  // namespace

UpdateWizardWindow::UpdateWizardWindow(WizardOptions options, WizardServices services)
    : options_(std::move(options)),
      services_(std::move(services)),
      model_(options_.current_version, options_.target_version) {
    setWindowTitle(to_qstring(WINDOW_TITLE));
    setFixedSize(560, 360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("正在更新Kestrova客户端"), this);
    heading->setFont(ui_font(15, true));
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addWidget(label(this, to_qstring(model_.version_line()), "#4B5563"));
    layout->addSpacing(18);
    status_ = wrapped(label(this, {}));
    layout->addWidget(status_);
    layout->addSpacing(6);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    layout->addSpacing(18);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (i > 0) layout->addSpacing(2);
        steps_[i] = label(this, {}, "#374151");
        layout->addWidget(steps_[i]);
    }
    layout->addSpacing(12);
    detail_ = wrapped(label(this, {}, "#6B7280"));
    layout->addWidget(detail_);
    layout->addStretch(1);
    layout->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    retry_ = new QPushButton(QStringLiteral("重新尝试"), this);
    close_ = new QPushButton(QStringLiteral("关闭更新程序"), this);
    for (QPushButton* button : {retry_, close_}) {
        button->setFont(ui_font(10));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(retry_, &QPushButton::clicked, this, [this] { start_update(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    refresh();

    QTimer::singleShot(START_DELAY_MS, this, [this] { start_update(); });
    drain_timer_.setInterval(DRAIN_PERIOD_MS);
    connect(&drain_timer_, &QTimer::timeout, this, [this] { process_events(); });
    drain_timer_.start();
}

UpdateWizardWindow::~UpdateWizardWindow() {
    if (worker_.joinable()) worker_.join();
}

void UpdateWizardWindow::start_update() {
    if (!model_.start()) return;
    // The previous run has posted its last event: its thread is ending or ended.
    if (worker_.joinable()) worker_.join();
    refresh();
    worker_ = std::thread([this] { run_update(options_, services_, events_); });
}

void UpdateWizardWindow::process_events() {
    for (const WizardEvent& event : events_.take_all()) model_.apply(event);
    refresh();
}

void UpdateWizardWindow::closeEvent(QCloseEvent* event) {
    if (!model_.may_close()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void UpdateWizardWindow::refresh() {
    status_->setText(to_qstring(model_.status()));
    progress_->setValue(model_.progress());
    for (std::size_t i = 0; i < steps_.size(); ++i)
        steps_[i]->setText(to_qstring(model_.steps()[i]));
    detail_->setText(to_qstring(model_.detail()));
    retry_->setEnabled(model_.retry_enabled());
    close_->setEnabled(model_.close_enabled());
}

}  // namespace kestrova::updater
