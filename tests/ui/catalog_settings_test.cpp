// The products and QR codes pages, offscreen, against the service sandbox: round trips through
// the dialogs, refusals of the service, the QR image shown and saved as a PNG file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "core/paths.h"
#include "settings_test_support.h"
#include "ui/client_style.h"
#include "ui/product_settings_page.h"
#include "ui/qrcode_settings_page.h"
#include "ui/subject_settings_panel.h"

namespace kestrova::ui {
namespace {

using testing::FIRST_SUBJECT;
using testing::SECOND_SUBJECT;

nlohmann::json last_body(const std::vector<nlohmann::json>& logged) {
    EXPECT_FALSE(logged.empty());
    return logged.empty() ? nlohmann::json()
                          : nlohmann::json::parse(logged.back().at("body").get<std::string>());
}

class CatalogSettingsTest : public testing::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        seeded_ = seed(testing::sample_catalog());
    }

    ProductSettingsPage& products() const { return *view().products(); }
    QrCodeSettingsPage& qrcodes() const { return *view().qrcodes(); }

    void expect_message(const char* kind, const char* title, const std::string& text) {
        const auto message = next_message();
        EXPECT_EQ(message.kind, kind);
        EXPECT_EQ(message.title, title);
        EXPECT_EQ(message.text, text);
    }

    void sync_everything() {
        view().subjects()->sync_button()->click();
        next_message();
        products().sync_button()->click();
        expect_message("information", "已同步", "已同步 2 个商品");
        qrcodes().sync_button()->click();
        expect_message("information", "已同步", "已同步 1 个二维码");
    }

    model::Product cached_product(const std::string& name) const {
        for (const auto& product : store_.list_cached_products()) {
            if (product.name == name) return product;
        }
        ADD_FAILURE() << "no cached product " << name;
        return {};
    }
};

