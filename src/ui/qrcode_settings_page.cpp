#include "ui/qrcode_settings_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/paths.h"
#include "ui/client_style.h"
#include "ui/logic/catalog_settings.h"
#include "ui/logic/settings_actions.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/qrcode_dialog.h"
#include "ui/settings_flows.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"

namespace kestrova::ui {

namespace {

constexpr int PREVIEW_SIZE = 180;

std::string image_key(const model::QrCode& qrcode) { return qrcode.id + "\n" + qrcode.scan_url; }

// What the download brings back: the image and the file it went to.
struct SavedImage {
    std::string png;
    std::filesystem::path path;
};

}  // namespace

QrCodeSettingsPage::QrCodeSettingsPage(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context), calls_(context.run_in_background) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout();
    sync_ = add_row_button(this, buttons, "sync_qrcodes", "从服务器同步二维码");
    add_ = add_row_button(this, buttons, "add_qrcode", "新增二维码");
    edit_ = add_row_button(this, buttons, "edit_qrcode", "编辑二维码");
    download_ = add_row_button(this, buttons, "download_qrcode", "下载高清PNG二维码");
    delete_ = add_row_button(this, buttons, "delete_qrcode", "删除二维码");
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* body = new QHBoxLayout();
    table_ = make_settings_table(this, QRCODE_TABLE_COLUMNS, context_.settings, QRCODE_TABLE_KEY);
    table_->setObjectName(QStringLiteral("qrcode_table"));
    set_visible_table_rows(table_, CATALOG_TABLE_ROWS);
    body->addWidget(table_, 1, Qt::AlignTop);

    auto* preview_frame = new QGroupBox(QStringLiteral("二维码预览"), this);
    auto* preview_layout = new QVBoxLayout(preview_frame);
    preview_ = new QLabel(preview_frame);
    preview_->setObjectName(QStringLiteral("qrcode_preview"));
    preview_->setFixedSize(PREVIEW_SIZE, PREVIEW_SIZE);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: white;"));
    preview_note_ = new QLabel(QStringLiteral("选中二维码后在此显示"), preview_frame);
    preview_note_->setWordWrap(true);
    preview_note_->setFixedWidth(PREVIEW_SIZE);
    set_widget_style(preview_note_, styles::MUTED_LABEL);
    preview_layout->addWidget(preview_);
    preview_layout->addWidget(preview_note_);
    preview_layout->addStretch(1);
    body->addWidget(preview_frame, 0, Qt::AlignTop);
    layout->addLayout(body);
    layout->addStretch(1);

    connect(sync_, &QPushButton::clicked, this, [this] { sync_from_service(); });
    connect(add_, &QPushButton::clicked, this, [this] { open_qrcode_dialog(false); });
    connect(edit_, &QPushButton::clicked, this, [this] { open_qrcode_dialog(true); });
    connect(download_, &QPushButton::clicked, this, [this] { download_focused_qrcode(); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_focused_qrcode(); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        table_->setCurrentItem(item);
        open_qrcode_dialog(true);
    });
    connect(table_, &QTreeWidget::currentItemChanged, this, [this] { show_focused_preview(); });
    refresh_from_local();
}

void QrCodeSettingsPage::refresh_from_local() {
    std::vector<TableRow> rows;
    for (const model::QrCode& qrcode : context_.store.list_cached_qrcodes()) {
        rows.emplace_back(qrcode.id, qrcode_table_row(qrcode));
    }
    fill_settings_table(table_, rows);
    show_focused_preview();
}

void QrCodeSettingsPage::sync_from_service() {
    sync_catalog_from_service(calls_, context_, this, sync_, "二维码", &fetch_qrcodes_into_cache,
                              [this] { refresh_from_local(); });
}

void QrCodeSettingsPage::show_focused_preview() {
    const auto qrcode =
        record_with_id(context_.store.list_cached_qrcodes(), focused_row_id(table_));
    preview_->clear();
    if (!qrcode) {
        preview_note_->setText(QStringLiteral("选中二维码后在此显示"));
        return;
    }
    const std::string key = image_key(*qrcode);
    if (const auto known = images_.find(key); known != images_.end()) {
        show_image(known->second, qrcode->scan_url);
        return;
    }
    preview_note_->setText(QStringLiteral("正在加载二维码图片…"));
    calls_.run<std::string>(
        "QR code preview",
        context_.service_job(
            [id = qrcode->id](const api::MerchantClientApi& api, const store::ClientStore&) {
                return download_qrcode_image(api, id);
            }),
        [this, key, id = qrcode->id,
         caption = qrcode->scan_url](const CallOutcome<std::string>& outcome) {
            // Only the code still focused is shown; a failure is only noted beside the image.
            const bool focused = focused_row_id(table_) == id;
            if (outcome.ok()) {
                images_[key] = *outcome.value;
                if (focused) show_image(*outcome.value, caption);
            } else if (focused) {
                preview_note_->setText(to_qstring("二维码图片加载失败：" + outcome.error));
            }
        });
}

