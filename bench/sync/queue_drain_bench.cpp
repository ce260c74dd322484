// A burst of 10,000 queued messages drained by the main window: the time of one drain and how
// often each section reloaded in it (once per drain is the aim, however many messages ask).
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/merchant_client_app.h"
#include "ui/offline_account_service.h"
#include "ui/qt_test_support.h"

namespace {

using kestrova::sync::UiMessageKind;
using kestrova::sync::UiRecord;

constexpr int BURST = 10000;

class CountingSection final : public kestrova::ui::ClientSection {
  public:
    explicit CountingSection(int& reloads) : reloads_(reloads) {}
    QWidget* build(QWidget* parent) override { return new QWidget(parent); }
    void show() override {}
    void refresh() override { ++reloads_; }
    void subject_filter_changed() override {}

  private:
    int& reloads_;
};

void post_burst(kestrova::sync::UiQueue& queue) {
    for (int i = 0; i < BURST; ++i) {
        switch (i % 8) {
            case 0:
                queue.post(UiMessageKind::refreshed_full, std::vector<UiRecord>{});
                break;
            case 1:
                queue.post(UiMessageKind::synced, std::string("op-") + std::to_string(i));
                break;
            case 2:
                queue.post(UiMessageKind::task_events_synced, UiRecord{{"count", "1"}});
                break;
            case 3:
                queue.post(UiMessageKind::waiting_tasks_pulled,
                           UiRecord{{"count", "1"}, {"new_count", "0"}});
                break;
            case 4:
                queue.post(UiMessageKind::task_synced, std::string("task-") + std::to_string(i));
                break;
            case 5:
                queue.post(UiMessageKind::error, std::string("刷新失败: 网络连接失败"));
                break;
            case 6:
                queue.post(UiMessageKind::official_email_status);
                break;
            default:
                queue.post(UiMessageKind::task_new, UiRecord{{"task_id", std::to_string(i)}});
                break;
        }
    }
}

void BM_DrainABurst(benchmark::State& state) {
    kestrova::ui::testing::ensure_application();
    const kestrova::test::TempDir dir;
    kestrova::store::ClientStore store(dir / "client.db");
    store.save_session("http://127.0.0.1:9", "shop", "pw", "dev-1", "token-1", "商户", true);
    store.save_email_config("official", "", "", "", "", true);
    kestrova::ui::OfflineAccountService service;
    kestrova::ui::testing::TestEnvironment environment(service);
    auto env = environment.make();
    std::map<std::string, int> reloads;
    for (const char* key : {"review", "tasks", "history"}) {
        env.sections[key] = [&reloads, key](const kestrova::ui::SectionContext&) {
            return std::make_unique<CountingSection>(reloads[key]);
        };
    }
    kestrova::ui::MerchantClientApp app(store, true, std::move(env));
    for (auto _ : state) {
        state.PauseTiming();
        post_burst(app.ui_queue());
        for (auto& [key, count] : reloads) count = 0;
        state.ResumeTiming();
        app.process_ui_queue();
    }
    state.counters["review_reloads_per_drain"] = reloads["review"];
    state.counters["tasks_reloads_per_drain"] = reloads["tasks"];
    state.SetItemsProcessed(state.iterations() * BURST);
}

}  // namespace

BENCHMARK(BM_DrainABurst)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTROVA_SOURCE_ROOT", KESTROVA_BENCH_SOURCE_ROOT, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
