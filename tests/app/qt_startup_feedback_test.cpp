#include "app/qt_startup_feedback.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/gui_application.h"

namespace kestrova::app {
namespace {

QWidget* startup_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) return widget;
    }
    return nullptr;
}

TEST(QtStartupFeedback, ShowsAFixedCentredWindowAndFollowsTheStatus) {
    ASSERT_NE(gui_application(), nullptr);
    QtStartupFeedback feedback;
    feedback.show();
    ASSERT_TRUE(feedback.window_shown());
    QWidget* window = startup_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(360, 126));
    EXPECT_EQ(window->windowTitle().toStdString(), "Kestrova客户端");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(feedback.status_text(), "正在启动客户端...");
    feedback.update("正在检查更新...");
    EXPECT_EQ(feedback.status_text(), "正在检查更新...");
    feedback.close();
    EXPECT_FALSE(feedback.window_shown());
    EXPECT_EQ(startup_window(), nullptr);
}

TEST(QtStartupFeedback, DisabledFeedbackShowsNothingAndAnswersNo) {
    QtStartupFeedback feedback(false);
    feedback.show();
    feedback.update("x");
    EXPECT_FALSE(feedback.window_shown());
    core::UpdateDecision decision;
    decision.available = decision.required = true;
    EXPECT_FALSE(feedback.ask_required_update(decision));
    EXPECT_FALSE(feedback.ask_optional_update(decision));
    feedback.show_error("t", "m");
    feedback.close();
}

}  // namespace
}  // namespace kestrova::app
