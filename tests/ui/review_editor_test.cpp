// The request editor on the service sandbox with the production sync engine: Chinese typed
// through input-method commits, the single-line total, the item editor, save, save and approve,
// and the saves that fail (a reply that does not reflect the save, a refusal).
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "review_test_support.h"
#include "ui/client_style.h"
#include "ui/review_item_dialog.h"
#include "ui/review_table.h"

namespace kestrova::ui::testing {
namespace {

using nlohmann::json;

constexpr const char* MISMATCH = "服务器返回的数据与本次保存不一致，本地未修改，请稍后重试。";

std::vector<std::string> line_cells(const QTreeWidget* table, int row) {
    std::vector<std::string> cells;
    const QTreeWidgetItem* item = table->topLevelItem(row);
    for (int column = 0; column < table->columnCount(); ++column) {
        cells.push_back(to_utf8(item->text(column)));
    }
    return cells;
}

class ReviewEditorTest : public ReviewFixture {
  protected:
    // The window open with the requests listed and the engine quiet.
    void open_with(std::size_t rows) {
        open_window();
        ASSERT_TRUE(wait_for_rows(rows));
        wait_for_quiet_engine();
    }

    RequestEditorDialog& open_editor(const std::string& id) {
        view().open_request_editor(id);
        process_events();
        EXPECT_NE(view().editor(), nullptr);
        return *view().editor();
    }

    bool buttons_enabled(const RequestEditorDialog& editor) const {
        return editor.save_button()->isEnabled() && editor.save_and_approve_button()->isEnabled() &&
               editor.cancel_button()->isEnabled();
    }
};

TEST_F(ReviewEditorTest, ChineseEditsAreSavedAndTheTotalOfOneLineMovesTheLine) {
    const std::string id = submit(
        "原公司", "99.00", json::array({buyer_line("软件开发服务", "3", "33", "99.00")}), "原备注");
    open_with(1);
    RequestEditorDialog& editor = open_editor(id);
    EXPECT_EQ(to_utf8(editor.windowTitle()), "订单信息");
    EXPECT_EQ(editor.save_button()->parentWidget(), editor.edit_line_button()->parentWidget());
    EXPECT_EQ(line_cells(editor.lines_table(), 0),
              (std::vector<std::string>{"软件开发服务", "", "项", "3", "33", "99"}));

    commit_text(editor.field("buyer_name"), std::string("合肥云帆科技有限公司"));
    commit_text(editor.field("buyer_email"), std::string("财务@云帆.cn"));
    commit_text(editor.note_field(), "请开专票，备注项目编号：云帆-2026");
    commit_text(editor.total_field(), std::string("100"));
    EXPECT_EQ(line_cells(editor.lines_table(), 0),
              (std::vector<std::string>{"软件开发服务", "", "项", "3", "33.333333", "100"}));

    editor.save_button()->click();
    EXPECT_EQ(to_utf8(editor.status_label()->text()), "正在保存到服务器，请稍候。");
    EXPECT_FALSE(editor.save_button()->isEnabled());
    EXPECT_FALSE(editor.cancel_button()->isEnabled());
    const ShownMessage saved = next_message();
    EXPECT_EQ((std::vector<std::string>{saved.kind, saved.title, saved.text}),
              (std::vector<std::string>{"information", "保存成功", "订单信息成功同步到服务器。"}));
    ASSERT_TRUE(wait_until([&] { return view().editor() == nullptr; }, "the editor to close"));
    EXPECT_EQ(status(), "订单信息成功同步到服务器。");

    const json stored = service_request(id);
    EXPECT_EQ(stored["buyer"]["name"], "合肥云帆科技有限公司");
    EXPECT_EQ(stored["buyer"]["email"], "财务@云帆.cn");
    EXPECT_EQ(stored["note"], "请开专票，备注项目编号：云帆-2026");
    EXPECT_EQ(stored["total_amount"], "100");
    EXPECT_EQ(stored["items"][0]["unit_price"], "33.333333");
    EXPECT_EQ(store_.get_request(id)->buyer.name, "合肥云帆科技有限公司");
    EXPECT_EQ(rows()[0][1], "合肥云帆科技有限公司");
    EXPECT_EQ(rows()[0][5], "¥100.00");
    expect_no_message_left();
}

TEST_F(ReviewEditorTest, TheItemEditorChangesALineAndSaveAndApproveMakesTheTask) {
    const std::string id = submit("甲公司", "130",
                                  json::array({buyer_line("软件开发服务", "2", "50", "100"),
                                               buyer_line("咨询", "1", "30", "30")}));
    open_with(1);
    RequestEditorDialog& editor = open_editor(id);
    commit_text(editor.total_field(), std::string("999"));  // two lines: the field moves nothing
    EXPECT_EQ(line_cells(editor.lines_table(), 0)[5], "100");

    editor.edit_line_button()->click();
    EXPECT_EQ(editor.item_editor(), nullptr);  // no line focused
    editor.lines_table()->setCurrentItem(editor.lines_table()->topLevelItem(1));
    editor.edit_line_button()->click();
    ReviewItemDialog* item = editor.item_editor();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(to_utf8(item->windowTitle()), "修改商品明细");
    commit_text(item->field("product_name"), std::string("技术咨询服务"));
    commit_text(item->field("quantity"), std::string("4"));  // by unit price: 4 x 30
    EXPECT_EQ(to_utf8(item->field("amount")->text()), "120");
    commit_text(item->field("amount"), std::string("90"));  // by amount: 90 / 4
    EXPECT_EQ(to_utf8(item->field("unit_price")->text()), "22.5");
    // Typed, not yet saved: the table still shows the line as it was.
    EXPECT_EQ(line_cells(editor.lines_table(), 1)[0], "咨询");
    item->save_button()->click();
    process_events();
    EXPECT_EQ(line_cells(editor.lines_table(), 1),
              (std::vector<std::string>{"技术咨询服务", "", "项", "4", "22.5", "90"}));
    EXPECT_EQ(to_utf8(editor.total_field()->text()), "190");

    editor.save_and_approve_button()->click();
    const ShownMessage approved = next_message();
    EXPECT_EQ(approved.text, "订单已保存并审核通过。");
    EXPECT_EQ(approved.title, "保存成功");
    ASSERT_TRUE(wait_for_rows(0));
    EXPECT_EQ(status(), "订单已保存并审核通过。");
    const auto tasks = store_.list_pending_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].total_amount, "190");
    ASSERT_EQ(tasks[0].items.size(), 2u);
    EXPECT_EQ(tasks[0].items[1].product_name, "技术咨询服务");
    EXPECT_EQ(tasks[0].items[1].unit_price, "22.5");
    EXPECT_EQ(service_request(id)["status"], "approved");
    expect_no_message_left();
}

