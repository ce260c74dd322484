#include "net/transfer_watch.h"

namespace kestrova::net {

int TransferWatch::on_progress(void* watch, curl_off_t, curl_off_t down_now, curl_off_t,
                               curl_off_t up_now) {
    auto* self = static_cast<TransferWatch*>(watch);
    return self->check(Clock::now(), down_now, up_now) ? 0 : 1;  // non-zero aborts the transfer
}

bool TransferWatch::check(Clock::time_point now, curl_off_t down_now, curl_off_t up_now) {
    if (stop.stop_requested()) {
        ended_by = HttpFailure::cancelled;
        return false;
    }
    if (now >= deadline_at) {
        ended_by = HttpFailure::deadline;
        return false;
    }
    if (!connected_) {
        // Until the request can be sent, the connect time-out bounds the wait.
        curl_off_t ready_after_us = 0;
        if (curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &ready_after_us) != CURLE_OK ||
            ready_after_us == 0) {
            return true;
        }
        connected_ = true;
        last_progress_ = now;
        window_start_ = now;
        window_start_down_ = down_now;
    }
    if (down_now != last_down_ || up_now != last_up_) {
        last_down_ = down_now;
        last_up_ = up_now;
        last_progress_ = now;
    } else if (now - last_progress_ >= stall_limit) {
        ended_by = HttpFailure::stalled;
        return false;
    }
    if (minimum_bytes_per_second > 0 && now - window_start_ >= minimum_speed_window) {
        const auto wanted = static_cast<curl_off_t>(minimum_bytes_per_second) *
                            static_cast<curl_off_t>(minimum_speed_window.count());
        if (down_now - window_start_down_ < wanted) {
            ended_by = HttpFailure::too_slow;
            return false;
        }
        window_start_ = now;
        window_start_down_ = down_now;
    }
    return true;
}

}  // namespace kestrova::net
