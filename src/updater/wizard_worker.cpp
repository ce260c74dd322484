#include "updater/wizard_worker.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "update/manifest.h"
#include "update/metadata_fetch.h"
#include "update/process_wait.h"
#include "update/update_description.h"
#include "update/update_staging.h"

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t MIN_BYTES_STEP = 256 * 1024;

std::string megabytes(std::int64_t bytes) {
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// The worker's side of the event table.
class Reporter {
  public:
    explicit Reporter(WizardEventQueue& events) : events_(events) {}

    void status(std::string message, std::optional<int> progress = std::nullopt) {
        events_.post({WizardEventKind::status, std::move(message), progress, 0});
    }
    void detail(std::string text) {
        events_.post({WizardEventKind::detail, std::move(text), {}, 0});
    }
    void step(std::size_t index, StepState state) {
        events_.post({WizardEventKind::step, step_text(index, state), {}, index});
    }
    void finish(WizardEventKind kind, std::string message) {
        events_.post({kind, std::move(message), {}, 0});
    }

  private:
    WizardEventQueue& events_;
};

// Steps 2 and 3: every file downloaded into the staging folder with its digest checked, then the
// list checked once more.
void download_and_verify(const fs::path& folder, const update::UpdateDescription& description,
                         const WizardServices& services, Reporter& report) {
    report.step(1, StepState::doing);
    // The bytes of the file being downloaded, shown in steps of a percent of it (256 KiB at
    // least) and at its end, so that a stalled download shows how far it got.
    std::string current_path;
    std::int64_t file_end = 0;
    std::int64_t step_bytes = 0;
    std::int64_t last_shown = -1;
    update::StagingProgress progress;
    progress.file = [&](std::size_t number, std::size_t count, const update::ReleaseFile& file) {
        const int value =
            10 + static_cast<int>(static_cast<double>(number) / static_cast<double>(count) * 55);
        report.status(fmt::format("正在下载更新文件 {}/{}...", number, count), value);
        current_path = file.path;
        report.detail(current_path);
        last_shown = file_end;
        file_end += file.size;
        step_bytes = std::max<std::int64_t>(MIN_BYTES_STEP, file.size / 100);
    };
    progress.bytes = [&](std::int64_t done, std::int64_t total) {
        if (done < file_end && done - last_shown < step_bytes) return;
        last_shown = done;
        report.detail(current_path + "\n已下载 " + megabytes(done) + " / " + megabytes(total));
    };
    update::download_into_staging(folder, description.files, "manifest 缺少文件下载地址：",
                                  services.timeouts.download, progress);
    report.step(1, StepState::done);

    report.step(2, StepState::doing);
    report.status("正在校验文件完整性...", 70);
    update::validate_manifest(
        update::load_manifest(folder / core::path_from_utf8(update::STAGED_MANIFEST_NAME)));
    report.step(2, StepState::done);
}

void wait_for_client(const WizardOptions& options, const WizardServices& services,
                     Reporter& report) {
    report.step(3, StepState::doing);
    report.status("正在等待客户端退出...", 78);
    const bool ended =
        services.wait_for_exit
            ? services.wait_for_exit(options.wait_pid, services.client_exit_wait)
            : update::wait_for_process_exit(options.wait_pid, services.client_exit_wait);
    if (!ended) throw std::runtime_error(CLIENT_STILL_RUNNING_MESSAGE);
    report.step(3, StepState::done);
}

void run_steps(const WizardOptions& options, const WizardServices& services, Reporter& report) {
    report.step(0, StepState::doing);
    report.status("正在获取更新信息...", 5);
    const update::UpdateDescription description = update::describe_update(
        options, update::checked_fetch_json_with(services.timeouts.metadata));
    report.step(0, StepState::done);
    spdlog::info("update to {}: {} files, {} removals", description.version,
                 description.files.size(), description.removed.size());

    if (description.empty()) {
        for (std::size_t step = 1; step < STEP_NAMES.size(); ++step) {
            report.step(step, StepState::done);
        }
        report.finish(WizardEventKind::success, std::string(NO_UPDATE_MESSAGE));
        return;
    }
    const fs::path folder = update::create_staging_folder(options.staging_root, description,
                                                          options.download_url, false);
    download_and_verify(folder, description, services, report);
    wait_for_client(options, services, report);

    report.step(4, StepState::doing);
    report.status("正在替换程序文件...", 88);
    const update::ApplyResult result = update::apply_update_from_staging(
        options.install_dir, folder, folder / core::path_from_utf8(update::STAGED_MANIFEST_NAME),
        std::nullopt, services.apply);
    report.step(4, StepState::done);
    report.step(5, StepState::done);
    report.detail("已更新 " + std::to_string(result.replaced) + " 个文件。");
    report.finish(WizardEventKind::success, std::string(SUCCESS_MESSAGE));
}

}  // namespace

std::string failure_message(const std::string& error) {
    return "更新失败。请检查网络后点击“重新尝试”，或关闭更新程序后稍后再试。\n\n错误：" + error;
}

void run_update(const WizardOptions& options, const WizardServices& services,
                WizardEventQueue& events) {
    Reporter report(events);
    try {
        run_steps(options, services, report);
        spdlog::info("update wizard finished");
    } catch (const std::exception& error) {
        spdlog::error("update failed: {}", error.what());
        report.finish(WizardEventKind::failure, failure_message(error.what()));
    }
}

}  // namespace kestrova::updater
