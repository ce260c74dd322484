#include "ui/history_detail_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/history_view.h"
#include "ui/logic/style_sheet.h"
#include "ui/owned_settings.h"
#include "ui/section_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {
namespace {

constexpr int FIELD_CHARACTERS = 78;
constexpr int ITEM_ROWS = 5;
constexpr const char* PDF_PATH_LABEL = "发票文件路径";

QPushButton* button(const char* text, const char* style, QWidget* parent,
                    const std::function<void()>& action) {
    auto* pressed = new QPushButton(QString::fromUtf8(text), parent);
    set_widget_style(pressed, style);
    QObject::connect(pressed, &QPushButton::clicked, parent, [action] {
        if (action) action();
    });
    return pressed;
}

}  // namespace

HistoryDetailDialog::HistoryDetailDialog(const model::InvoiceTask& task, store::ClientStore& store,
                                         HistoryDetailActions actions, QWidget* parent)
    : QDialog(parent), task_id_(task.task_id), actions_(std::move(actions)) {
    setWindowTitle(QStringLiteral("历史订单详情"));
    setObjectName(QStringLiteral("history_detail"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout();
    const int field_width = fontMetrics().averageCharWidth() * FIELD_CHARACTERS;
    for (const auto& [label, value] : history_detail_fields(task)) {
        auto* edit = new QLineEdit(to_qstring(value), this);
        edit->setObjectName(to_qstring("detail_" + label));
        edit->setReadOnly(true);
        edit->setMinimumWidth(field_width / 2);
        edit->setMaximumWidth(field_width);
        edit->setCursorPosition(0);
        if (label == PDF_PATH_LABEL) {
            auto* row = new QHBoxLayout();
            row->addWidget(edit, 1);
            row->addWidget(button("打开发票", styles::SMALL_BUTTON, this, actions_.open_pdf));
            row->addWidget(
                button("打开所在文件夹", styles::SMALL_BUTTON, this, actions_.open_pdf_folder));
            form->addRow(to_qstring(label), row);
        } else {
            form->addRow(to_qstring(label), edit);
        }
    }
    layout->addLayout(form);

    auto* lines = new QGroupBox(QStringLiteral("商品明细"), this);
    auto* lines_layout = new QVBoxLayout(lines);
    items_ = make_section_table(lines, HISTORY_DETAIL_ITEM_COLUMNS, ITEM_ROWS, store,
                                "history.detail_items");
    std::vector<std::vector<std::string>> rows;
    for (const auto& item : history_detail_item_rows(task))
        rows.emplace_back(item.begin(), item.end());
    fill_section_table(items_, rows);
    lines_layout->addWidget(items_);
    layout->addWidget(lines, 1);

    auto* bar = new QHBoxLayout();
    bar->addWidget(
        button("更改邮箱发送发票", styles::PRIMARY_BUTTON, this, actions_.resend_changed));
    bar->addStretch(1);
    bar->addWidget(
        button("再次邮箱发送发票", styles::SECONDARY_BUTTON, this, actions_.resend_original));
    bar->addWidget(button("关闭", styles::SECONDARY_BUTTON, this, [this] { close(); }));
    layout->addLayout(bar);

    bind_window_geometry_persistence(this, owned_settings(this, store), "dialog.history_detail",
                                     "900x720", 760, 620);
}

void HistoryDetailDialog::show_email(const std::string& email) {
    if (QLineEdit* edit = field("邮箱")) edit->setText(to_qstring(email));
}

QLineEdit* HistoryDetailDialog::field(const std::string& label) const {
    return findChild<QLineEdit*>(to_qstring("detail_" + label));
}

}  // namespace kestrova::ui
