// The review table with 5,000 requests waiting in the store. Side by side in one run: the store's
// read of the list and the table's whole reload, each against plain SQL reading the same rows and
// parsing their JSON (the anchor). Then, by Google Benchmark, ticking one row or all rows, which
// must not read the store at all (the store_reads counter stays 0), and one keystroke of the
// search over 100,000 requests (the aim: under 50 ms).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/paths.h"
#include "side_by_side.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "sync/sync_engine.h"
#include "ui/list_search_bar.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/offline_account_service.h"
#include "ui/qt_test_support.h"
#include "ui/review_section.h"
#include "ui/review_table.h"
#include "ui/settings_prompts.h"

namespace {

using nlohmann::json;
namespace ui = kestrova::ui;

constexpr int REQUESTS = 5000;
// The search is timed on a store twenty times larger.
constexpr int SEARCHED_REQUESTS = 100000;

json line(const std::string& name, const std::string& quantity, const std::string& price) {
    return {{"product_id", "p-1"}, {"product_name", name}, {"search_keyword", "*服务*" + name},
            {"spec", ""},          {"unit", "项"},         {"quantity", quantity},
            {"unit_price", price}, {"amount", ""}};
}

// The bench asks nothing.
class NoPrompts final : public ui::SettingsPrompts {
  public:
    std::optional<std::string> ask_text(QWidget*, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool ask_yes_no(QWidget*, const std::string&, const std::string&) override { return false; }
    std::optional<std::filesystem::path> choose_save_file(QWidget*, const std::string&,
                                                          const std::string&, const std::string&,
                                                          const std::string&) override {
        return std::nullopt;
    }
};

// The window with the review section over a store of waiting requests (one or two lines each),
// its sync engine never started.
struct ReviewBench {
    explicit ReviewBench(int count) {
        ui::testing::ensure_application();
        store.save_session("http://127.0.0.1:9", "shop", "pw", "dev-1", "token-1", "商户", true);
        std::vector<kestrova::model::InvoiceRequest> requests;
        for (int i = 0; i < count; ++i) {
            json items = json::array({line("软件开发服务", "2", "50.00")});
            if (i % 3 == 0) items.push_back(line("技术咨询服务", "1.0000", "20"));
            requests.push_back(json{{"id", "req-" + std::to_string(i)},
                                    {"buyer",
                                     {{"name", "测试买方有限公司" + std::to_string(i)},
                                      {"tax_id", "91310000MA1MY0001A"},
                                      {"email", "buyer" + std::to_string(i) + "@example.cn"}}},
                                    {"total_amount", i % 3 == 0 ? "120.00" : "100.00"},
                                    {"note", "合同编号 HT-" + std::to_string(i)},
                                    {"items", items},
                                    {"invoice_subject", {{"id", "subject-1"}, {"name", "销方"}}},
                                    {"created_at", "2026-07-28T09:32:04+00:00"}}
                                   .get<kestrova::model::InvoiceRequest>());
        }
        store.upsert_pending_requests(requests);
        auto env = environment.make();
        ui::install_review_section(env,
                                   {&environment.messages, &prompts, [this] { return &engine; }});
        app = std::make_unique<ui::MerchantClientApp>(store, true, std::move(env));
        app->resize(1180, 760);
        app->show_section("review");
        app->show();
        ui::testing::process_events();
    }

    ui::ReviewView& view() const {
        return *dynamic_cast<ui::ReviewSection*>(app->main_shell()->section("review"))->view();
    }

