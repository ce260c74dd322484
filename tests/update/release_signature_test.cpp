// Release documents signed by the publisher and checked the way the programs fetch them, from the
// service sandbox: trusted keys, rotation, tampering, and a build without keys.
#include "update/release_signature.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "crypto/base64url.h"
#include "crypto/ed25519.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/manifest.h"
#include "update/metadata_fetch.h"
#include "update/release_publisher.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string key_pem(const char* name) {
    return test::read_file(test::data_dir() / "update_signing" / name);
}

const std::string PUBLISHER = key_pem("TEST_ONLY_release_signing_key.pem");
const std::string STRANGER = key_pem("TEST_ONLY_unknown_signing_key.pem");

ReleaseKeys keys_of(std::initializer_list<std::string> pems) {
    ReleaseKeys keys;
    for (const std::string& pem : pems) keys.public_keys.push_back(crypto::ed25519_public_key(pem));
    return keys;
}

class ReleaseSignature : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::ServiceSandbox sandbox;
    test::ReleaseShelf shelf{sandbox, dir / "shelf", sandbox.http_url()};
    const Json manifest = manifest_to_dict(
        "0.2.76", {ReleaseFile{"a.dll", std::string(64, 'a'), 1, "https://cdn.example/a"}});

    // Publishes the manifest signed with the keys; answers its address.
    std::string publish(const std::vector<std::string>& pems) {
        const fs::path path = dir / "shelf/m.json";
        save_manifest(path, manifest);
        if (!pems.empty()) write_release_signature(path, pems);
        return sandbox.http_url() + "/releases/m.json";
    }

    std::string failure(const std::string& address, const ReleaseKeys& keys) {
        try {
            signed_fetch(fetch_json_with(5s), keys)(address);
        } catch (const UpdatePreparationError& error) {
            return error.what();
        }
        return "<no error>";
    }
};

TEST_F(ReleaseSignature, AcceptsASignatureOfAnyBuiltInKeySoKeysCanBeRotated) {
    const struct {
        const char* name;
        std::vector<std::string> signers;
        ReleaseKeys trusted;
    } accepted[] = {
        {"the one key", {PUBLISHER}, keys_of({PUBLISHER})},
        {"signed by the new key, the old one still built in",
         {PUBLISHER},
         keys_of({STRANGER, PUBLISHER})},
        {"signed by the old and the new key", {STRANGER, PUBLISHER}, keys_of({PUBLISHER})},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.name);
        const std::string address = publish(c.signers);
        EXPECT_EQ(signed_fetch(fetch_json_with(5s), c.trusted)(address), manifest);
    }
}

TEST_F(ReleaseSignature, RefusesUnsignedChangedAndForeignDocuments) {
    const ReleaseKeys trusted = keys_of({PUBLISHER});
    const std::string unsigned_address = publish({});
    EXPECT_EQ(failure(unsigned_address, trusted),
              "更新信息缺少发布签名，已拒绝：" + unsigned_address);

    const std::string foreign = publish({STRANGER});
    EXPECT_EQ(failure(foreign, trusted), "更新信息的发布签名无效，已拒绝：" + foreign);

    const std::string changed = publish({PUBLISHER});
    Json altered = manifest;
    altered["files"][0]["url"] = "https://elsewhere.example/a";
    save_manifest(dir / "shelf/m.json", altered);
    EXPECT_EQ(failure(changed, trusted), "更新信息的发布签名无效，已拒绝：" + changed);

    test::write_file(dir / "shelf/m.json.sig", "{\"format\": 1, \"algorithm\": \"rsa\"}");
    save_manifest(dir / "shelf/m.json", manifest);
    EXPECT_EQ(failure(changed, trusted), "更新信息的发布签名无效，已拒绝：" + changed);
}

TEST_F(ReleaseSignature, ABuildWithoutKeysTakesUnsignedDocuments) {
    const std::string address = publish({});
    EXPECT_EQ(signed_fetch(fetch_json_with(5s), ReleaseKeys{})(address), manifest);
}

TEST_F(ReleaseSignature, TheTestBuildTrustsTheTestOnlyKey) {
    EXPECT_EQ(built_in_release_keys().public_keys, keys_of({PUBLISHER}).public_keys);
    // What the shelf publishes passes the programs' own fetch.
    const std::string address = shelf.routes_url();
    EXPECT_TRUE(checked_fetch_json_with(5s)(address).contains("routes"));
}

TEST(ReleaseKeysText, ReadsTheConfiguredListAndRefusesAnythingElse) {
    const std::string raw = crypto::ed25519_public_key(PUBLISHER);
    const std::string encoded = crypto::base64url_encode(raw);
    EXPECT_EQ(release_keys_from_text(" " + encoded + " ; ;" + encoded).public_keys,
              (std::vector<std::string>{raw, raw}));
    EXPECT_TRUE(release_keys_from_text("").public_keys.empty());
    EXPECT_THROW(release_keys_from_text("abc"), std::invalid_argument);
    EXPECT_THROW(release_keys_from_text(encoded.substr(4)), std::invalid_argument);
}

TEST(SignatureAddress, LiesBesideTheDocumentBeforeAnyQuery) {
    EXPECT_EQ(signature_address("https://u.example/m.json"), "https://u.example/m.json.sig");
    EXPECT_EQ(signature_address("https://u.example/m.json?v=2"),
              "https://u.example/m.json.sig?v=2");
}

}  // namespace
}  // namespace kestrova::update
