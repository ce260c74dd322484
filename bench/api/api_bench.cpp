// Service calls against the local sandbox: a burst of small JSON calls (one new connection each)
// and a long-poll round trip. api_vs_curl.sh runs the same work with curl for the floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "api/merchant_client_api.h"
#include "support/service_sandbox.h"

namespace {

using kestrova::api::MerchantClientApi;

constexpr int BURST_CALLS = 1000;

// One sandbox for the whole run: KESTROVA_BENCH_URL when the script started one, else our own.
struct Target {
    std::unique_ptr<kestrova::test::ServiceSandbox> own;
    std::string url;
    MerchantClientApi api;

    Target() {
        if (const char* url_env = std::getenv("KESTROVA_BENCH_URL"); url_env != nullptr) {
            url = url_env;
        } else {
            own = std::make_unique<kestrova::test::ServiceSandbox>();
            url = own->http_url();
        }
        control("seed", {{"username", "bench"}, {"password", "secret1"}});
        const MerchantClientApi anonymous{.base_url = url};
        const auto login = anonymous.login({"bench", "secret1", "bench", "bench-uid", "0.2.75"});
        api = {.base_url = url,
               .device_id = login.device_id,
               .device_token = login.device_token,
               .client_version = "0.2.75"};
    }

    void control(const std::string& name, const nlohmann::json& body) const {
        MerchantClientApi raw{.base_url = url};
        raw._request("POST", "/__sandbox__/" + name, body);
    }
};

Target& target() {
    static Target instance;
    return instance;
}

void BM_SmallJsonCallBurst(benchmark::State& state) {
    const MerchantClientApi& api = target().api;
    for (auto _ : state) {
        for (int i = 0; i < BURST_CALLS; ++i) benchmark::DoNotOptimize(api.fetch_tax_regions());
    }
    state.SetItemsProcessed(state.iterations() * BURST_CALLS);
}
BENCHMARK(BM_SmallJsonCallBurst)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LongPollRoundTrip(benchmark::State& state) {
    Target& t = target();
    for (auto _ : state) {
        std::thread waiter([&] { benchmark::DoNotOptimize(t.api.wait_notifications()); });
        t.control("buyer_request",
                  {{"username", "bench"}, {"buyer", {{"name", "买方"}}}, {"total_amount", "1"}});
        waiter.join();
    }
}
BENCHMARK(BM_LongPollRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
