// The painted parts of the client's look: the tick of a check box, the dot of a radio button and
// the navigation icons, read back from rendered pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QStyle>

#include <gtest/gtest.h>

#include "qt_test_support.h"
#include "ui/client_style.h"
#include "ui/logic/client_session.h"
#include "ui/logic/palette.h"
#include "ui/nav_icons.h"

namespace kestrova::ui {
namespace {

bool near(QRgb pixel, const char* hex, int tolerance = 60) {
    const QColor want(QString::fromUtf8(hex));
    return std::abs(qRed(pixel) - want.red()) + std::abs(qGreen(pixel) - want.green()) +
               std::abs(qBlue(pixel) - want.blue()) <
           tolerance;
}

// The indicator is the square whose border is drawn in the primary colour; answers the share
// of primary pixels inside that border (the tick or the dot), and whether the centre is primary.
struct IndicatorInk {
    double inner_share = 0;
    bool centre_primary = false;
};

IndicatorInk read_indicator(QAbstractButton& button) {
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), UI_PRIMARY)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    IndicatorInk ink;
    if (right - left < 8 || bottom - top < 8) {
        ADD_FAILURE() << "no indicator border found";
        return ink;
    }
    int inside = 0;
    int primary = 0;
    for (int y = top + 3; y <= bottom - 3; ++y) {
        for (int x = left + 3; x <= right - 3; ++x) {
            ++inside;
            primary += near(image.pixel(x, y), UI_PRIMARY) ? 1 : 0;
        }
    }
    ink.inner_share = static_cast<double>(primary) / inside;
    ink.centre_primary = near(image.pixel((left + right) / 2, (top + bottom) / 2), UI_PRIMARY);
    return ink;
}

class ClientLook : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensure_application();
        configure_client_style(*qobject_cast<QApplication*>(QApplication::instance()));
    }
};

TEST_F(ClientLook, ACheckedBoxShowsATickNotAFilledSquare) {
    QCheckBox box(QStringLiteral("记住账号和密码（固定开票电脑）"));
    box.setChecked(true);
    const IndicatorInk checked = read_indicator(box);
    EXPECT_GT(checked.inner_share, 0.12);
    EXPECT_LT(checked.inner_share, 0.6);  // a filled square would be all primary
    box.setChecked(false);
    EXPECT_LT(read_indicator(box).inner_share, 0.02);
}

TEST_F(ClientLook, AChosenRadioButtonShowsADot) {
    QRadioButton radio(QStringLiteral("全部"));
    radio.setAutoExclusive(false);  // alone, it could not be unchosen otherwise
    radio.setChecked(true);
    const IndicatorInk chosen = read_indicator(radio);
    EXPECT_TRUE(chosen.centre_primary);
    EXPECT_LT(chosen.inner_share, 0.7);
    radio.setChecked(false);
    EXPECT_FALSE(read_indicator(radio).centre_primary);
}

TEST_F(ClientLook, StylingTwiceKeepsOneStyle) {
    QStyle* first = QApplication::style();
    configure_client_style(*qobject_cast<QApplication*>(QApplication::instance()));
    EXPECT_EQ(QApplication::style(), first);
}

// One set: every item has its own icon, all of one size, drawn in the colour asked for, with
// about the same amount of line.
TEST_F(ClientLook, NavigationIconsAreOneConsistentSet) {
    const QColor color(QString::fromUtf8(UI_MUTED));
    std::vector<QImage> images;
    std::vector<int> ink;
    for (const auto& item : client_main_nav_items) {
        const QIcon icon = navigation_icon(item.key, color);
        ASSERT_FALSE(icon.isNull()) << item.key;
        const QImage image = icon.pixmap(QSize(NAV_ICON_SIZE, NAV_ICON_SIZE), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(NAV_ICON_SIZE, NAV_ICON_SIZE)) << item.key;
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) > 200) {
                    ++drawn;
                    EXPECT_TRUE(near(pixel, UI_MUTED, 24)) << item.key;
                }
            }
        }
        for (const QImage& earlier : images) EXPECT_NE(image, earlier) << item.key;
        images.push_back(image);
        ink.push_back(drawn);
    }
    const auto [least, most] = std::minmax_element(ink.begin(), ink.end());
    EXPECT_GT(*least, 30);
    EXPECT_LT(*most, 2.5 * *least);
    EXPECT_TRUE(navigation_icon("unknown", color).isNull());
}

}  // namespace
}  // namespace kestrova::ui
