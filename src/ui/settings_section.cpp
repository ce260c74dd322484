#include "ui/settings_section.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/clock.h"
#include "mail/curl_smtp_transport.h"
#include "mail/smtp_sender.h"
#include "ui/client_style.h"
#include "ui/email_settings_frame.h"
#include "ui/logic/palette.h"
#include "ui/logic/settings_actions.h"
#include "ui/logic/settings_pages.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/product_settings_page.h"
#include "ui/profile_settings_page.h"
#include "ui/qrcode_settings_page.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"
#include "ui/subject_settings_panel.h"

namespace kestrova::ui {

namespace {

constexpr int NAV_WIDTH = 150;
constexpr int NAV_SPACING = 8;
constexpr int PAGE_GAP = 16;
constexpr int PAGE_TITLE_FONT_SIZE = 14;

QLabel* page_title(QWidget* owner, const char* text) {
    auto* title = new QLabel(QString::fromUtf8(text), owner);
    title->setFont(client_font(PAGE_TITLE_FONT_SIZE, true));
    return title;
}

}  // namespace

SettingsEnvironment production_settings_environment(MessagePresenter& messages,
                                                    RunInBackground run_in_background) {
    static DialogSettingsPrompts prompts;
    return {&messages, &prompts, std::move(run_in_background),
            [](const std::string& recipient, const mail::SmtpParameters& parameters) {
                mail::CurlSmtpTransport transport;
                core::SystemClock clock;
                return mail::SmtpSender(transport, clock).send_test_email(recipient, parameters);
            }};
}

SectionFactory settings_section_factory(SettingsEnvironment environment) {
    return [environment = std::move(environment)](const SectionContext& section) {
        return std::make_unique<SettingsSection>(section, environment);
    };
}

SettingsView::SettingsView(const SectionContext& section, const SettingsEnvironment& environment,
                           QWidget* parent)
    : QWidget(parent),
      settings_(section.store),
      context_{section.store,
               section.build_api,
               *environment.messages,
               *environment.prompts,
               settings_,
               environment.run_in_background,
               environment.send_test_email},
      on_subjects_changed_(section.on_subjects_changed),
      calls_(environment.run_in_background) {
    setObjectName(QStringLiteral("settings_view"));
    merge_regions(regions_, context_.store.list_cached_tax_regions());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(PAGE_GAP);
    auto* nav = new QVBoxLayout();
    nav->setSpacing(NAV_SPACING);
    stack_ = new QStackedWidget(this);
    for (const SettingsPage& page : settings_nav_items) {
        const std::string key(page.key);
        auto* button = new QPushButton(QString::fromUtf8(page.label), this);
        button->setObjectName(to_qstring("settings_nav_" + key));
        button->setFixedWidth(NAV_WIDTH);
        set_widget_style(button, styles::SETTINGS_NAV_BUTTON);
        connect(button, &QPushButton::clicked, this, [this, key] { show_page(key); });
        nav->addWidget(button);
        nav_buttons_[key] = button;
    }
    nav->addStretch(1);
    layout->addLayout(nav);
    layout->addWidget(stack_, 1);

    products_ = new ProductSettingsPage(context_, stack_);
    qrcodes_ = new QrCodeSettingsPage(context_, stack_);
    profile_ = new ProfileSettingsPage(context_, section.on_password_changed, stack_);
    pages_ = {{"basic", build_basic_page()},
              {"products", products_},
              {"qrcodes", qrcodes_},
              {"sync", build_sync_page()},
              {"profile", profile_}};
    for (const SettingsPage& page : settings_nav_items) stack_->addWidget(pages_.at(page.key));
    show_page(DEFAULT_SETTINGS_PAGE);
    building_ = false;
}

SettingsView::~SettingsView() {
    // Hidden and without its dialogs while what they remember their sizes in still exists.
    hide();
    std::vector<QPointer<QDialog>> dialogs;
    for (QDialog* dialog : findChildren<QDialog*>()) dialogs.emplace_back(dialog);
    for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
}

QWidget* SettingsView::build_basic_page() {
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page scrolls on the window's own background.
    scroll->viewport()->setObjectName(QStringLiteral("basic_page_viewport"));
    scroll->setStyleSheet(QStringLiteral("QWidget#basic_page_viewport, QWidget#basic_page "
                                         "{ background: %1; }")
                              .arg(QString::fromUtf8(UI_BG)));
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("basic_page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(SETTINGS_FRAME_SPACING);
    subjects_ =
        new SubjectSettingsPanel(context_, {&regions_, [this] { subjects_changed(); }}, page);
    layout->addWidget(subjects_);
    email_ = new EmailSettingsFrame(context_, page);
    layout->addWidget(email_);
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* SettingsView::build_sync_page() {
    auto* page = new QWidget(stack_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_title(page, "同步与设备"));
    import_ = new QPushButton(QStringLiteral("一键从服务器导入配置"), page);
    import_->setObjectName(QStringLiteral("import_configuration"));
    set_widget_style(import_, styles::PRIMARY_BUTTON);
    layout->addWidget(import_, 0, Qt::AlignLeft);
    auto* note = new QLabel(QStringLiteral("会导入开票主体、默认主体、商品、二维码、省份/税局配置和"
                                           "邮箱服务商参数。邮箱授权码需要在新设备重新输入。"),
                            page);
    note->setWordWrap(true);
    set_widget_style(note, styles::MUTED_LABEL);
    layout->addWidget(note);
    layout->addStretch(1);
    connect(import_, &QPushButton::clicked, this, [this] { import_configuration(); });
    return page;
}

QPushButton* SettingsView::nav_button(const std::string& key) const {
    const auto found = nav_buttons_.find(key);
    return found == nav_buttons_.end() ? nullptr : found->second;
}

void SettingsView::show_page(const std::string& key) {
    const auto page = pages_.find(key);
    if (page == pages_.end()) return;
    current_ = key;
    stack_->setCurrentWidget(page->second);
    for (const auto& [nav_key, button] : nav_buttons_) {
        set_widget_style(button, nav_key == key ? styles::SETTINGS_NAV_SELECTED_BUTTON
                                                : styles::SETTINGS_NAV_BUTTON);
    }
    if (key == "profile" && !building_) profile_->fetch_account_profile(true);
}

void SettingsView::subjects_changed() {
    qrcodes_->refresh_from_local();
    if (on_subjects_changed_) on_subjects_changed_();
}

void SettingsView::refresh_from_local() {
    subjects_->refresh_from_local();
    products_->refresh_from_local();
    qrcodes_->refresh_from_local();
}

void SettingsView::import_configuration() {
    import_->setEnabled(false);
    calls_.run<std::vector<model::TaxRegion>>(
        "configuration import", context_.service_job(&import_all_configuration),
        [this](const CallOutcome<std::vector<model::TaxRegion>>& outcome) {
            import_->setEnabled(true);
            if (outcome.value) merge_regions(regions_, *outcome.value);
            refresh_from_local();
            email_->load_from_store();
            if (on_subjects_changed_) on_subjects_changed_();
            context_.messages.information(
                this, "已导入", "服务器配置已导入本地。邮箱授权码请在基础设置中重新输入。");
        });
}

SettingsSection::SettingsSection(const SectionContext& section, SettingsEnvironment environment)
    : section_(section), environment_(std::move(environment)) {}

QWidget* SettingsSection::build(QWidget* parent) {
    view_ = new SettingsView(section_, environment_, parent);
    return view_;
}

void SettingsSection::show() {
    if (view_ != nullptr) view_->profile()->fetch_account_profile(true);
}

void SettingsSection::refresh() {
    if (view_ != nullptr) view_->refresh_from_local();
}

void SettingsSection::subject_filter_changed() {
    if (view_ != nullptr) view_->refresh_from_local();
}

}  // namespace kestrova::ui
