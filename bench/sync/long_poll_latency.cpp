// How long a buyer request created on the service sandbox takes to reach the store through the
// long poll, beside the sandbox's own reply time: first a bare libcurl long poll of another
// device (the floor: the sandbox waking and answering, and the reply crossing the loopback), then
// the engine's poll worker (the same, plus the client's reading and storing). Prints medians.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox_account.h"
#include "support/held_clock.h"
#include "support/temp_dir.h"
#include "sync/sync_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int ROUNDS = 51;

double ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// When each request id arrived, as its arrivals are reported.
class Arrivals {
  public:
    void arrived(const std::string& id) {
        std::lock_guard lock(mutex_);
        times_.emplace(id, Clock::now());
        changed_.notify_all();
    }
    Clock::time_point wait_for(const std::string& id) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return times_.count(id) != 0; });
        return times_.at(id);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Clock::time_point> times_;
};

// A bare long poll, again and again, on its own thread.
void bare_long_poll(const kestrova::api::MerchantClientApi& device, Arrivals& arrivals,
                    const std::atomic<bool>& done) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-Device-ID: " + device.device_id).c_str());
    headers = curl_slist_append(headers, ("X-Device-Token: " + device.device_token).c_str());
    const std::string url = device.base_url + "/api/client/notifications/wait/";
    while (!done) {
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK) continue;
        for (const json& request : json::parse(body).value("requests", json::array())) {
            arrivals.arrived(request["id"]);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

template <typename WaitForArrival>
std::vector<double> measure(const kestrova::bench::SandboxAccount& account,
                            WaitForArrival wait_for_arrival) {
    std::vector<double> latencies;
    for (int round = 0; round < ROUNDS; ++round) {
        // Time for the poll to be outstanding again.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto created = Clock::now();
        const std::string id = account.control(
            "POST", "buyer_request",
            {{"username", "bench"},
             {"subject_id", account.subject_id()},
             {"buyer", {{"name", "长轮询购方"}}},
             {"total_amount", "66.00"},
             {"items", {{{"product_name", "服务"}, {"amount", "66.00"}}}}})["request"]["id"];
        latencies.push_back(ms(wait_for_arrival(id) - created));
    }
    return latencies;
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const kestrova::bench::SandboxAccount account;

    Arrivals bare;
    std::atomic<bool> done{false};
    const auto bare_device = account.login();
    std::thread poller([&] { bare_long_poll(bare_device, bare, done); });
    const auto floor = measure(account, [&](const std::string& id) { return bare.wait_for(id); });
    done = true;
    account.control("POST", "long_poll_seconds", {{"seconds", 0}});
    poller.join();
    account.control("POST", "long_poll_seconds", {{"seconds", 25}});

    const kestrova::test::TempDir dir;
    auto queue = std::make_shared<kestrova::sync::UiQueue>();
    auto clock = std::make_shared<kestrova::test::HeldClock>();
    const auto device = account.login();
    kestrova::sync::SyncEngine engine({dir / "client.db", [&] { return device; }, queue, clock});
    std::stop_source login;
    engine.start_workers(login.get_token());
    clock->wait_for_waiters(1);
    while (engine.running_workers().short_lived != 0) std::this_thread::yield();
    Arrivals stored;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            for (const auto& message : queue->take_all()) {
                if (message.kind != kestrova::sync::UiMessageKind::refreshed) continue;
                for (const auto& record :
                     std::get<std::vector<kestrova::sync::UiRecord>>(message.payload)) {
                    stored.arrived(record.at("id"));
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const auto client =
        measure(account, [&](const std::string& id) { return stored.wait_for(id); });
    watching = false;
    watcher.join();
    login.request_stop();

    std::vector<double> beyond;
    for (std::size_t i = 0; i < client.size(); ++i) beyond.push_back(client[i] - floor[i]);
    std::printf("request created -> bare long poll reply:   median %.2f ms\n", median(floor));
    std::printf("request created -> stored by the client:   median %.2f ms\n", median(client));
    std::printf("beyond the sandbox's reply (medians):       %.2f ms (aim < 20 ms)\n",
                median(client) - median(floor));
    std::printf("beyond, median of round-by-round difference: %.2f ms\n", median(beyond));
    return 0;
}
