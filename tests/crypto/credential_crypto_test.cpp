#include "crypto/credential_crypto.h"

#include <gtest/gtest.h>

#include "crypto/crypto_error.h"
#include "support/temp_dir.h"

namespace kestrova::crypto {
namespace {

namespace fs = std::filesystem;

TEST(CredentialCrypto, CreatesDirectoryAndPrivateKeyFileOnce) {
    test::TempDir temp;
    const fs::path data_dir = temp / "nested" / "data";
    const CredentialCrypto first(data_dir);
    const fs::path key_path = data_dir / ".secret_key";
    ASSERT_TRUE(fs::is_regular_file(key_path));
    const std::string key = test::read_file(key_path);
    EXPECT_EQ(key.size(), 44U);
    EXPECT_EQ(key.find('\n'), std::string::npos);
#ifndef _WIN32
    EXPECT_EQ(fs::status(key_path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    // No temporary file is left behind, and a second instance reuses the key.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_dir), fs::directory_iterator()), 1);
    const std::string token = first.encrypt("密码");
    const CredentialCrypto second(data_dir);
    EXPECT_EQ(test::read_file(key_path), key);
    EXPECT_EQ(second.decrypt(token), "密码");
}

TEST(CredentialCrypto, EmptyTextStaysEmptyAndBadTokensDecryptToEmpty) {
    test::TempDir temp;
    const CredentialCrypto crypto(temp.path());
    EXPECT_EQ(crypto.encrypt(""), "");
    EXPECT_EQ(crypto.decrypt(""), "");
    const std::string token = crypto.encrypt("abc");
    EXPECT_NE(token, "abc");
    EXPECT_NE(token, crypto.encrypt("abc"));
    EXPECT_EQ(crypto.decrypt(token), "abc");
    for (const std::string& bad : {std::string("plain-device-token"), token.substr(1), token + "A",
                                   std::string("gAAAAA"), std::string(5000, '-')}) {
        EXPECT_EQ(crypto.decrypt(bad), "") << bad;
    }
    test::TempDir other;
    EXPECT_EQ(CredentialCrypto(other.path()).decrypt(token), "");
    // A sound token whose content is no UTF-8 text is no credential either: it would break every
    // JSON body and text field it reached.
    EXPECT_EQ(crypto.decrypt(crypto.encrypt("\xff\xfe\x80")), "");
    EXPECT_EQ(crypto.decrypt(crypto.encrypt("\xe5\xaf")), "");  // a character cut short
}

TEST(CredentialCrypto, KeyFileWithLineEndIsAccepted) {
    test::TempDir temp;
    std::string key;
    {
        const CredentialCrypto crypto(temp.path());
        key = test::read_file(temp / ".secret_key");
    }
    test::write_file(temp / ".secret_key", key + "\r\n");
    const CredentialCrypto crypto(temp.path());
    EXPECT_EQ(crypto.decrypt(crypto.encrypt("x")), "x");
}

TEST(CredentialCrypto, InvalidKeyFileFailsNamingItAndIsKept) {
    for (const std::string& content : {std::string(""), std::string("not a key"),
                                       std::string(44, '%'), std::string("\x00\x01\x02", 3)}) {
        test::TempDir temp;
        const fs::path key_path = temp / ".secret_key";
        test::write_file(key_path, content);
        try {
            const CredentialCrypto crypto(temp.path());
            ADD_FAILURE() << "accepted key file content of size " << content.size();
        } catch (const CryptoError& error) {
            EXPECT_NE(std::string(error.what()).find(key_path.string()), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(test::read_file(key_path), content);
    }
}

}  // namespace
}  // namespace kestrova::crypto
