#include "ui/main_shell.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "core/version.h"
#include "core/web_address.h"
#include "ui/client_style.h"
#include "ui/eliding_label.h"
#include "ui/logic/client_session.h"
#include "ui/logic/palette.h"
#include "ui/logic/shown_text.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/nav_icons.h"

namespace kestrova::ui {

namespace {

constexpr int SIDEBAR_WIDTH = 220;
constexpr int STATUS_BAR_HEIGHT = 52;
constexpr int LOGO_WIDTH = 168;
constexpr int LOGO_HEIGHT = 54;
constexpr int ANNOUNCEMENT_WRAP = 172;
// Icons of the buttons not selected: quieter than their labels.
constexpr const char* NAV_ICON_COLOR = UI_MUTED;

QLabel* colored(QLabel* label, const char* color) {
    set_widget_style(label, styles::STATUS_LABEL);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(color)));
    return label;
}

QLabel* colored_label(const QString& text, const char* color, QWidget* parent) {
    return colored(new QLabel(text, parent), color);
}

// A section built only after another: the history section writes into the run log that the
// tasks section attaches when it is built.
constexpr std::pair<std::string_view, std::string_view> BUILT_AFTER[] = {{"history", "tasks"}};

}  // namespace

MainShell::MainShell(ShellSetup setup, const SectionContext& context, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), messages_(context.messages) {
    setObjectName(QStringLiteral("main_shell"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_sidebar());

    auto* content = new QWidget(this);
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    content_layout->addWidget(build_status_bar());
    auto* section_frame = new QVBoxLayout();
    section_frame->setContentsMargins(20, 18, 20, 18);
    section_area_ = new QStackedWidget(content);
    section_frame->addWidget(section_area_);
    content_layout->addLayout(section_frame, 1);
    layout->addWidget(content, 1);

    // Created in this order: the tasks section exists before the history section, which writes
    // into the tasks section's log. Their widgets are built when first shown or asked for.
    for (const auto& item : client_main_nav_items) {
        const std::string key(item.key);
        const auto factory = setup_.sections.find(key);
        std::unique_ptr<ClientSection> section;
        if (factory != setup_.sections.end() && factory->second) {
            section = factory->second(context);
        }
        if (!section) {
            section = std::make_unique<UnavailableSection>(std::string(item.label));
        }
        sections_.push_back({key, std::move(section)});
    }
}

void MainShell::build(std::size_t index) {
    Section& entry = sections_[index];
    if (entry.widget) return;
    for (const auto& [later, earlier] : BUILT_AFTER) {
        if (entry.key != later) continue;
        for (std::size_t other = 0; other < sections_.size(); ++other) {
            if (sections_[other].key == earlier) build(other);
        }
    }
    entry.widget = entry.section->build(section_area_);
    section_area_->addWidget(entry.widget);
}

void MainShell::build_all() {
    for (std::size_t index = 0; index < sections_.size(); ++index) build(index);
}

bool MainShell::all_built() const {
    return std::all_of(sections_.begin(), sections_.end(),
                       [](const Section& entry) { return entry.widget != nullptr; });
}

bool MainShell::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !rest_scheduled_ && !all_built()) {
        rest_scheduled_ = true;
        QTimer::singleShot(0, this, [this] { build_all(); });
    }
    return QWidget::event(event);
}

MainShell::~MainShell() = default;

