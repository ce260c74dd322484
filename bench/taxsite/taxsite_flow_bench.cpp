// Invoices issued one after the other on the tax-site sandbox at pace 0, from an open form: the
// wall time to the downloaded PDF, the client's own CPU time and its memory, per invoice. The
// sandbox runs with its scripted page delays at 0, so what remains is the client and the browser.
// run_taxsite_bench.sh starts the sandbox and a headless Chromium and sets the environment:
// KESTROVA_BENCH_PORT, KESTROVA_BENCH_SITE (the sandbox's address), KESTROVA_BENCH_COOKIE
// (name=value of a session), KESTROVA_BENCH_INVOICES (default 50) and KESTROVA_BENCH_DIR. With
// KESTROVA_BENCH_TRACE set, every run-log line goes to standard error with its milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_site.h"
#include "core/text.h"
#include "taxsite/flow_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrova::bench::cpu_seconds;
using kestrova::bench::median;

struct Sample {
    double to_pdf_ms = 0;
    double call_ms = 0;
    double cpu_ms = 0;
    long rss_kib = 0;
};

}  // namespace

int main() {
    try {
        const int invoices = kestrova::bench::number_or("KESTROVA_BENCH_INVOICES", 50);
        const std::filesystem::path pdf_dir =
            std::filesystem::path(kestrova::bench::required("KESTROVA_BENCH_DIR")) / "2026-07-15";
        const auto tab = kestrova::bench::open_sandbox_form();

        kestrova::taxsite::TaxSiteFlowOptions options;
        options.pace.factor = 0.0;
        std::vector<Sample> samples;
        for (int n = 1; n <= invoices; ++n) {
            Sample sample;
            const auto start = Clock::now();
            const double cpu_start = cpu_seconds();
            double cpu_at_pdf = 0;
            const auto result = kestrova::taxsite::run_tax_site_flow(
                tab, kestrova::bench::bench_task(n), pdf_dir,
                [&](const std::string& line) {
                    if (std::getenv("KESTROVA_BENCH_TRACE"))
                        std::fprintf(
                            stderr, "%.0f %s\n",
                            std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                            line.c_str());
                    if (kestrova::core::contains(line, "发票 PDF 已稳定落地")) {
                        sample.to_pdf_ms =
                            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                        cpu_at_pdf = cpu_seconds();
                    }
                },
                {}, options);
            sample.call_ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            sample.cpu_ms = (cpu_at_pdf - cpu_start) * 1000.0;
            sample.rss_kib = kestrova::bench::resident_kib();
            if (result.pdf_path.empty()) throw std::runtime_error("no PDF");
            samples.push_back(sample);
        }

        std::vector<double> to_pdf;
        std::vector<double> cpu;
        for (const auto& sample : samples) {
            to_pdf.push_back(sample.to_pdf_ms);
            cpu.push_back(sample.cpu_ms);
        }
        // Every tenth invoice, and any that took more than twice the median.
        const double typical = median(to_pdf);
        std::printf("%8s %14s %14s %14s %12s\n", "invoice", "to PDF ms", "whole call ms",
                    "client CPU ms", "RSS KiB");
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto n = i + 1;
            if (n == 1 || n == 2 || n == 10 || n % 10 == 0 || n == samples.size() ||
                samples[i].to_pdf_ms > 2 * typical) {
                std::printf("%8zu %14.0f %14.0f %14.1f %12ld\n", n, samples[i].to_pdf_ms,
                            samples[i].call_ms, samples[i].cpu_ms, samples[i].rss_kib);
            }
        }
        std::printf("median to PDF %.0f ms, max %.0f ms; median client CPU %.1f ms\n", typical,
                    *std::max_element(to_pdf.begin(), to_pdf.end()), median(cpu));
        std::printf("RSS after invoice 1: %ld KiB, after 10: %ld KiB, after %zu: %ld KiB\n",
                    samples.front().rss_kib,
                    samples[std::min<std::size_t>(9, samples.size() - 1)].rss_kib, samples.size(),
                    samples.back().rss_kib);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
