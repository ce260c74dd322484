#include "ui/candidate_pick_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/client_style.h"

namespace kestrova::ui {

CandidatePickDialog::CandidatePickDialog(const issuing::HeldTaskCandidates& offer, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("candidate_pick"));
    setWindowTitle(QStringLiteral("选择税局查到的发票"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        to_qstring("[" + offer.buyer_name + "] 税局查到多张可能的发票，请选择本任务开具的那一张："),
        this));
    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("candidate_table"));
    table_->setRootIsDecorated(false);
    table_->setHeaderLabels({QStringLiteral("发票号码"), QStringLiteral("开票时间"),
                             QStringLiteral("价税合计"), QStringLiteral("备注")});
    for (const taxsite::ReconciliationCandidate& row : offer.candidates) {
        const bool other = !row.claimed_by_task.empty() && row.claimed_by_task != offer.task_id;
        auto* item =
            new QTreeWidgetItem(table_, {to_qstring(row.invoice_number), to_qstring(row.issued_at),
                                         to_qstring(row.total_amount),
                                         other ? QStringLiteral("已由其他任务登记") : QString()});
        item->setData(0, Qt::UserRole, to_qstring(row.invoice_number));
        // Another task's invoice is not this one's.
        if (other) item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
    layout->addWidget(table_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    pick_ = new QPushButton(QStringLiteral("确认选择"), this);
    pick_->setObjectName(QStringLiteral("candidate_pick_button"));
    pick_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(pick_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(table_, &QTreeWidget::itemSelectionChanged, this,
            [this] { pick_->setEnabled(!table_->selectedItems().isEmpty()); });
    connect(pick_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::string> CandidatePickDialog::picked() const {
    if (result() != QDialog::Accepted) return std::nullopt;
    const QList<QTreeWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return to_utf8(selected.front()->data(0, Qt::UserRole).toString());
}

std::optional<std::string> CandidatePickDialog::ask(QWidget* parent,
                                                    const issuing::HeldTaskCandidates& offer) {
    CandidatePickDialog dialog(offer, parent);
    dialog.exec();
    return dialog.picked();
}

}  // namespace kestrova::ui
