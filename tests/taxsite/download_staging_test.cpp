#include "taxsite/download_staging.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace kestrova::taxsite {
namespace {

namespace fs = std::filesystem;

TEST(DownloadStaging, OneStagingFolderForAllDays) {
    test::TempDir root;
    EXPECT_EQ(staging_dir_for(root / "fapiao_pdf" / "2026-07-15"),
              root / "fapiao_pdf" / ".download_inbox");
    EXPECT_EQ(staging_dir_for(root / "fapiao_pdf" / "2026-07-16"),
              root / "fapiao_pdf" / ".download_inbox");
    EXPECT_EQ(staging_dir_for(root / "exports"), root / "exports" / ".download_inbox");
    EXPECT_EQ(staging_dir_for(root / "2026-7-15"), root / "2026-7-15" / ".download_inbox");
}

TEST(DownloadStaging, BuyerNamesForFileNames) {
    EXPECT_EQ(clean_buyer_name(" 测试/购方:有限*公司? "), "测试购方有限公司");
    EXPECT_EQ(clean_buyer_name("<>|\\\""), "unknown_buyer");
    EXPECT_EQ(clean_buyer_name(""), "unknown_buyer");
}

TEST(DownloadStaging, CompletePdfs) {
    test::TempDir dir;
    test::write_file(dir / "a.PDF", "%PDF-1.4");
    test::write_file(dir / "empty.pdf", "");
    test::write_file(dir / "a.txt", "%PDF-1.4");
    // A download still being written carries its GUID, no PDF name.
    test::write_file(dir / "8f14e45f-ceea-467f-a0e6-0b2a1c3d4e5f", "%PDF-1.4");
    EXPECT_TRUE(is_complete_pdf(dir / "a.PDF"));
    EXPECT_FALSE(is_complete_pdf(dir / "empty.pdf"));
    EXPECT_FALSE(is_complete_pdf(dir / "a.txt"));
    EXPECT_FALSE(is_complete_pdf(dir / "missing.pdf"));
    EXPECT_FALSE(is_complete_pdf(dir / "8f14e45f-ceea-467f-a0e6-0b2a1c3d4e5f"));
    EXPECT_FALSE(is_complete_pdf({}));
}

struct Inbox {
    test::TempDir root;
    fs::path staging = root / ".download_inbox";
    fs::path final_path = root / "2026-07-15" / fs::path("测试购方_26342000002239653841.pdf");
    Inbox() { fs::create_directories(staging); }
};

TEST(DownloadStaging, TheOneNewPdfIsMovedToTheFinalNameWhateverItsName) {
    Inbox inbox;
    test::write_file(inbox.staging / "old.txt", "x");
    const auto before = regular_files(inbox.staging);
    test::write_file(inbox.staging / "tax-site-generated-name-without-invoice-number.pdf", "%PDF");
    EXPECT_EQ(accept_new_pdf(inbox.staging, inbox.final_path, before), inbox.final_path);
    EXPECT_EQ(test::read_file(inbox.final_path), "%PDF");
    EXPECT_FALSE(fs::exists(inbox.staging / "tax-site-generated-name-without-invoice-number.pdf"));
    // Already in place: answered as it is.
    EXPECT_EQ(accept_new_pdf(inbox.staging, inbox.final_path, before), inbox.final_path);
}

TEST(DownloadStaging, TheExpectedNameWinsOverOtherNewFiles) {
    Inbox inbox;
    const auto before = regular_files(inbox.staging);
    test::write_file(inbox.staging / inbox.final_path.filename(), "%PDF named");
    test::write_file(inbox.staging / "26342000002239653841.pdf", "%PDF second");
    EXPECT_EQ(accept_new_pdf(inbox.staging, inbox.final_path, before), inbox.final_path);
    EXPECT_EQ(test::read_file(inbox.final_path), "%PDF named");
    EXPECT_TRUE(fs::exists(inbox.staging / "26342000002239653841.pdf"));
}

TEST(DownloadStaging, SeveralNewPdfsOrOnesOutsideTheStagingFolderAreNotTaken) {
    Inbox inbox;
    const auto before = regular_files(inbox.staging);
    test::write_file(inbox.root / "beside.pdf", "%PDF");
    EXPECT_EQ(accept_new_pdf(inbox.staging, inbox.final_path, before), std::nullopt);
    EXPECT_TRUE(fs::exists(inbox.root / "beside.pdf"));
    test::write_file(inbox.staging / "one.pdf", "%PDF");
    test::write_file(inbox.staging / "two.pdf", "%PDF");
    try {
        accept_new_pdf(inbox.staging, inbox.final_path, before);
        FAIL() << "two PDFs accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("multiple PDFs"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(inbox.staging / "one.pdf"));
    EXPECT_FALSE(fs::exists(inbox.final_path));
}

TEST(DownloadStaging, LeftoversMoveIntoADatedFolderAndNothingElseMoves) {
    Inbox inbox;
    test::write_file(inbox.staging / "leftover.pdf", "%PDF");
    test::write_file(inbox.staging / "cut.PDF.crdownload", "%PD");
    test::write_file(inbox.staging / "notes.txt", "keep");
    fs::path moved_to;
    auto moved = move_leftovers(inbox.staging, "20260715T103000", moved_to);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{"cut.PDF.crdownload", "leftover.pdf"}));
    EXPECT_EQ(moved_to, inbox.staging / "leftovers-20260715T103000");
    EXPECT_EQ(test::read_file(moved_to / "leftover.pdf"), "%PDF");
    EXPECT_TRUE(fs::exists(inbox.staging / "notes.txt"));
    EXPECT_FALSE(fs::exists(inbox.staging / "leftover.pdf"));
    // The moved files no longer count as files of the staging folder.
    EXPECT_EQ(regular_files(inbox.staging).size(), 1U);
    EXPECT_TRUE(move_leftovers(inbox.staging, "20260715T103001", moved_to).empty());
}

}  // namespace
}  // namespace kestrova::taxsite
