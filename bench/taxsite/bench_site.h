#pragma once

// What the tax-site benchmarks share: their environment, the sandbox's form in the front tab of
// the benchmark's Chromium, the task they issue, and the process's CPU time and memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cdp/endpoints.h"
#include "cdp/errors.h"
#include "cdp/tab.h"
#include "model/invoice_task.h"
#include "taxsite/sample_task.h"

namespace kestrova::bench {

inline std::string required(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " unset");
    return value;
}

inline int number_or(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::stoi(value) : fallback;
}

// User and system time of the whole process.
inline double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The front tab of the browser on KESTROVA_BENCH_PORT, logged in to the sandbox at
// KESTROVA_BENCH_SITE with KESTROVA_BENCH_COOKIE (name=value), on an empty form with its ticket
// panel open.
inline std::shared_ptr<cdp::Tab> open_sandbox_form() {
    using namespace std::chrono_literals;
    const int port = std::stoi(required("KESTROVA_BENCH_PORT"));
    const auto site = required("KESTROVA_BENCH_SITE");
    const auto cookie = required("KESTROVA_BENCH_COOKIE");
    const auto pages = cdp::page_targets(cdp::list_targets(port, 1500ms));
    if (pages.empty()) throw std::runtime_error("no page target");
    auto tab = cdp::Tab::attach(port, pages.front().id);
    tab->call("Emulation.setDeviceMetricsOverride",
              {{"width", 1366}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}});
    const auto separator = cookie.find('=');
    tab->call("Network.setCookie", {{"name", cookie.substr(0, separator)},
                                    {"value", cookie.substr(separator + 1)},
                                    {"url", site}});
    tab->call("Page.navigate", {{"url", site + "/blue-invoice-makeout/invoice-makeout"}});
    const std::string ready =
        "[...document.querySelectorAll('.t-drawer')].some((d) => "
        "d.textContent.includes('选择开具信息'))";
    for (int attempt = 0; attempt < 800; ++attempt) {
        try {
            if (tab->evaluate(ready) == true) return tab;
        } catch (const cdp::CdpError&) {
            // Between documents.
        }
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("page not ready: " + ready);
}

// One invoice of the sandbox's first taxpayer for a known buyer.
inline model::InvoiceTask bench_task(int n) {
    model::InvoiceTask task = taxsite::vegetable_task("安徽青禾农产品有限公司",
                                                      "上海明远贸易有限公司", "91310000MA1MY0001A");
    task.task_id = "bench-" + std::to_string(n);
    return task;
}

}  // namespace kestrova::bench