TEST_F(ReviewEditorTest, AFailedSaveKeepsTheEditorOpenAndTheLocalRequestAsItWas) {
    const std::string id = submit("甲公司", "88.00");
    open_with(1);
    RequestEditorDialog& editor = open_editor(id);

    // The service answers with its stale copy: nothing changes here.
    sandbox_.control("POST", "stale_save", {{"username", ACCOUNT}});
    commit_text(editor.total_field(), std::string("120.00"));
    editor.save_button()->click();
    ShownMessage failed = next_message();
    EXPECT_EQ((std::vector<std::string>{failed.kind, failed.title, failed.text}),
              (std::vector<std::string>{"error", "保存失败", MISMATCH}));
    EXPECT_EQ(view().editor(), &editor);
    EXPECT_TRUE(buttons_enabled(editor));
    EXPECT_EQ(to_utf8(editor.status_label()->text()), MISMATCH);
    EXPECT_EQ(status(), MISMATCH);
    EXPECT_EQ(store_.get_request(id)->total_amount, "88.00");
    EXPECT_EQ(store_.get_request(id)->items.at(0).unit_price, "88.00");

    // Approved on another device meanwhile: the service's own text, word for word.
    api().approve_request(id, model::ReviewPayload{.buyer_name = "甲公司",
                                                   .total_amount = "88.00",
                                                   .items = store_.get_request(id)->items});
    editor.save_and_approve_button()->click();
    failed = next_message();
    EXPECT_EQ((std::vector<std::string>{failed.title, failed.text}),
              (std::vector<std::string>{"保存失败", "该申请当前状态不能保存"}));
    EXPECT_EQ(status(), "该申请当前状态不能保存");
    EXPECT_TRUE(buttons_enabled(editor));
    EXPECT_EQ(store_.get_request(id)->total_amount, "88.00");

    editor.cancel_button()->click();
    ASSERT_TRUE(wait_until([&] { return view().editor() == nullptr; }, "the editor to close"));
    expect_no_message_left();
}

}  // namespace
}  // namespace kestrova::ui::testing
