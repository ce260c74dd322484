// Renders the review section and its editors under a real X server (Xvfb), filled from the
// store, into PNG files in the build tree for a person to look at.
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "offline_account_service.h"
#include "qt_test_support.h"
#include "settings_test_support.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "sync/sync_engine.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/review_section.h"
#include "ui/review_table.h"

namespace kestrova::ui {
namespace {

using nlohmann::json;

// Fills a temporary store with six requests, builds the whole client on it with an engine that is
// never started, and saves three pictures: the list with two rows ticked, the request editor and
// the item editor. request() and item() build JSON in the shape the model is parsed from. The
// approvals are queued and one is marked failed before the window exists, so the first reload
// already shows those states. The editors are opened in turn, as the item editor belongs to the
// request editor.
json request(const std::string& id, const std::string& buyer, const std::string& total,
             const json& items) {
    return {{"id", id},
            {"buyer",
             {{"name", buyer},
              {"tax_id", "91310000MA1MY0001A"},
              {"email", "finance@example.cn"},
              {"phone", "021-55550000"}}},
            {"total_amount", total},
            {"note", "请在备注中注明合同编号"},
            {"items", items},
            {"invoice_subject", {{"id", "subject-1"}, {"name", "合肥启明信息技术有限公司"}}},
            {"account", {{"username", "qiming"}}},
            {"created_at", "2026-07-28T09:32:04+00:00"}};
}

json item(const std::string& name, const std::string& quantity, const std::string& price,
          const std::string& amount) {
    return {{"product_name", name}, {"unit", "项"},     {"quantity", quantity},
            {"unit_price", price},  {"amount", amount}, {"spec", ""}};
}

TEST(ReviewScreenshotTest, TheSectionAndItsEditors) {
    testing::ensure_application();
    // Stops at once on another Qt platform, as the pictures are meant to come from a real X
    // server.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::TempDir dir;
    store::ClientStore store(dir / "client.db");
    store.save_session("http://127.0.0.1:9", "qiming", "pw", "dev-1", "token-1", "启明商户", true);
    store.sync_subject_cache({{.id = "subject-1", .name = "合肥启明信息技术有限公司"},
                              {.id = "subject-2", .name = "上海明远贸易有限公司"}});
    std::vector<model::InvoiceRequest> requests;
    const char* buyers[] = {"上海明远贸易有限公司", "南京云帆科技有限公司",
                            "杭州青禾餐饮管理有限公司", "苏州远景建材有限公司",
                            "合肥新桥物流有限公司"};
    int number = 0;
    for (const char* buyer : buyers) {
        // The counter is raised inside the expression, so the first buyer gets 120.00 and req-1,
        // and the fifth gets 600.00 and req-5.
        const std::string amount = std::to_string(120 * ++number) + ".00";
        requests.push_back(request("req-" + std::to_string(number), buyer, amount,
                                   json::array({item("软件开发服务", "1", amount, amount)}))
                               .get<model::InvoiceRequest>());
    }
    // Two lines that add up to the total, 1000.00 + 130 = 1130, for the pictures of the two
    // editors.
    requests.push_back(request("req-6", "北京和光咨询有限公司", "1130.00",
                               json::array({item("软件开发服务", "2", "500.00", "1000.00"),
                                            item("技术咨询服务", "1", "130", "130")}))
                           .get<model::InvoiceRequest>());
    store.upsert_pending_requests(requests);
    // One approval stays queued and one is marked failed, so the list has requests in different
    // states. mark_failed() takes the operation id that queue_approval() returned, not the request
    // id.
    store.queue_approval("req-2", {});
    const std::string failed = store.queue_approval("req-3", {});
    store.mark_failed(failed, "服务器未响应,请稍后重试");

    OfflineAccountService service;
    testing::TestEnvironment environment(service);
    testing::ScriptedPrompts prompts;
    auto queue = std::make_shared<sync::UiQueue>();
    // Never started: the section only needs its operations at hand.
    sync::SyncEngine engine({store.db_path(), [] { return api::MerchantClientApi{}; }, queue,
                             std::make_shared<core::SystemClock>()});
    AppEnvironment env = environment.make();
    install_review_section(env, {&environment.messages, &prompts, [&] { return &engine; }});
    auto app = std::make_unique<MerchantClientApp>(store, true, std::move(env));
    // A fixed size keeps the pictures comparable from run to run.
    app->resize(1180, 760);
    app->show_section("review");
    auto& view = *dynamic_cast<ReviewSection*>(app->main_shell()->section("review"))->view();
    view.reload_request_list();
    for (int row : {0, 4}) {
        // Space ticks the focused row, so the focus has to be set before the key is sent.
        view.table()->focus_row(row);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(view.table(), &space);
    }
    testing::save_screenshot(*app, "review_section.png");

    view.open_request_editor("req-6");
    ASSERT_NE(view.editor(), nullptr);
    RequestEditorDialog& editor = *view.editor();
    // The item editor opens for the current line, so one has to be chosen before
    // open_item_editor() is called.
    editor.lines_table()->setCurrentItem(editor.lines_table()->topLevelItem(1));
    testing::save_screenshot(editor, "review_request_editor.png");
    editor.open_item_editor();
    ASSERT_NE(editor.item_editor(), nullptr);
    testing::save_screenshot(*editor.item_editor(), "review_item_editor.png");
}

}  // namespace
}  // namespace kestrova::ui
