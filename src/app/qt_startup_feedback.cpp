#include "app/qt_startup_feedback.h"

#include <algorithm>
#include <iostream>

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <spdlog/spdlog.h>

#include "app/gui_application.h"
#include "core/version.h"

namespace kestrova::app {
namespace {

constexpr int WINDOW_WIDTH = 360;
constexpr int WINDOW_HEIGHT = 126;
constexpr const char* FONT_FAMILY = "Microsoft YaHei UI";

QString qt_text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QFont startup_font(int points, bool bold) {
    QFont font(FONT_FAMILY, points);
    font.setBold(bold);
    return font;
}

void redraw_now(QWidget& window) {
    window.repaint();
    QCoreApplication::processEvents();
}

}  // namespace

QtStartupFeedback::QtStartupFeedback(bool enabled) : enabled_(enabled) {}

QtStartupFeedback::~QtStartupFeedback() = default;

void QtStartupFeedback::show(const std::string& message) {
    if (!enabled_ || window_) return;
    if (gui_application() == nullptr) return;
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(qt_text(std::string(core::APP_NAME)));
    window->setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(window.get());
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(24, 18, 24, 18);
    inner->setSpacing(10);
    auto* title = new QLabel(qt_text(std::string(core::APP_NAME)), frame);
    title->setFont(startup_font(13, true));
    status_ = new QLabel(qt_text(message), frame);
    status_->setFont(startup_font(10, false));
    for (QLabel* label : {title, status_}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        inner->addWidget(label);
    }
    inner->addStretch();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(std::max(0, area.x() + (area.width() - WINDOW_WIDTH) / 2),
                     std::max(0, area.y() + (area.height() - WINDOW_HEIGHT) / 2));
    }
    window->show();
    window_ = std::move(window);
    redraw_now(*window_);
}

void QtStartupFeedback::update(const std::string& message) {
    if (!window_) return;
    status_->setText(qt_text(message));
    redraw_now(*window_);
}

std::string QtStartupFeedback::status_text() const {
    return status_ != nullptr ? status_->text().toStdString() : std::string();
}

bool QtStartupFeedback::ask(const char* title, const std::string& text) {
    if (!window_) return false;
    return QMessageBox::question(window_.get(), qt_text(title), qt_text(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtStartupFeedback::ask_optional_update(const core::UpdateDecision& decision) {
    return ask(OPTIONAL_UPDATE_TITLE, optional_update_question(decision));
}

bool QtStartupFeedback::ask_required_update(const core::UpdateDecision& decision) {
    return ask(REQUIRED_UPDATE_TITLE, required_update_question(decision));
}

void QtStartupFeedback::show_error(const std::string& title, const std::string& message) {
    if (!window_) return;
    QMessageBox::warning(window_.get(), qt_text(title), qt_text(message));
}

void QtStartupFeedback::close() {
    status_ = nullptr;
    window_.reset();
    QCoreApplication::processEvents();
}

void show_already_running_message() {
    const std::string title = "客户端已在运行";
    const std::string text = "Kestrova客户端已经打开，请不要重复启动。";
    spdlog::warn("another client is already running");
    if (gui_application() == nullptr) {
        std::cerr << title << ": " << text << '\n';
        return;
    }
    // A hidden owner keeps the box off the task bar's window list and is destroyed right after.
    QWidget owner;
    QMessageBox::warning(&owner, qt_text(title), qt_text(text));
}

}  // namespace kestrova::app