TEST_F(CatalogSettingsTest, ProductsRoundTripWithTheServiceRefusingBadValues) {
    open_window();
    view().show_page("products");
    // Nothing cached yet: the page says that auto-invoicing needs products.
    EXPECT_FALSE(products().notice()->isHidden());
    EXPECT_TRUE(to_utf8(products().notice()->text()).starts_with("还没有商品"));
    products().sync_button()->click();
    expect_message("information", "已同步", "已同步 2 个商品");
    EXPECT_TRUE(products().notice()->isHidden());
    const auto rows = testing::table_cells(products().table());
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"软件开发服务", "*信息技术服务*软件开发服务", "",
                                                 "项", "1", "88", "否", "是"}));

    products().add_button()->click();
    ProductDialog* dialog = products().dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新增商品"));
    EXPECT_EQ(to_utf8(dialog->field("unit")->text()), "项");
    EXPECT_EQ(to_utf8(dialog->field("default_quantity")->text()), "1");
    EXPECT_EQ(to_utf8(dialog->field("default_unit_price")->text()), "0");
    EXPECT_TRUE(dialog->check_box("allow_quantity_edit")->isChecked());
    dialog->save_button()->click();
    expect_message("warning", "必填项", "商品名称不能为空");
    testing::commit_text(dialog->field("name"), std::string("技术服务费"));
    testing::commit_text(dialog->field("search_keyword"), std::string("*信息技术服务*技术服务费"));
    dialog->save_button()->click();
    settle();
    EXPECT_EQ(products().dialog(), nullptr);
    EXPECT_EQ(products().table()->topLevelItemCount(), 3);
    const auto added = last_body(logged("/api/client/products/save/"));
    EXPECT_EQ(added.at("name"), "技术服务费");
    EXPECT_EQ(added.at("allow_amount_edit"), true);
    EXPECT_FALSE(added.contains("public_id"));

    // Editing keeps the amount flag, which the dialog does not show.
    ASSERT_TRUE(testing::focus_row_with(products().table(), "软件开发服务"));
    products().edit_button()->click();
    dialog = products().dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(to_utf8(dialog->field("default_unit_price")->text()), "88");
    testing::commit_text(dialog->field("default_unit_price"), std::string("99.5"));
    dialog->check_box("allow_price_edit")->setChecked(false);
    dialog->save_button()->click();
    settle();
    const auto edited = last_body(logged("/api/client/products/save/"));
    EXPECT_EQ(edited.at("public_id"), cached_product("软件开发服务").id);
    EXPECT_EQ(edited.at("allow_amount_edit"), false);
    EXPECT_EQ(edited.at("allow_price_edit"), false);
    EXPECT_EQ(cached_product("软件开发服务").default_unit_price, "99.5");
    EXPECT_FALSE(cached_product("软件开发服务").allow_price_edit);

    // A quantity that is not a number is refused next to the field and never sent.
    ASSERT_TRUE(testing::focus_row_with(products().table(), "咨询服务"));
    products().edit_button()->click();
    dialog = products().dialog();
    const std::size_t saves_sent = logged("/api/client/products/save/").size();
    testing::commit_text(dialog->field("default_quantity"), std::string("一个"));
    EXPECT_FALSE(dialog->save_button()->isEnabled());
    const auto* quantity_message =
        dialog->findChild<QLabel*>(QStringLiteral("default_quantity_error"));
    ASSERT_NE(quantity_message, nullptr);
    EXPECT_EQ(to_utf8(quantity_message->text()), "默认数量必须是数字");
    dialog->save_button()->click();
    settle();
    EXPECT_EQ(logged("/api/client/products/save/").size(), saves_sent);

    // The service refuses a value: the dialog stays, the cache too.
    testing::commit_text(dialog->field("default_quantity"), std::string("2"));
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/products/save/"},
                        {"json", {{"error", "默认数量格式错误"}}},
                        {"times", 1}});
    dialog->save_button()->click();
    expect_message("error", "保存失败", "默认数量格式错误");
    EXPECT_NE(products().dialog(), nullptr);
    EXPECT_EQ(cached_product("咨询服务").default_quantity, "1");
    products().dialog()->close();

    ASSERT_TRUE(testing::focus_row_with(products().table(), "技术服务费"));
    prompts_.yes_no_answers = {false, true};
    products().delete_button()->click();
    settle();
    EXPECT_TRUE(logged("/api/client/products/delete/").empty());
    EXPECT_EQ(prompts_.asked.back().title, "确认删除");
    EXPECT_EQ(prompts_.asked.back().text, "确认删除商品「技术服务费」？");
    products().delete_button()->click();
    settle();
    EXPECT_EQ(products().table()->topLevelItemCount(), 2);
    EXPECT_EQ(account_state().at("products").size(), 2U);

    // Deleted elsewhere: the service says so and the cache keeps the row.
    api().delete_product(cached_product("咨询服务").id);
    ASSERT_TRUE(testing::focus_row_with(products().table(), "咨询服务"));
    prompts_.yes_no_answers = {true};
    products().delete_button()->click();
    expect_message("error", "删除失败", "商品不存在");
    EXPECT_EQ(store_.list_cached_products().size(), 2U);
    expect_no_message_left();
}

TEST_F(CatalogSettingsTest, QrCodeDialogNeedsCachedSubjectsAndProducts) {
    open_window();
    qrcodes().add_button()->click();
    expect_message("warning", "缺少主体", "请先同步或新增开票主体");
    view().subjects()->sync_button()->click();
    next_message();
    qrcodes().add_button()->click();
    expect_message("warning", "缺少商品", "请先同步或新增商品");
    EXPECT_EQ(qrcodes().dialog(), nullptr);
    expect_no_message_left();
}