void QrCodeSettingsPage::show_image(const std::string& png, const std::string& caption) {
    QPixmap image;
    image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()),
                       "PNG");
    if (image.isNull()) {
        preview_note_->setText(QStringLiteral("二维码图片无法显示"));
        return;
    }
    // A QR code stays sharp only when scaled without smoothing.
    preview_->setPixmap(
        image.scaled(PREVIEW_SIZE, PREVIEW_SIZE, Qt::KeepAspectRatio, Qt::FastTransformation));
    preview_note_->setText(to_qstring(caption));
}

void QrCodeSettingsPage::open_qrcode_dialog(bool edit_focused) {
    const std::vector<model::InvoiceSubject> subjects = context_.store.list_cached_subjects();
    const std::vector<model::Product> products = context_.store.list_cached_products();
    if (const auto refusal = qrcode_dialog_refusal(subjects, products)) {
        context_.messages.warning(this, refusal->title, refusal->text);
        return;
    }
    std::optional<model::QrCode> existing;
    if (edit_focused) {
        existing = record_with_id(context_.store.list_cached_qrcodes(), focused_row_id(table_));
        if (!existing) return;
    }
    show_record_dialog(dialog_, new QrCodeDialog(
                                    std::move(existing), subjects, products, context_.settings,
                                    [this] { save_dialog(); }, this));
}

void QrCodeSettingsPage::save_dialog() {
    QPointer<QrCodeDialog> dialog = dialog_;
    save_record_dialog(
        calls_, context_, this, dialog, "QR code save",
        [this, dialog] {
            return build_qrcode_payload(dialog->form(), dialog->existing(),
                                        context_.store.list_cached_subjects(),
                                        context_.store.list_cached_products());
        },
        &save_qrcode,
        [this](const std::optional<model::QrCode>&, QWidget*) {
            refresh_from_local();
            return true;
        });
}

void QrCodeSettingsPage::download_focused_qrcode() {
    const auto qrcode =
        record_with_id(context_.store.list_cached_qrcodes(), focused_row_id(table_));
    if (!qrcode) return;
    const auto path = context_.prompts.choose_save_file(
        this, "保存高清PNG二维码", qrcode_png_file_name(qrcode->name), "PNG图片 (*.png)", "png");
    if (!path) return;
    download_->setEnabled(false);
    calls_.run<SavedImage>(
        "QR code download",
        context_.service_job([id = qrcode->id, path = *path](const api::MerchantClientApi& api,
                                                             const store::ClientStore&) {
            SavedImage saved{download_qrcode_image(api, id), path};
            write_image_file(saved.path, saved.png);
            return saved;
        }),
        [this, key = image_key(*qrcode), id = qrcode->id,
         caption = qrcode->scan_url](const CallOutcome<SavedImage>& outcome) {
            download_->setEnabled(true);
            if (!outcome.ok()) {
                context_.messages.error(this, outcome.service_error ? "下载失败" : "保存失败",
                                        outcome.error);
                return;
            }
            images_[key] = outcome.value->png;
            if (focused_row_id(table_) == id) show_image(outcome.value->png, caption);
            context_.messages.information(
                this, "已保存", "二维码已保存到：" + core::path_to_utf8(outcome.value->path));
        });
}

void QrCodeSettingsPage::delete_focused_qrcode() {
    const auto qrcode =
        record_with_id(context_.store.list_cached_qrcodes(), focused_row_id(table_));
    if (!qrcode) return;
    const auto answer =
        context_.prompts.ask_text(this, "删除二维码", qrcode_delete_prompt(qrcode->name));
    if (!answer || !delete_confirmed(*answer)) return;
    delete_at_service(
        calls_, context_, this, "QR code delete",
        [id = qrcode->id](const api::MerchantClientApi& api, const store::ClientStore& store) {
            delete_qrcode(api, store, id);
        },
        [this] { refresh_from_local(); });
}

}  // namespace kestrova::ui
