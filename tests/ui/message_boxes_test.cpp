// What a message box says: Qt's own buttons in Chinese, and a technical failure in Chinese with
// the technical text kept as its details.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "qt_test_support.h"
#include "ui/client_style.h"
#include "ui/qt_translations.h"

namespace kestrova::ui::testing {
namespace {

TEST(MessageBoxes, QtButtonsReadInChinese) {
    ensure_application();
    ASSERT_TRUE(install_qt_chinese_translations(*QCoreApplication::instance()))
        << "qtbase_zh_CN.qm missing: scripts/bootstrap.sh installs qt6-translations-l10n";
    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("确认删除？"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(to_utf8(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&'))), "确定");
    EXPECT_EQ(to_utf8(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&'))), "取消");
    for (QMessageBox::StandardButton standard : {QMessageBox::Yes, QMessageBox::No}) {
        const QString text = box.button(standard)->text();
        EXPECT_FALSE(text.contains(QLatin1String("Yes")) || text.contains(QLatin1String("No")))
            << to_utf8(text);
    }
}

TEST(MessageBoxes, EveryPresenterShowsTheMerchantsText) {
    RecordingPresenter presenter;
    presenter.error(nullptr, "登录失败",
                    "网络连接失败: Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't "
                    "connect to server");
    presenter.information(nullptr, "已保存", "邮箱设置已保存到本地");
    ASSERT_EQ(presenter.shown.size(), 2U);
    EXPECT_EQ(presenter.shown[0].text, "网络连接失败: 无法连接服务器，请检查网络或稍后重试");
    EXPECT_NE(presenter.shown[0].detail.find("Couldn't connect to server"), std::string::npos);
    EXPECT_EQ(presenter.shown[1].text, "邮箱设置已保存到本地");
    EXPECT_EQ(presenter.shown[1].detail, "");
}

}  // namespace
}  // namespace kestrova::ui::testing
