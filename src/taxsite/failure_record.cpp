#include "taxsite/failure_record.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include <spdlog/spdlog.h>

#include "core/data_dir_layout.h"
#include "core/masking.h"
#include "core/paths.h"
#include "crypto/base64url.h"

namespace kestrova::taxsite {

namespace fs = std::filesystem;

namespace {

// Matched against parameter names, case-insensitively, here and in the page script.
constexpr const char* SENSITIVE_PARAMETER_NAMES =
    "token|ticket|code|session|sid|auth|pass|pwd|secret|key|sign|cookie";

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + core::path_to_utf8(path));
}

// A part of the record that the tab cannot give (it may be gone) is left out with a log line.
template <typename Work>
void record_part(const char* part, Work&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        spdlog::warn("failure record: {} not recorded: {}", part, error.what());
    }
}

fs::path fresh_folder(fs::path folder) {
    const auto base = folder;
    for (int n = 2; fs::exists(folder); ++n) folder = base.string() + "-" + std::to_string(n);
    fs::create_directories(folder);
    return folder;
}

std::string png_from_base64(std::string text) {
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    auto bytes = crypto::base64url_decode(text);
    if (!bytes) throw std::runtime_error("the screenshot is not Base64");
    return std::move(*bytes);
}

// The text with every match of the pattern replaced by what `replacement` makes of it.
template <typename Replacement>
std::string replace_matches(std::string_view input, const std::regex& pattern,
                            Replacement&& replacement) {
    const std::string text(input);
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += replacement(*it);
        last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
}

}  // namespace

std::string mask_bank_accounts(std::string_view line) {
    // "账号", up to a few separators or words ("：", ": ", "为"), then the number.
    static const std::regex ACCOUNT("(账号[^0-9\\n]{0,12}?)([0-9][0-9 -]{4,}[0-9])");
    return replace_matches(line, ACCOUNT, [](const std::smatch& match) {
        std::string digits;
        for (const char c : match[2].str()) {
            if (c >= '0' && c <= '9') digits += c;
        }
        return match[1].str() + core::masked_bank_account(digits);
    });
}

std::string failure_record_readme() {
    return "本文件夹是一次自动开票失败时留下的诊断记录，供技术支持查找原因：\n"
           "- page.txt：任务编号、时间、失败原因、页面地址和标题\n"
           "- progress.log：本次开票的进度记录（银行账号只显示后 4 位）\n"
           "- screenshot.png：失败时浏览器页面的截图\n"
           "- page.html：失败时的页面内容（不含密码、隐藏字段和脚本）\n"
           "截图、页面和进度记录中可能含有购买方的名称和纳税人识别号，请只发给技术支持。\n"
           "客户端只保留最新的 " +
           std::to_string(FAILURE_RECORDS_KEPT) + " 份记录，更早的记录会自动删除。\n";
}

std::string redact_address(std::string_view address) {
    static const std::regex PARAMETER("([?&;#])([^=&#;?]+)=([^&#;?]*)");
    static const std::regex SENSITIVE(SENSITIVE_PARAMETER_NAMES, std::regex::icase);
    return replace_matches(address, PARAMETER, [](const std::smatch& match) {
        const std::string name = match[2].str();
        return std::regex_search(name, SENSITIVE) ? match[1].str() + name + "=***" : match[0].str();
    });
}

std::optional<fs::path> write_failure_record(cdp::Tab& tab, const fs::path& data_dir,
                                             const FailureRecord& record, core::TimePoint time) {
    fs::path folder;
    try {
        folder = fresh_folder(core::failure_record_dir(data_dir, record.task_id, time));
    } catch (const std::exception& error) {
        spdlog::error("failure record for task {} not written: {}", record.task_id, error.what());
        return std::nullopt;
    }
    std::string address;
    std::string title;
    record_part("address", [&] { address = redact_address(tab.url()); });
    record_part("title", [&] { title = tab.title(); });
    record_part("summary", [&] {
        write_text(folder / "page.txt", "task: " + record.task_id +
                                            "\ntime: " + core::format_iso_utc(time) +
                                            "\nreason: " + record.reason + "\naddress: " + address +
                                            "\ntitle: " + title + "\n");
    });
    record_part("progress lines", [&] {
        std::string lines;
        for (const auto& line : record.progress_lines) lines += mask_bank_accounts(line) + "\n";
        write_text(folder / "progress.log", lines);
    });
    record_part("readme", [&] {
        write_text(folder / core::path_from_utf8("说明.txt"), failure_record_readme());
    });
    record_part("screenshot", [&] {
        write_text(folder / "screenshot.png", png_from_base64(tab.capture_screenshot_base64()));
    });
    record_part("page HTML", [&] {
        const auto html = tab.evaluate_helpers("return M.record.pageHtml(args[0]);",
                                               nlohmann::json::array({SENSITIVE_PARAMETER_NAMES}));
        write_text(folder / "page.html", html.is_string() ? html.get<std::string>() : "");
    });
    record_part("old records", [&] {
        prune_failure_records(core::diagnostics_root(data_dir), FAILURE_RECORDS_KEPT);
    });
    spdlog::info("failure record of task {} written to {}", record.task_id,
                 core::path_to_utf8(folder));
    return folder;
}

void prune_failure_records(const fs::path& diagnostics_root, std::size_t keep) {
    struct Entry {
        std::string time;
        fs::path folder;
    };
    std::vector<Entry> records;
    std::error_code error;
    for (fs::directory_iterator task(diagnostics_root, error), end; !error && task != end;
         task.increment(error)) {
        if (!task->is_directory()) continue;
        std::error_code inner;
        for (fs::directory_iterator attempt(task->path(), inner); !inner && attempt != end;
             attempt.increment(inner)) {
            if (attempt->is_directory()) {
                records.push_back(
                    {core::path_to_utf8(attempt->path().filename()), attempt->path()});
            }
        }
    }
    if (records.size() <= keep) return;
    std::sort(records.begin(), records.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.folder < b.folder;
    });
    for (std::size_t i = 0; i + keep < records.size(); ++i) {
        fs::remove_all(records[i].folder, error);
        const auto task_folder = records[i].folder.parent_path();
        if (fs::is_empty(task_folder, error)) fs::remove(task_folder, error);
    }
}

}  // namespace kestrova::taxsite