TEST_F(CatalogSettingsTest, QrCodesRoundTripWithTheImageShownAndSaved) {
    open_window();
    view().show_page("qrcodes");
    sync_everything();
    const std::string code_id = seeded_.at("qrcodes").at(0);
    ASSERT_TRUE(testing::focus_row_with(qrcodes().table(), "前台收银"));
    ASSERT_TRUE(testing::wait_until([&] { return !qrcodes().preview()->pixmap().isNull(); },
                                    "the QR code preview"));
    const auto row = testing::table_cells(qrcodes().table())[0];
    EXPECT_EQ(row[1], FIRST_SUBJECT);
    EXPECT_EQ(row[2], "软件开发服务");
    EXPECT_EQ(row[3], "必须填写");
    EXPECT_TRUE(row[4].ends_with("/scan/" + code_id + "/")) << row[4];

    // Saved as a PNG file where the user chose.
    const std::filesystem::path target = dir_ / "导出" / "前台收银.png";
    std::filesystem::create_directories(target.parent_path());
    prompts_.save_path = target;
    qrcodes().download_button()->click();
    EXPECT_EQ(prompts_.asked.back().title, "保存高清PNG二维码");
    EXPECT_EQ(prompts_.save_initial_name, "前台收银.png");
    EXPECT_EQ(prompts_.save_filter, "PNG图片 (*.png) .png");
    expect_message("information", "已保存", "二维码已保存到：" + core::path_to_utf8(target));
    EXPECT_EQ(test::read_file(target), api().download_qrcode_png(code_id));

    // Cancelled: nothing is fetched.
    const auto downloads = logged("/api/client/qrcodes/" + code_id + "/download/").size();
    prompts_.save_path.reset();
    qrcodes().download_button()->click();
    settle();
    EXPECT_EQ(logged("/api/client/qrcodes/" + code_id + "/download/").size(), downloads);

    // A folder that cannot be written: the file is not made, and no part of it is left.
    prompts_.save_path = dir_ / "没有的文件夹" / "前台收银.png";
    qrcodes().download_button()->click();
    auto failure = next_message();
    EXPECT_EQ(failure.title, "保存失败");
    EXPECT_TRUE(failure.text.starts_with("无法保存文件 " + core::path_to_utf8(*prompts_.save_path)))
        << failure.text;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "没有的文件夹"));

    // The service refuses the download, or answers something that is not an image.
    prompts_.save_path = dir_ / "拒绝.png";
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/qrcodes/" + code_id + "/download/"},
                        {"status", 404},
                        {"json", {{"error", "二维码不存在"}}},
                        {"times", 1}});
    qrcodes().download_button()->click();
    // The download path shows the status and the body as they came.
    expect_message("error", "下载失败", "HTTP 404: {\"error\": \"二维码不存在\"}");
    sandbox_.add_fault({{"kind", "raw"},
                        {"path", "/api/client/qrcodes/" + code_id + "/download/"},
                        {"body", "<html>维护中</html>"},
                        {"content_type", "text/html"},
                        {"times", 1}});
    qrcodes().download_button()->click();
    expect_message("error", "下载失败", "服务器返回的数据格式错误");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "拒绝.png"));

    // A new code for the second subject, typed in Chinese.
    qrcodes().add_button()->click();
    QrCodeDialog* dialog = qrcodes().dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(to_utf8(dialog->subject_box()->currentText()), FIRST_SUBJECT);
    testing::commit_text(dialog->name_field(), std::string("二号窗口"));
    dialog->subject_box()->setCurrentText(to_qstring(std::string(SECOND_SUBJECT)));
    dialog->product_box()->setCurrentText(QStringLiteral("咨询服务"));
    dialog->email_blank_box()->setChecked(true);
    dialog->save_button()->click();
    settle();
    EXPECT_EQ(qrcodes().dialog(), nullptr);
    ASSERT_EQ(store_.list_cached_qrcodes().size(), 2U);
    const auto sent = last_body(logged("/api/client/qrcodes/save/"));
    EXPECT_EQ(sent.at("invoice_subject_id"), seeded_.at("subjects").at(1));
    EXPECT_EQ(sent.at("default_product_id"), seeded_.at("products").at(1));
    EXPECT_EQ(sent.at("allow_buyer_email_blank"), true);
    ASSERT_TRUE(testing::focus_row_with(qrcodes().table(), "二号窗口"));
    EXPECT_EQ(testing::table_cells(qrcodes().table())[0][3], "允许");

    // The service no longer has the product the dialog offers.
    api().delete_product(seeded_.at("products").at(1));
    qrcodes().edit_button()->click();
    dialog = qrcodes().dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(to_utf8(dialog->name_field()->text()), "二号窗口");
    dialog->save_button()->click();
    expect_message("error", "保存失败", "商品不存在");
    EXPECT_NE(qrcodes().dialog(), nullptr);
    qrcodes().dialog()->close();

    prompts_.text_answers = {std::string("删除"), std::string("确认")};
    qrcodes().delete_button()->click();
    settle();
    EXPECT_EQ(prompts_.asked.back().title, "删除二维码");
    EXPECT_EQ(prompts_.asked.back().text, "删除「二号窗口」不可恢复。\n请输入“确认”后继续：");
    EXPECT_EQ(store_.list_cached_qrcodes().size(), 2U);
    qrcodes().delete_button()->click();
    settle();
    EXPECT_EQ(store_.list_cached_qrcodes().size(), 1U);
    EXPECT_EQ(account_state().at("qrcodes").size(), 1U);
    expect_no_message_left();
}

}  // namespace
}  // namespace kestrova::ui
