// The retention rule and the deletion of old invoice PDFs, on real files in a temporary folder.
#include "ui/logic/pdf_retention.h"

#include <chrono>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "store/client_store.h"
#include "support/temp_dir.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

TEST(RetentionDays, WholeNumbersOfAtLeastOneElse180) {
    const std::map<std::string, int> cases = {
        {"", 180},
        {"  ", 180},
        {"abc", 180},
        {"30", 30},
        {" 90 ", 90},
        {"+7", 7},
        {"0", 1},
        {"-5", 1},
        {"1.5", 180},
        {"12x", 180},
        {"+-3", 180},
        {"1", 1},
        {"3650", 3650},
        {"99999999999999999999", 36500},
        {"-99999999999999999999", 1},
    };
    for (const auto& [text, days] : cases) EXPECT_EQ(parse_retention_days(text), days) << text;
}

TEST(RetentionDays, TodaysFolderIsADayFolderDirectlyInThePdfFolder) {
    const fs::path today = core::invoice_pdf_dir_for_today("/data");
    EXPECT_EQ(today.parent_path(), core::invoice_pdf_root("/data"));
    EXPECT_EQ(core::invoice_pdf_root("/data"), fs::path("/data") / "fapiao_pdf");
    const std::string name = today.filename().string();
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(name[4], '-');
    EXPECT_EQ(name[7], '-');
}

class PdfCleanupTest : public ::testing::Test {
  protected:
    // A file of the given age (days before now) under the PDF folder.
    fs::path file(const std::string& relative, double age_days) {
        const fs::path path = root_ / core::path_from_utf8(relative);
        fs::create_directories(path.parent_path());
        test::write_file(path, "%PDF-1.4");
        const auto age = std::chrono::duration_cast<Clock::duration>(age_days * 24h);
        fs::last_write_time(path, std::chrono::file_clock::from_sys(now_ - age));
        return path;
    }

    const Clock::time_point now_ = Clock::now();
    test::TempDir dir_;
    fs::path root_ = dir_ / "fapiao_pdf";
};

// Which files go, for a retention of 30 days, by age, name and place; and which folders are left
// empty by that.
TEST_F(PdfCleanupTest, OldPdfsAndTheFoldersTheyLeaveEmptyGo) {
    const struct {
        const char* path;
        double age_days;
        bool deleted;
    } files[] = {
        {"2026-01-01/发票_001.pdf", 31, true},
        {"2026-01-01/发票_002.pdf", 400, true},
        {"2026-02-01/old.pdf", 45, true},
        {"2026-02-01/recent.pdf", 29.9, false},  // keeps its day folder
        {"2026-03-01/notes.txt", 400, false},    // not a PDF: kept, and so is its folder
        {"2026-03-01/scan.PDF", 400, false},     // only ".pdf" counts
        {"archive/2025/12/old.pdf", 90, true},   // any depth; the parents go as well
        {"top-level.pdf", 60, true},
        {"today.pdf", 0, false},
    };
    std::map<std::string, fs::path> made;
    for (const auto& f : files) made[f.path] = file(f.path, f.age_days);
    fs::create_directories(root_ / "empty-already" / "nested");

    const PdfCleanupResult result = cleanup_old_invoice_pdfs(root_, 30, {}, now_);

    int expected_files = 0;
    for (const auto& f : files) {
        EXPECT_EQ(fs::exists(made[f.path]), !f.deleted) << f.path;
        expected_files += f.deleted ? 1 : 0;
    }
    EXPECT_EQ(result.deleted_files, expected_files);
    for (const char* gone : {"2026-01-01", "archive/2025/12", "archive/2025", "archive",
                             "empty-already/nested", "empty-already"}) {
        EXPECT_FALSE(fs::exists(root_ / gone)) << gone;
    }
    for (const char* kept : {"2026-02-01", "2026-03-01"}) {
        EXPECT_TRUE(fs::is_directory(root_ / kept)) << kept;
    }
    EXPECT_EQ(result.deleted_dirs, 6);
    EXPECT_TRUE(fs::is_directory(root_));  // never the PDF folder itself
}

TEST_F(PdfCleanupTest, AVeryOldPdfGoesWithADayOfRetention) {
    const fs::path pdf = file("2026-01-01/发票.pdf", 0);
    fs::last_write_time(pdf, std::chrono::file_clock::from_sys(Clock::from_time_t(1700000000)));
    EXPECT_EQ(cleanup_old_invoice_pdfs(root_, 1, {}, now_), (PdfCleanupResult{1, 1}));
    EXPECT_FALSE(fs::exists(root_ / "2026-01-01"));
}

TEST_F(PdfCleanupTest, ProtectedPdfsStayWhateverTheSpellingOfTheirPath) {
    const fs::path uploading = file("2026-01-01/uploading.pdf", 400);
    const fs::path held = file("2026-01-02/held.pdf", 400);
    const fs::path other = file("2026-01-02/other.pdf", 400);
    const std::set<fs::path> protected_files = {
        uploading, root_ / "2026-01-03" / ".." / "2026-01-02" / "held.pdf", root_ / "missing.pdf"};

    EXPECT_EQ(cleanup_old_invoice_pdfs(root_, 30, protected_files, now_), (PdfCleanupResult{1, 0}));
    EXPECT_TRUE(fs::exists(uploading));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(PdfCleanupTest, NothingOutsideThePdfFolderIsTouched) {
    EXPECT_EQ(cleanup_old_invoice_pdfs(root_, 30, {}, now_), (PdfCleanupResult{}));  // missing
    fs::create_directories(root_);
    const fs::path outside = dir_ / "elsewhere" / "precious.pdf";
    fs::create_directories(outside.parent_path());
    test::write_file(outside, "%PDF");
    fs::last_write_time(outside, std::chrono::file_clock::from_sys(now_ - 1000 * 24h));
    fs::create_directory_symlink(outside.parent_path(), root_ / "linked");

    cleanup_old_invoice_pdfs(root_, 1, {}, now_);
    EXPECT_TRUE(fs::exists(outside));
}

// The start-up run reads the retention and the protected PDFs from the store.
TEST_F(PdfCleanupTest, StartupRunUsesTheStoredRetentionAndProtection) {
    const store::ClientStore store(dir_ / "client.db");
    store.set_setting(RETENTION_SETTING_KEY, "10");
    const fs::path queued = file("2026-01-01/queued.pdf", 20);
    const fs::path sent = file("2026-01-01/sent.pdf", 20);
    file("2026-01-01/young.pdf", 5);
    store.queue_official_pdf_upload("t-queued", core::path_to_utf8(queued), "queued.pdf", 8, "aa",
                                    "r1");
    store.queue_official_pdf_upload("t-sent", core::path_to_utf8(sent), "sent.pdf", 8, "bb", "r2");
    store.mark_official_pdf_upload_status("t-sent", "completed");

    EXPECT_EQ(run_startup_pdf_cleanup(store, dir_.path(), now_),
              "已自动清理 10 天前的历史发票文件：删除文件 1 个，删除空文件夹 0 个");
    EXPECT_TRUE(fs::exists(queued));
    EXPECT_FALSE(fs::exists(sent));
}

}  // namespace
}  // namespace kestrova::ui
