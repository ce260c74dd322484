#include "review_test_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "core/version.h"
#include "ui/client_style.h"
#include "ui/main_shell.h"
#include "ui/review_table.h"

namespace kestrova::ui::testing {

using nlohmann::json;

json buyer_line(const std::string& product, const std::string& quantity,
                const std::string& unit_price, const std::string& amount) {
    return {{"product_name", product},  {"unit", "项"},     {"quantity", quantity},
            {"unit_price", unit_price}, {"amount", amount}, {"spec", ""}};
}

void ReviewFixture::SetUp() {
    ensure_application();
    const json seeded =
        sandbox_.control("POST", "seed",
                         {{"username", ACCOUNT},
                          {"password", PASSWORD},
                          {"subjects", {{{"name", SUBJECT}, {"tax_id", "91340100MA2QM0002Y"}}}},
                          {"products", {{{"name", "软件开发服务"}, {"unit", "项"}}}}});
    subject_id_ = seeded["subjects"][0];
    product_id_ = seeded["products"][0];
    const auto login =
        api::MerchantClientApi{sandbox_.http_url(), {}, {}, std::string(core::VERSION)}.login(
            {ACCOUNT, PASSWORD, "前台电脑", "uid-1", "1"});
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, login.device_id, login.device_token,
                        ACCOUNT, true);
}

void ReviewFixture::TearDown() {
    app_.reset();
    process_events();
    // The engine's threads end with the window's stop signal; none may outlive the sandbox.
    if (wiring_->engine() != nullptr) {
        wait_until([&] { return wiring_->engine()->running_workers() == sync::WorkerCounts{}; },
                   "the sync workers to end");
    }
}

std::string ReviewFixture::submit(const std::string& buyer, const std::string& total, json lines,
                                  const std::string& note) {
    if (lines.is_null()) lines = json::array({buyer_line("软件开发服务", "1", total, total)});
    return sandbox_.control("POST", "buyer_request",
                            {{"username", ACCOUNT},
                             {"subject_id", subject_id_},
                             {"buyer", {{"name", buyer}, {"email", "buyer@example.cn"}}},
                             {"total_amount", total},
                             {"items", lines},
                             {"note", note}})["request"]["id"];
}

void ReviewFixture::open_window() {
    AppEnvironment env = environment_.make();
    env.default_base_url = sandbox_.http_url();
    env.run_in_background = {};
    env.steady_now = [this] { return steady_time_; };
    app::SyncWiring::install(wiring_, env.hooks);
    install_review_section(
        env, {&environment_.messages, &prompts_, [this] { return wiring_->engine(); }});
    app_ = std::make_unique<MerchantClientApp>(store_, true, std::move(env));
    ASSERT_NE(app_->main_shell(), nullptr);
    app_->show_section("review");
    app_->show();
    process_events();
}

ReviewView& ReviewFixture::view() const {
    auto* section = dynamic_cast<ReviewSection*>(app_->main_shell()->section("review"));
    EXPECT_NE(section, nullptr);
    return *section->view();
}

json ReviewFixture::account_state() const {
    return sandbox_.control("GET", "state").at("accounts").at(ACCOUNT);
}

json ReviewFixture::service_request(const std::string& id) const {
    return account_state().at("requests").at(id);
}

api::MerchantClientApi ReviewFixture::api() const {
    const auto session = store_.load_session();
    return {session.base_url, session.device_id, session.device_token, std::string(core::VERSION)};
}

std::vector<std::vector<std::string>> ReviewFixture::rows() const {
    std::vector<std::vector<std::string>> cells;
    const ReviewTableModel* model = view().table_model();
    for (int row = 0; row < model->rowCount(); ++row) {
        std::vector<std::string> line;
        for (int column = 0; column < model->columnCount(); ++column) {
            line.push_back(to_utf8(model->index(row, column).data().toString()));
        }
        cells.push_back(std::move(line));
    }
    return cells;
}

std::vector<std::string> ReviewFixture::row_ids() const {
    std::vector<std::string> ids;
    const ReviewTableModel& model = *view().table_model();
    for (int row = 0; row < model.rowCount(); ++row) ids.push_back(model.row(row).values.id);
    return ids;
}

bool ReviewFixture::wait_for_rows(std::size_t count) {
    return wait_until([&] { return rows().size() == count; }, "the review rows");
}

void ReviewFixture::wait_for_quiet_engine() {
    ASSERT_TRUE(clock_->wait_for_waiters(1));
    wait_until([&] { return wiring_->engine()->running_workers().short_lived == 0; },
               "the start-up pass");
    process_events();
    app_->process_ui_queue();
}

std::string ReviewFixture::status() const { return to_utf8(view().status_label()->text()); }

namespace {

void send_mouse(QWidget* target, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

void ReviewFixture::click_cell(int row, int column) {
    ReviewTable* table = view().table();
    const QPoint at = table->visualRect(table->model()->index(row, column)).center();
    send_mouse(table->viewport(), QEvent::MouseButtonPress, at);
    send_mouse(table->viewport(), QEvent::MouseButtonRelease, at);
}

void ReviewFixture::double_click_cell(int row, int column) {
    ReviewTable* table = view().table();
    const QPoint at = table->visualRect(table->model()->index(row, column)).center();
    send_mouse(table->viewport(), QEvent::MouseButtonDblClick, at);
}

void ReviewFixture::click_heading(int column) {
    QHeaderView* header = view().table()->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    send_mouse(header->viewport(), QEvent::MouseButtonPress, at);
    send_mouse(header->viewport(), QEvent::MouseButtonRelease, at);
}

void ReviewFixture::press_key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

}  // namespace kestrova::ui::testing
