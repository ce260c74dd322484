#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

#include <curl/curl.h>

#include "net/http_types.h"

// The progress watch of one transfer: a stop request, a stall, a too slow reply and the deadline
// each end it, and it remembers which.
namespace kestrova::net {

struct TransferWatch {
    using Clock = std::chrono::steady_clock;

    CURL* curl = nullptr;
    std::chrono::milliseconds stall_limit{};
    Clock::time_point deadline_at{};
    std::size_t minimum_bytes_per_second = 0;
    std::chrono::seconds minimum_speed_window{};
    std::stop_token stop{};

    // Why the watch ended the transfer, if it did.
    std::optional<HttpFailure> ended_by;

    // For CURLOPT_XFERINFOFUNCTION with this watch as its data.
    static int on_progress(void* watch, curl_off_t, curl_off_t down_now, curl_off_t,
                           curl_off_t up_now);

  private:
    bool check(Clock::time_point now, curl_off_t down_now, curl_off_t up_now);

    bool connected_ = false;
    Clock::time_point last_progress_{};
    curl_off_t last_down_ = 0;
    curl_off_t last_up_ = 0;
    Clock::time_point window_start_{};
    curl_off_t window_start_down_ = 0;
};

}  // namespace kestrova::net
