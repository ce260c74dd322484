// Verifying an installation against its full manifest: the findings, their order, the pacing and
// the pause, on an injected clock.
#include "update/install_verification.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/release_folders.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/manifest.h"
#include "update/release_publisher.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace release_testing;
using namespace std::chrono_literals;

// Time moves only when the verification sleeps, and by as much as it sleeps; reading costs
// `read_cost` of time per call of now().
class FakePacer final : public Pacer {
  public:
    std::chrono::steady_clock::duration read_cost{0};
    std::chrono::steady_clock::duration slept{0};

    std::chrono::steady_clock::time_point now() const override {
        elapsed_ += read_cost;
        return std::chrono::steady_clock::time_point(elapsed_);
    }
    void sleep_for(std::chrono::steady_clock::duration duration) override {
        slept += duration;
        elapsed_ += duration;
    }
    std::chrono::steady_clock::duration elapsed() const { return elapsed_; }

  private:
    mutable std::chrono::steady_clock::duration elapsed_{0};
};

class InstallVerification : public ::testing::Test {
  protected:
    test::TempDir dir;
    fs::path install = dir / "install";
    Json manifest;
    FakePacer pacer;

    void SetUp() override {
        auto files = release_one();
        files["zz/big.bin"] = std::string(12u << 20, 'b');
        test::write_tree(install, files);
        manifest = manifest_to_dict("0.2.75", build_release_files(install, ""));
    }

    VerificationOptions options() {
        VerificationOptions o;
        o.pacer = &pacer;
        return o;
    }
};

TEST_F(InstallVerification, FindsMissingResizedAndChangedFilesKeyFilesFirst) {
    fs::remove(install / "readme.txt");
    test::write_file(install / "docs/old.txt", "longer than it was in the release");
    test::write_file(install / key_file(2), "key X");  // same size, other bytes
    fs::remove(install / CLIENT_EXE_NAME);

    const auto findings = verify_manifest_files(install, manifest, options());

    // Among the key files by path: "_internal/..." sorts before "kestrova-client".
    EXPECT_EQ(findings, (std::vector<VerificationFinding>{{key_file(2), "sha256_mismatch"},
                                                          {std::string(CLIENT_EXE_NAME), "missing"},
                                                          {"docs/old.txt", "size_mismatch"},
                                                          {"readme.txt", "missing"}}));
    EXPECT_EQ(findings_json(findings, 2),
              "[{\"path\":\"" + key_file(2) + "\",\"reason\":\"sha256_mismatch\"},{\"path\":\"" +
                  std::string(CLIENT_EXE_NAME) + "\",\"reason\":\"missing\"}]");
}

TEST_F(InstallVerification, AnIntactInstallationHasNoFindings) {
    EXPECT_TRUE(verify_manifest_files(install, manifest, options()).empty());
}

TEST_F(InstallVerification, ReadsNoFasterThanTheRate) {
    VerificationOptions o = options();
    o.bytes_per_second = 4 << 20;  // the 12 MiB file takes three seconds
    o.chunk_size = 1 << 20;
    pacer.read_cost = 1ms;
    verify_manifest_files(install, manifest, o);
    const double seconds = std::chrono::duration<double>(pacer.elapsed()).count();
    const double megabytes = 12.0 + 1e-6;
    EXPECT_GT(seconds, megabytes / 4 * 0.9);
    EXPECT_LT(seconds, megabytes / 4 * 1.1);
}

TEST_F(InstallVerification, WaitsInWholeSecondsWhilePausedAndThenGoesOn) {
    int asked = 0;
    VerificationOptions o = options();
    o.bytes_per_second = 1LL << 40;  // no pacing: only the pause sleeps
    o.pause = [&asked] { return ++asked <= 5; };
    EXPECT_TRUE(verify_manifest_files(install, manifest, o).empty());
    EXPECT_EQ(pacer.slept, 5s);
}

TEST_F(InstallVerification, AManifestThatDoesNotValidateFailsTheWholeVerification) {
    manifest["files"].push_back(Json{{"path", "../x"}, {"sha256", std::string(64, 'a')}});
    EXPECT_THROW(verify_manifest_files(install, manifest, options()), ManifestValidationError);
}

}  // namespace
}  // namespace kestrova::update
