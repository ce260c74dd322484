// The status bar's labels whose text comes from a failure give way in a short row, while the
// others keep their whole text and the label's own text stays whole for its tip and for tests.
#include <QHBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "qt_test_support.h"
#include "ui/eliding_label.h"

namespace kestrova::ui::testing {
namespace {

TEST(ElidingLabel, GivesWayInAShortRowAndKeepsItsText) {
    ensure_application();
    const QString reason = QStringLiteral(
        "● 无法连接服务器（30 秒前起） 等待通知异常（会自动重连）: 网络连接失败: "
        "连接超时，请稍后重试");
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* state = new ElidingLabel(reason, &row);
    auto* last_sync = new QLabel(QStringLiteral("最后同步 01:37"), &row);
    layout->addWidget(state);
    layout->addWidget(last_sync);
    layout->addStretch(1);

    row.resize(state->sizeHint().width() + last_sync->sizeHint().width() + 100, 40);
    row.show();
    process_events();
    EXPECT_GE(state->width(), state->sizeHint().width()) << "room enough: shown whole";

    row.resize(last_sync->sizeHint().width() + 200, 40);
    process_events();
    EXPECT_LT(state->width(), 200);
    EXPECT_GE(last_sync->width(), last_sync->sizeHint().width());
    EXPECT_EQ(state->text(), reason);
    EXPECT_FALSE(row.grab().isNull());
}

}  // namespace
}  // namespace kestrova::ui::testing