QWidget* MainShell::build_sidebar() {
    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    set_widget_style(sidebar, styles::SIDEBAR_FRAME);
    sidebar->setFixedWidth(SIDEBAR_WIDTH);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);

    auto* brand_area = new QHBoxLayout();
    brand_area->setContentsMargins(16, 24, 16, 28);
    auto* brand = new QLabel(sidebar);
    brand->setObjectName(QStringLiteral("brand"));
    brand->setStyleSheet(QStringLiteral("background: transparent;"));
    if (const auto logo = load_brand_logo_pixmap(LOGO_WIDTH, LOGO_HEIGHT, setup_.brand_dir)) {
        brand->setPixmap(*logo);
    } else {
        brand->setText(QStringLiteral("Kestrova"));
        brand->setFont(client_font(BRAND_TEXT_FONT_SIZE, true));
    }
    brand_area->addWidget(brand);
    brand_area->addStretch(1);
    layout->addLayout(brand_area);

    for (const auto& item : client_main_nav_items) {
        const std::string key(item.key);
        auto* button =
            new QPushButton(QStringLiteral(" ") + to_qstring(std::string(item.label)), sidebar);
        button->setObjectName(to_qstring("nav_" + key));
        button->setIconSize(QSize(NAV_ICON_SIZE, NAV_ICON_SIZE));
        button->setIcon(navigation_icon(key, QColor(QString::fromUtf8(NAV_ICON_COLOR))));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        set_widget_style(button, styles::NAV_BUTTON);
        connect(button, &QPushButton::clicked, this, [this, key] { show_section(key); });
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 0, 12, 3);
        row->addWidget(button);
        layout->addLayout(row);
        nav_buttons_[key] = button;
    }

    auto* announcements = new QWidget(sidebar);
    auto* block = new QVBoxLayout(announcements);
    block->setContentsMargins(12, 18, 12, 8);
    auto* heading = new QLabel(QStringLiteral("公告"), announcements);
    set_widget_style(heading, styles::MUTED_LABEL);
    block->addWidget(heading);
    announcement_body_ = new QWidget(announcements);
    announcement_body_->setObjectName(QStringLiteral("announcement_body"));
    announcement_layout_ = new QVBoxLayout(announcement_body_);
    announcement_layout_->setContentsMargins(0, 4, 0, 0);
    block->addWidget(announcement_body_);
    layout->addWidget(announcements);
    layout->addStretch(1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(12, 0, 12, 0);
    auto* version = new QLabel(to_qstring("版本：" + std::string(core::VERSION)), sidebar);
    version->setObjectName(QStringLiteral("version_label"));
    set_widget_style(version, styles::MUTED_LABEL);
    support_ = new QPushButton(QStringLiteral("联系客服"), sidebar);
    set_widget_style(support_, styles::SUPPORT_BUTTON);
    connect(support_, &QPushButton::clicked, this, [this] {
        if (setup_.on_support) {
            setup_.on_support();
        }
    });
    footer->addWidget(version);
    footer->addStretch(1);
    footer->addWidget(support_);
    layout->addLayout(footer);
    return sidebar;
}

void MainShell::show_server_state(const ServerState& state) {
    // The whole reason is the tip; the bar shows its start.
    const std::string text =
        state.reason.empty() ? state.text : state.text + " " + elided_text(state.reason);
    server_state_->setText(to_qstring(text));
    server_state_->setToolTip(to_qstring(state.reason));
    server_state_->setStyleSheet(
        QStringLiteral("color: %1;").arg(QString::fromUtf8(state.ok ? UI_SUCCESS : UI_DANGER)));
    // A background failure the bar's state does not already name.
    const bool named = !state.reason.empty() && state.notice == state.reason;
    const bool shown = !named && !state.notice.empty();
    background_failure_->setText(shown ? to_qstring(elided_text(state.notice)) : QString());
    background_failure_->setToolTip(to_qstring(state.notice));
    background_failure_->setVisible(shown);
}

QWidget* MainShell::build_status_bar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("status_bar"));
    set_widget_style(bar, styles::SURFACE_FRAME);
    bar->setStyleSheet(QStringLiteral("QFrame#status_bar { border: 1px solid %1; }")
                           .arg(QString::fromUtf8(UI_BORDER)));
    bar->setFixedHeight(STATUS_BAR_HEIGHT);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 0, 16, 0);
    // The connection state and a failure carry a reason of any length: they give way first.
    server_state_ =
        colored(new ElidingLabel(QString::fromUtf8(SERVER_CONNECTING_TEXT), bar), UI_SUCCESS);
    server_state_->setObjectName(QStringLiteral("server_state"));
    layout->addWidget(server_state_);
    background_failure_ = colored(new ElidingLabel(bar), UI_DANGER);
    background_failure_->setObjectName(QStringLiteral("background_failure"));
    background_failure_->hide();
    layout->addWidget(background_failure_);
    layout->addWidget(colored_label(QStringLiteral("|"), UI_BORDER, bar));
    startup_sync_ = colored_label(QStringLiteral("○ 启动自动同步中"), UI_SUCCESS, bar);
    layout->addWidget(startup_sync_);
    layout->addWidget(colored_label(QStringLiteral("|"), UI_BORDER, bar));
    last_sync_ = colored_label(QStringLiteral("最后同步 --:--"), UI_TEXT, bar);
    layout->addWidget(last_sync_);
    official_email_ = colored_label(QString(), UI_TEXT, bar);
    official_email_->setObjectName(QStringLiteral("official_email_status"));
    layout->addWidget(official_email_);
    account_ = colored_label(to_qstring(setup_.account_text), UI_TEXT, bar);
    account_->setObjectName(QStringLiteral("account_label"));
    layout->addWidget(account_);
    layout->addStretch(1);
    logout_ = new QPushButton(QStringLiteral("退出登录"), bar);
    set_widget_style(logout_, styles::SMALL_BUTTON);
    connect(logout_, &QPushButton::clicked, this, [this] {
        if (setup_.on_logout) {
            setup_.on_logout();
        }
    });
    layout->addWidget(logout_);
    return bar;
}

