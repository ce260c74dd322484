// A whole auto-invoicing run from the tasks section (offscreen) on the tax-site sandbox at pace 0:
// the client's own time per invoice from the first to the last, and the longest gap between two
// turns of the UI thread's event loop while the run works. The store also holds a history of
// finished tasks, as a merchant's does, so every list reload reads a real table.
// run_taxsite_bench.sh sets the environment (see taxsite_flow_bench.cpp) and
// KESTROVA_BENCH_HISTORY (finished tasks in the store, default 20000); invoices default to 20.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "bench_site.h"
#include "core/data_dir_layout.h"
#include "core/text.h"
#include "store/client_store.h"
#include "ui/logic/update_gate.h"
#include "ui/message_presenter.h"
#include "ui/tasks_section.h"
#include "ui/tasks_tab.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PROBE_INTERVAL_MS = 1;

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One invoice as the run log tells it, measured on the run's own thread.
struct Invoice {
    Clock::time_point started;
    double started_cpu_ms = 0;
    double started_process_cpu_s = 0;
    double wall_ms = 0;
    double runner_cpu_ms = 0;
    double process_cpu_ms = 0;
};

// Reads the run log as the section writes it to the log file.
class RunLogTimes final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::vector<Invoice> invoices;

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string text(message.payload.data(), message.payload.size());
        if (std::getenv("KESTROVA_BENCH_TRACE") != nullptr) {
            static const auto start = Clock::now();
            std::fprintf(stderr, "%8.0f %s\n", ms_since(start), text.c_str());
        }
        if (kestrova::core::contains(text, "开始开票...")) {
            invoices.push_back({Clock::now(), thread_cpu_ms(), kestrova::bench::cpu_seconds()});
        } else if (kestrova::core::contains(text, "开票成功 #") && !invoices.empty()) {
            Invoice& invoice = invoices.back();
            invoice.wall_ms = ms_since(invoice.started);
            invoice.runner_cpu_ms = thread_cpu_ms() - invoice.started_cpu_ms;
            invoice.process_cpu_ms =
                (kestrova::bench::cpu_seconds() - invoice.started_process_cpu_s) * 1e3;
        }
    }
    void flush_() override {}
};

class PrintedMessages final : public kestrova::ui::MessagePresenter {
  protected:
    void show_message(kestrova::ui::MessageBoxKind kind, QWidget*, const std::string& title,
                      const kestrova::ui::MerchantMessage& message) override {
        std::fprintf(stderr, "%s %s: %s\n", kestrova::ui::message_box_kind_name(kind),
                     title.c_str(), message.text.c_str());
    }
};

