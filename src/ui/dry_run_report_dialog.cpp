/*
 * Renders one dry run report as a dialog that is built completely in its constructor and does not
 * change afterwards. The summary label, the rows of the list and the clipboard text are each
 * derived from the same report by the report functions, so the dialog keeps no reference to the
 * report itself. The clipboard text is made first, in the initialiser list, and stays in text_,
 * where the copy button reads it.
 */
#include "ui/dry_run_report_dialog.h"

#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/dry_run_report.h"
#include "ui/logic/palette.h"
#include "ui/logic/style_sheet.h"

namespace kestrova::ui {

DryRunReportDialog::DryRunReportDialog(const taxsite::DryRunReport& report,
                                       const std::string& task_label, QWidget* parent)
    : QDialog(parent), text_(dry_run_report_text(report, task_label)) {
    setObjectName(QStringLiteral("dry_run_report"));
    setWindowTitle(QString::fromUtf8(DRY_RUN_DIALOG_TITLE));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(to_qstring(task_label), this));
    summary_ = new QLabel(to_qstring(dry_run_report_summary(report)), this);
    summary_->setObjectName(QStringLiteral("dry_run_summary"));
    summary_->setWordWrap(true);
    set_widget_style(summary_, styles::CARD_TITLE_LABEL);
    layout->addWidget(summary_);

    steps_ = new QTreeWidget(this);
    steps_->setObjectName(QStringLiteral("dry_run_steps"));
    steps_->setRootIsDecorated(false);
    QStringList headers;
    for (const char* column : DRY_RUN_COLUMNS) headers << QString::fromUtf8(column);
    steps_->setHeaderLabels(headers);
    for (const DryRunReportRow& row : dry_run_report_rows(report)) {
        auto* item = new QTreeWidgetItem(steps_, {to_qstring(row.step), to_qstring(row.time),
                                                  to_qstring(row.result), to_qstring(row.detail)});
        // The detail column is not fitted to its content like the other three, so a long text may
        // be cut; the tip carries it whole.
        item->setToolTip(3, to_qstring(row.detail));
        if (!row.passed) {
            // A tree item is coloured column by column, so the whole row turns red only through
            // this loop; columnCount() follows from the header labels set above.
            for (int column = 0; column < steps_->columnCount(); ++column) {
                item->setForeground(column, QBrush(QColor(QString::fromUtf8(UI_DANGER))));
            }
        }
    }
    steps_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    steps_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    steps_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(steps_, 1);

    auto* buttons = new QHBoxLayout();
    copy_ = new QPushButton(QString::fromUtf8(DRY_RUN_COPY_BUTTON), this);
    copy_->setObjectName(QStringLiteral("dry_run_copy"));
    set_widget_style(copy_, styles::SECONDARY_BUTTON);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    set_widget_style(close, styles::PRIMARY_BUTTON);
    buttons->addStretch(1);
    buttons->addWidget(copy_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The text is read from text_ at the click, so what is copied equals text().
    connect(copy_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(to_qstring(text_)); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kestrova::ui
