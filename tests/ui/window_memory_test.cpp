#include <memory>
#include <string>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include "qt_test_support.h"
#include "support/temp_dir.h"
#include "sync/ui_queue.h"
#include "ui/client_style.h"
#include "ui/logic/column_widths.h"
#include "ui/logic/window_geometry.h"
#include "ui/memory_settings.h"
#include "ui/new_request_toast.h"
#include "ui/subject_filter_bar.h"
#include "ui/window_memory.h"

#include <QRadioButton>

namespace kestrova::ui {
namespace {

class WindowMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensure_application(); }
    testing::MemorySettings settings_;
};

TEST_F(WindowMemoryTest, GeometryIsRestoredAndWrittenOnceWhenTheWindowCloses) {
    const std::string key = window_geometry_setting_key("dialog.register");
    settings_.values[key] = "700x500+40+50";
    {
        QWidget window;
        bind_window_geometry_persistence(&window, settings_, "dialog.register", "440x380", 420,
                                         360);
        EXPECT_EQ(window.size(), QSize(700, 500));
        EXPECT_EQ(window.minimumSize(), QSize(420, 360));
        window.show();
        testing::process_events();
        window.resize(720, 510);
        window.resize(730, 520);
        window.resize(740, 530);
        testing::process_events();
        // Still inside the quiet period: nothing written yet.
        EXPECT_EQ(settings_.writes[key], 0);
        window.close();
        testing::process_events();
    }
    EXPECT_EQ(settings_.writes[key], 1);
    const auto saved = parse_geometry(settings_.values[key]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 740);
    EXPECT_EQ(saved->height, 530);
    EXPECT_TRUE(saved->has_position);

    QWidget reopened;
    bind_window_geometry_persistence(&reopened, settings_, "dialog.register", "440x380", 420, 360);
    EXPECT_EQ(reopened.size(), QSize(740, 530));
}

TEST_F(WindowMemoryTest, TooSmallOrBrokenGeometryOpensAtTheDefaultSize) {
    for (const char* saved : {"300x200+10+10", "bad", ""}) {
        settings_.values[window_geometry_setting_key("main")] = saved;
        QWidget window;
        bind_window_geometry_persistence(&window, settings_, "main", "1180x760", 1000, 680);
        EXPECT_EQ(window.size(), QSize(1180, 760)) << saved;
    }
}

TEST_F(WindowMemoryTest, GeometryOffEveryScreenComesBackOntoTheScreen) {
    settings_.values[window_geometry_setting_key("main")] = "1100x700+30000+20000";
    QWidget window;
    bind_window_geometry_persistence(&window, settings_, "main", "1180x760", 1000, 680);
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(QRect(window.pos(), window.size())));
}

TEST_F(WindowMemoryTest, ColumnWidthsRoundTripThroughTheSetting) {
    const std::vector<std::string> columns{"buyer_name", "amount", "email"};
    settings_.values[column_widths_setting_key("tasks.pending")] =
        R"({"buyer_name": 260, "amount": "90", "gone": 300})";
    {
        QTableWidget table(3, 3);
        bind_table_column_width_persistence(table.horizontalHeader(), settings_, "tasks.pending",
                                            columns);
        EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 260);
        EXPECT_EQ(table.horizontalHeader()->sectionSize(1), 90);
        table.show();
        testing::process_events();
        table.horizontalHeader()->resizeSection(2, 175);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table.horizontalHeader()->viewport(), &release);
        EXPECT_EQ(decode_column_widths(settings_.values[column_widths_setting_key("tasks.pending")],
                                       columns),
                  (ColumnWidths{{"buyer_name", 260}, {"amount", 90}, {"email", 175}}));
        table.horizontalHeader()->resizeSection(0, 300);
        table.close();
    }
    QTableWidget reopened(3, 3);
    bind_table_column_width_persistence(reopened.horizontalHeader(), settings_, "tasks.pending",
                                        columns);
    EXPECT_EQ(reopened.horizontalHeader()->sectionSize(0), 300);
    EXPECT_EQ(reopened.horizontalHeader()->sectionSize(2), 175);
}

TEST_F(WindowMemoryTest, TableScrollbarsVerticalOnlyWhenNeeded) {
    QTableWidget table(2, 2);
    attach_table_scrollbars(&table);
    EXPECT_EQ(table.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(table.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(WindowMemoryTest, ComboboxListOpensOnlyWhenThereIsOne) {
    QComboBox combobox;
    EXPECT_FALSE(post_combobox_dropdown(&combobox));  // not shown
    combobox.show();
    EXPECT_FALSE(post_combobox_dropdown(&combobox));  // nothing to list
    combobox.addItems(
        {QStringLiteral("上海示例贸易有限公司"), QStringLiteral("北京示例咨询有限公司")});
    EXPECT_TRUE(post_combobox_dropdown(&combobox));
    combobox.hidePopup();
}

TEST_F(WindowMemoryTest, SubjectFilterBarSavesTheChoiceAndFallsBackToAll) {
    std::vector<std::string> chosen;
    settings_.values["review_subject_filter_id"] = "gone";
    SubjectFilterBar bar(settings_, "review_subject_filter_id",
                         [&chosen](const std::string& id) { chosen.push_back(id); });
    bar.rebuild({{"s1", "甲公司"}, {"s2", "乙公司"}});
    EXPECT_EQ(bar.selected(), "__all__");
    EXPECT_EQ(settings_.values["review_subject_filter_id"], "__all__");
    const auto buttons = bar.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(to_utf8(buttons[0]->text()), "全部");
    EXPECT_TRUE(buttons[0]->isChecked());
    buttons[2]->click();
    EXPECT_EQ(chosen, std::vector<std::string>{"s2"});
    EXPECT_EQ(settings_.values["review_subject_filter_id"], "s2");
    bar.rebuild({{"s1", "甲公司"}, {"s2", "乙公司"}});
    EXPECT_TRUE(bar.findChildren<QRadioButton*>()[2]->isChecked());
}

TEST_F(WindowMemoryTest, NewRequestNoticeLinesAndView) {
    const auto notice = new_request_notice_from_record(sync::UiRecord{{"total_amount", "1280.00"}});
    bool viewed = false;
    auto* toast = new NewRequestToast(notice, [&viewed] { viewed = true; });
    EXPECT_EQ(toast->windowTitle(), QStringLiteral("新开票申请"));
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("toast_buyer"))->text(), QString());
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("toast_amount"))->text(),
              QStringLiteral("金额: 1280.00"));
    toast->show();
    toast->view_button()->click();
    testing::process_events();
    EXPECT_TRUE(viewed);
}

TEST_F(WindowMemoryTest, BrandFilesLoadAndMissingOnesFallBack) {
    const auto brand = test::source_root() / "assets" / "brand";
    const auto logo = load_brand_logo_pixmap(168, 54, brand);
    ASSERT_TRUE(logo);
    // Scaled to fit the box, aspect kept: the wide logo fills its width.
    EXPECT_EQ(logo->width(), 168);
    EXPECT_LE(logo->height(), 54);
    test::TempDir empty;
    EXPECT_FALSE(load_brand_logo_pixmap(168, 54, empty.path()));
    QWidget window;
    apply_app_window_icon(&window, brand);
    EXPECT_FALSE(window.windowIcon().isNull());
    QWidget plain;
    apply_app_window_icon(&plain, empty.path());  // nothing to set, nothing breaks
}

}  // namespace
}  // namespace kestrova::ui