void seed_store(const kestrova::store::ClientStore& store, int invoices, int history) {
    std::vector<kestrova::model::InvoiceTask> tasks;
    for (int n = 1; n <= history; ++n) {
        auto task = kestrova::bench::bench_task(n);
        task.task_id = "history-" + std::to_string(n);
        task.status = "success";
        task.invoice_number = "2634200000" + std::to_string(1000000000 + n);
        task.created_at = "2026-01-01T00:00:00+00:00";
        tasks.push_back(std::move(task));
    }
    for (int n = 1; n <= invoices; ++n) {
        auto task = kestrova::bench::bench_task(n);
        task.status = "pending";
        task.created_at = "2026-07-15T08:00:00." + std::to_string(100000 + n) + "+00:00";
        tasks.push_back(std::move(task));
    }
    store.upsert_invoice_tasks(tasks);
    store.save_tax_config("安徽", kestrova::bench::required("KESTROVA_BENCH_SITE"));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication application(argc, argv);
        const int invoices = kestrova::bench::number_or("KESTROVA_BENCH_INVOICES", 20);
        const int history = kestrova::bench::number_or("KESTROVA_BENCH_HISTORY", 20000);
        const std::filesystem::path data_dir = kestrova::bench::required("KESTROVA_BENCH_DIR");
        // Kept: the page keeps the 1366 x 900 layout only while this session lasts.
        const auto front_tab = kestrova::bench::open_sandbox_form();

        kestrova::store::ClientStore store(kestrova::core::database_path(data_dir));
        seed_store(store, invoices, history);
        auto times = std::make_shared<RunLogTimes>();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", times));

        PrintedMessages messages;
        const kestrova::ui::SectionContext context{
            .store = store,
            .build_api = [] { return kestrova::api::MerchantClientApi{}; },
            .data_dir = data_dir,
            .on_manual_task_created = {},
            .on_subjects_changed = {},
            .on_password_changed = {},
            .trigger_task_result_sync = {},
            .trigger_official_pdf_upload_sync = {},
            .verification_pause = std::make_shared<kestrova::ui::VerificationPause>()};
        kestrova::ui::TasksEnvironment environment;
        environment.messages = &messages;
        environment.run_in_background = [](std::function<void()> job) {
            std::thread(std::move(job)).detach();
        };
        environment.chrome_port = std::stoi(kestrova::bench::required("KESTROVA_BENCH_PORT"));
        environment.pace.factor = 0.0;
        kestrova::ui::TasksTab tab(context, environment);
        tab.resize(1180, 760);
        tab.show();

        // A precise 1 ms timer: the longest time between two of its calls is the longest the UI
        // thread was busy with anything else (to within the millisecond). A zero-interval timer
        // would tell the same to the microsecond, but it keeps the UI thread spinning, and its
        // spinning would be all the process CPU column showed.
        double longest_gap_ms = 0;
        long turn_count = 0;
        long gaps_over_10_ms = 0;
        long gaps_over_50_ms = 0;
        QElapsedTimer since_last;
        QTimer turns;
        turns.setTimerType(Qt::PreciseTimer);
        turns.setInterval(PROBE_INTERVAL_MS);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const double gap = static_cast<double>(since_last.nsecsElapsed()) / 1e6;
            since_last.restart();
            ++turn_count;
            longest_gap_ms = std::max(longest_gap_ms, gap);
            gaps_over_10_ms += gap > 10 ? 1 : 0;
            gaps_over_50_ms += gap > 50 ? 1 : 0;
        });
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!tab.run_active()) loop.quit();
        });
        const auto run_start = Clock::now();
        tab.start_auto_invoice();
        since_last.start();
        turns.start();
        watch.start(50);
        loop.exec();
        turns.stop();
        const double run_ms = ms_since(run_start);
        spdlog::set_default_logger(spdlog::null_logger_mt("quiet"));

        std::printf("%8s %12s %16s %17s\n", "invoice", "wall ms", "runner CPU ms",
                    "process CPU ms");
        std::vector<double> wall;
        std::vector<double> runner_cpu;
        for (std::size_t i = 0; i < times->invoices.size(); ++i) {
            const Invoice& invoice = times->invoices[i];
            std::printf("%8zu %12.0f %16.1f %17.1f\n", i + 1, invoice.wall_ms,
                        invoice.runner_cpu_ms, invoice.process_cpu_ms);
            wall.push_back(invoice.wall_ms);
            runner_cpu.push_back(invoice.runner_cpu_ms);
        }
        std::printf(
            "invoices %zu of %d in %.1f s; median wall %.0f ms, median runner CPU %.1f ms\n",
            times->invoices.size(), invoices, run_ms / 1e3, kestrova::bench::median(wall),
            kestrova::bench::median(runner_cpu));
        std::printf(
            "UI event-loop turns %ld: longest gap %.1f ms, gaps over 10 ms: %ld, over "
            "50 ms: %ld\n",
            turn_count, longest_gap_ms, gaps_over_10_ms, gaps_over_50_ms);
        std::printf("finished tasks in the store: %d; RSS %ld KiB\n", history,
                    kestrova::bench::resident_kib());
        std::fflush(stdout);
        std::quick_exit(0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