void MainShell::show_section(const std::string& key) {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& entry) { return entry.key == key; });
    if (found == sections_.end()) {
        return;
    }
    build(static_cast<std::size_t>(found - sections_.begin()));
    current_ = key;
    section_area_->setCurrentWidget(found->widget);
    for (const auto& [nav_key, button] : nav_buttons_) {
        const bool selected = nav_key == key;
        set_widget_style(button, selected ? styles::NAV_SELECTED_BUTTON : styles::NAV_BUTTON);
        button->setIcon(navigation_icon(
            nav_key, QColor(QString::fromUtf8(selected ? UI_ON_PRIMARY : NAV_ICON_COLOR))));
    }
    if (ClientSection* shown = section(key)) {
        shown->show();
    }
}

ClientSection* MainShell::section(const std::string& key) {
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        if (sections_[index].key == key) {
            build(index);
            return sections_[index].section.get();
        }
    }
    return nullptr;
}

QPushButton* MainShell::nav_button(const std::string& key) const {
    const auto found = nav_buttons_.find(key);
    return found == nav_buttons_.end() ? nullptr : found->second;
}

void MainShell::render_announcements(const std::vector<AnnouncementLink>& announcements) {
    while (QLayoutItem* item = announcement_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto shown = clickable_announcements(announcements);
    if (shown.empty()) {
        auto* empty = new QLabel(QStringLiteral("暂无公告"), announcement_body_);
        set_widget_style(empty, styles::MUTED_LABEL);
        announcement_layout_->addWidget(empty);
        return;
    }
    bool first = true;
    for (const auto& announcement : shown) {
        if (!first) {
            auto* line = new QFrame(announcement_body_);
            line->setFixedHeight(1);
            line->setStyleSheet(
                QStringLiteral("background: %1;").arg(QString::fromUtf8(UI_BORDER)));
            announcement_layout_->addWidget(line);
        }
        first = false;
        auto* link = new QLabel(announcement_body_);
        link->setObjectName(QStringLiteral("announcement_link"));
        link->setTextFormat(Qt::RichText);
        link->setText(
            QStringLiteral("<a href=\"open\" style=\"color: %1; text-decoration: none;\">%2</a>")
                .arg(QString::fromUtf8(UI_PRIMARY),
                     to_qstring(announcement.title).toHtmlEscaped()));
        link->setWordWrap(true);
        link->setFixedWidth(ANNOUNCEMENT_WRAP);
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        link->setFont(client_font(UI_SMALL_FONT_SIZE));
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("background: transparent;"));
        connect(link, &QLabel::linkActivated, this,
                [this, url = announcement.url] { open_announcement(url); });
        announcement_layout_->addWidget(link);
    }
}

void MainShell::open_announcement(const std::string& url) {
    // The link comes from the service: only a plain web address goes to the browser.
    if (const auto refusal = core::web_address_refusal(url)) {
        spdlog::warn("announcement link '{}' refused: {}", core::quoted_web_address(url), *refusal);
        if (messages_)
            messages_->warning(this, "无法打开公告", "公告链接无效，已拒绝打开：" + *refusal);
        return;
    }
    if (setup_.open_url) setup_.open_url(url);
}

void MainShell::mark_sync_activity(const std::string& local_hour_minute) {
    startup_sync_->setText(QStringLiteral("✓ 启动已自动同步"));
    last_sync_->setText(to_qstring("最后同步 " + local_hour_minute));
}

void MainShell::set_official_email_status(const std::string& text) {
    official_email_->setText(to_qstring(text));
}

}  // namespace kestrova::ui
