#include "taxsite/invoice_download.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include <spdlog/spdlog.h>

#include "cdp/errors.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "taxsite/download_staging.h"

namespace kestrova::taxsite {

namespace fs = std::filesystem;

namespace {

// The result page gets this long to show its number and its download button.
constexpr double RESULT_PAGE_SECONDS = 10.0;

std::optional<std::string> text_answer(const nlohmann::json& answer) {
    if (!answer.is_string() || answer.get<std::string>().empty()) return std::nullopt;
    return answer.get<std::string>();
}

// Waits for the browser to report a completed download, then looks for the PDF once; looks again
// only after a further completion. The wait wakes with the completion, and between completions
// every poll interval to watch the login.
std::optional<fs::path> wait_for_single_pdf(SiteSession& site, const fs::path& staging_dir,
                                            const fs::path& final_path,
                                            const std::set<fs::path>& before,
                                            std::uint64_t completed_before) {
    auto& pace = site.pace();
    const cdp::DownloadNamer& downloads = site.tab().downloads();
    const auto interval = std::max(pace.scaled(0.5), Pace::POLL_FLOOR);
    const auto start = pace.now();
    std::uint64_t looked_at = completed_before;
    while (true) {
        if (const auto completed = downloads.completed_count(); completed > looked_at) {
            looked_at = completed;
            if (auto accepted = accept_new_pdf(staging_dir, final_path, before)) return accepted;
        }
        if (pace.seconds_since(start) >= site.timeouts().pdf_file_seconds) return std::nullopt;
        site.watch_login();
        pace.clock()->sleep_for(interval, downloads.completion_token(looked_at));
        pace.check_stop();
    }
}

}  // namespace

std::optional<fs::path> download_by_click(SiteSession& site, const fs::path& final_path,
                                          const std::function<void()>& click) {
    const fs::path final_dir = final_path.parent_path();
    const auto staging = staging_dir_for(final_dir);
    fs::create_directories(staging);
    // A download cut off earlier (a crash, a second file of the site) must not block every later
    // invoice: it is kept aside for support, and this download goes on.
    fs::path moved_to;
    const auto leftovers = move_leftovers(
        staging, core::folder_time_stamp(std::chrono::system_clock::now()), moved_to);
    if (!leftovers.empty()) {
        std::string names;
        for (const auto& name : leftovers) names += (names.empty() ? "" : ", ") + name;
        const auto line =
            "[download] moved leftover downloads to " + core::path_to_utf8(moved_to) + ": " + names;
        spdlog::warn("{}", line);
        site.say(line);
    }

    site.tab().set_download_directory(staging);
    const auto accepted = site.tab().download_directory();
    const auto actual = accepted ? fs::absolute(*accepted) : staging;
    if (actual != staging) {
        throw std::runtime_error("download directory mismatch: expected " +
                                 core::path_to_utf8(staging) + ", got " +
                                 core::path_to_utf8(actual));
    }
    const auto before = regular_files(staging);
    const std::string file_name = core::path_to_utf8(final_path.filename());
    site.say("[download] final directory: " + core::path_to_utf8(final_dir));
    site.say("[download] isolated staging directory: " + core::path_to_utf8(staging));
    site.say("[download] final PDF name: " + file_name);
    site.tab().set_next_download_name(file_name);
    const std::uint64_t completed_before = site.tab().downloads().completed_count();
    click();
    site.say("[download] clicked the PDF button; waiting in isolated staging directory");
    return wait_for_single_pdf(site, staging, final_path, before, completed_before);
}

std::optional<std::string> get_invoice_number(SiteSession& site) {
    site.say("[查找] 开始获取数电发票号码...");
    try {
        // The same number on two looks: a page still rendering may show a part of it.
        if (const auto number = site.await({"数电发票号码显示", "return M.result.invoiceNumber();",
                                            nlohmann::json::array(), true},
                                           RESULT_PAGE_SECONDS)) {
            if (auto text = text_answer(*number)) return text;
        }
        site.say("[警告] 未找到数电发票号码");
    } catch (const cdp::CdpError& error) {
        site.say(std::string("[错误] 获取发票号码时发生异常: ") + error.what());
    }
    return std::nullopt;
}

std::optional<std::string> get_buyer_name(SiteSession& site) {
    try {
        return text_answer(site.script("return M.result.buyerName();"));
    } catch (const cdp::CdpError&) {
        return std::nullopt;
    }
}

std::optional<fs::path> download_invoice_pdf(SiteSession& site, const fs::path& download_dir) {
    try {
        const auto final_dir = fs::absolute(download_dir);
        fs::create_directories(final_dir);
        auto button =
            site.await_ready(cdp::Locator::text_contains("发票下载PDF"), RESULT_PAGE_SECONDS);
        if (!button) {
            site.say("[download] invoice PDF button not found");
            return std::nullopt;
        }
        const auto buyer = get_buyer_name(site);
        const auto number = get_invoice_number(site);
        if (!number) {
            site.say("[download] invoice number not found; refusing nondeterministic PDF matching");
            return std::nullopt;
        }
        const std::string file_name = clean_buyer_name(buyer.value_or("")) + "_" + *number + ".pdf";
        const auto final_path = final_dir / core::path_from_utf8(file_name);
        if (is_complete_pdf(final_path)) {
            site.say("[download] expected invoice PDF already exists: " +
                     core::path_to_utf8(final_path));
            return final_path;
        }

        site.say("[download] expected invoice number: " + *number);
        if (auto result = download_by_click(site, final_path, [&button] { button->click(); })) {
            site.say("[download] invoice PDF ready: " + core::path_to_utf8(*result));
            return result;
        }
        site.say("[download] expected invoice PDF was not downloaded");
    } catch (const std::exception& error) {
        site.say(std::string("[download] invoice PDF download failed: ") + error.what());
    }
    return std::nullopt;
}

}  // namespace kestrova::taxsite
