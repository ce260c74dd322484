#include <gtest/gtest.h>

#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"
#include "crypto/sha256.h"
#include "support/temp_dir.h"

namespace kestrova::crypto {
namespace {

TEST(Sha256, KnownDigestsOfBytesAndFiles) {
    const struct {
        std::string bytes;
        std::string hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // One million "a": crosses the file reader's chunk boundary many times.
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    test::TempDir temp;
    for (const auto& c : cases) {
        EXPECT_EQ(sha256_hex(c.bytes), c.hex);
        test::write_file(temp / "file.bin", c.bytes);
        EXPECT_EQ(sha256_file_hex(temp / "file.bin"), c.hex);
    }
}

TEST(Sha256, MissingFileThrowsNamingIt) {
    test::TempDir temp;
    try {
        sha256_file_hex(temp / "missing.pdf");
        ADD_FAILURE() << "no error";
    } catch (const CryptoError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.pdf"), std::string::npos);
    }
}

TEST(SecureRandom, GivesTheRequestedLengthAndFreshBytes) {
    EXPECT_EQ(secure_random_bytes(0), "");
    const std::string a = secure_random_bytes(32);
    EXPECT_EQ(a.size(), 32U);
    EXPECT_NE(a, secure_random_bytes(32));
}

}  // namespace
}  // namespace kestrova::crypto