    kestrova::test::TempDir dir;
    kestrova::store::ClientStore store{dir / "client.db"};
    kestrova::ui::OfflineAccountService service;
    ui::testing::TestEnvironment environment{service};
    NoPrompts prompts;
    kestrova::sync::SyncEngine engine{{store.db_path(),
                                       [] { return kestrova::api::MerchantClientApi{}; },
                                       std::make_shared<kestrova::sync::UiQueue>(),
                                       std::make_shared<kestrova::core::SystemClock>()}};
    std::unique_ptr<ui::MerchantClientApp> app;
};

ReviewBench& bench() {
    static ReviewBench instance(REQUESTS);
    return instance;
}

ReviewBench& searched_bench() {
    static ReviewBench instance(SEARCHED_REQUESTS);
    return instance;
}

// One keystroke in the search box over 100,000 listed requests: the filter, the totals line and
// the table shown again, until the window has handled it (the widget path; list_filter_bench
// times the filter and totals alone). The merchant types a buyer's name, one
// character after another, and clears it.
void BM_SearchKeystroke(benchmark::State& state) {
    ui::ReviewView& view = searched_bench().view();
    const QString typed = QStringLiteral("测试买方有限公司1234");
    QLineEdit* box = view.search_bar()->keyword();
    int at = 0;
    for (auto _ : state) {
        at = at == typed.size() ? 0 : at + 1;
        box->setText(typed.left(at));
        ui::testing::process_events();
    }
    box->clear();
    state.counters["rows"] = SEARCHED_REQUESTS;
}

// The anchor: the rows the review list shows, read by plain SQL and their JSON parsed.
double plain_read_and_parse(const ReviewBench& fixture) {
    return kestrova::bench::seconds_of([&] {
        SQLite::Database db(kestrova::core::path_to_utf8(fixture.store.db_path()),
                            SQLite::OPEN_READONLY, 5000);
        SQLite::Statement query(db,
                                "SELECT id, payload_json, status FROM invoice_requests WHERE "
                                "status IN ('submitted', 'approved_local', 'sync_failed')");
        std::vector<json> rows;
        while (query.executeStep()) rows.push_back(json::parse(query.getColumn(1).getString()));
        benchmark::DoNotOptimize(rows);
    });
}

constexpr int ROUNDS = 21;

void compare_reloads() {
    ReviewBench& fixture = bench();
    ui::ReviewView& view = fixture.view();
    const auto anchor = [&] { return plain_read_and_parse(fixture); };
    kestrova::bench::run_side_by_side(
        "store read of 5000 requests", "plain SQL + JSON parse", anchor,
        [&] {
            return kestrova::bench::seconds_of(
                [&] { benchmark::DoNotOptimize(fixture.store.list_requests("")); });
        },
        ROUNDS, 1.2);
    kestrova::bench::run_side_by_side(
        "review table reload of 5000 requests", "plain SQL + JSON parse", anchor,
        [&] {
            return kestrova::bench::seconds_of([&] {
                view.reload_request_list();
                // The rows the window shows are laid out and painted before the next reload.
                ui::testing::process_events();
            });
        },
        ROUNDS, 1.2);
}

// The floor of the two below: one repaint of the table with nothing changed.
void BM_TableRepaint(benchmark::State& state) {
    ui::ReviewView& view = bench().view();
    for (auto _ : state) {
        view.table()->viewport()->update();
        ui::testing::process_events();
    }
}

void press_space(ui::ReviewView& view) {
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(view.table(), &space);
}

// With another row ticked, so the heading stays "◩" (its changes are in BM_TickAllRows).
void BM_TickOneRow(benchmark::State& state) {
    ui::ReviewView& view = bench().view();
    const int reads = view.reload_count();
    view.table()->focus_row(0);
    press_space(view);
    view.table()->focus_row(10);
    for (auto _ : state) {
        press_space(view);
        ui::testing::process_events();
    }
    state.counters["store_reads"] = view.reload_count() - reads;
    view.table()->focus_row(0);
    press_space(view);
}

void BM_TickAllRows(benchmark::State& state) {
    ui::ReviewView& view = bench().view();
    const int reads = view.reload_count();
    QHeaderView* header = view.table()->header();
    const QPointF at(header->sectionSize(0) / 2.0, header->height() / 2.0);
    for (auto _ : state) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &click);
        }
        ui::testing::process_events();
    }
    state.counters["store_reads"] = view.reload_count() - reads;
    state.counters["ticked"] = view.ticks().count();
}

}  // namespace

BENCHMARK(BM_TableRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickOneRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAllRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTROVA_SOURCE_ROOT", KESTROVA_BENCH_SOURCE_ROOT, 0);
    benchmark::Initialize(&argc, argv);
    compare_reloads();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
