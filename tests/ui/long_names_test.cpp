// A name of 5 000 characters (the service takes what a buyer or another device sent) in the
// widgets that show names outside a table: each keeps its width, shows the name cut short and
// holds it whole in its tip.
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "long_name.h"
#include "memory_settings.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/client_style.h"
#include "ui/manual_item_editor.h"
#include "ui/new_request_toast.h"
#include "ui/subject_filter_bar.h"

namespace kestrova::ui::testing {
namespace {

// Wider than any page of the client's window could afford for one name.
constexpr int WIDEST = 900;

class LongNamesTest : public ::testing::Test {
  protected:
    void SetUp() override { ensure_application(); }
    MemorySettings settings_;
};

TEST_F(LongNamesTest, TheSubjectFilterCutsTheNameAndTipsItWhole) {
    SubjectFilterBar bar(settings_, "review.subject_filter", nullptr);
    bar.rebuild({{"s1", "合肥启明信息技术有限公司"}, {"s2", long_name()}});
    EXPECT_LT(bar.sizeHint().width(), WIDEST);
    const QList<QRadioButton*> buttons = bar.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(to_utf8(buttons[1]->text()), "合肥启明信息技术有限公司");
    EXPECT_TRUE(buttons[1]->toolTip().isEmpty());
    EXPECT_LE(buttons[2]->text().size(), 40);
    EXPECT_EQ(to_utf8(buttons[2]->toolTip()), long_name());
}

TEST_F(LongNamesTest, TheItemEditorsProductChoiceKeepsItsWidth) {
    test::TempDir dir;
    store::ClientStore store(dir / "client.db");
    RecordingPresenter messages;
    const std::vector<model::Product> products = {{.id = "p1", .name = long_name()},
                                                  {.id = "p2", .name = "咨询服务"}};
    ManualItemEditor editor(
        {.product_id = "p1", .product_name = long_name(), .quantity = "1", .amount = "9"}, products,
        store, messages, [](model::InvoiceLine) {}, nullptr);
    EXPECT_LT(editor.sizeHint().width(), WIDEST);
    auto* choice = editor.findChild<QComboBox*>();
    ASSERT_NE(choice, nullptr);
    EXPECT_LT(choice->sizeHint().width(), WIDEST);
    EXPECT_TRUE(to_utf8(choice->itemData(0, Qt::ToolTipRole).toString()).starts_with(long_name()));
}

TEST_F(LongNamesTest, TheNewRequestNoticeCutsTheBuyer) {
    auto* toast = new NewRequestToast({.buyer_name = long_name(), .total_amount = "88.00"}, [] {});
    EXPECT_LT(toast->sizeHint().width(), WIDEST);
    auto* buyer = toast->findChild<QLabel*>(QStringLiteral("toast_buyer"));
    ASSERT_NE(buyer, nullptr);
    EXPECT_LE(buyer->text().size(), 40);
    EXPECT_EQ(to_utf8(buyer->toolTip()), long_name());
    delete toast;
}

}  // namespace
}  // namespace kestrova::ui::testing
