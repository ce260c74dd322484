#include "crypto/fernet.h"

#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crypto/base64url.h"
#include "crypto/crypto_error.h"
#include "support/temp_dir.h"

namespace kestrova::crypto {
namespace {

using nlohmann::json;

json load_vectors(const std::string& name) {
    return json::parse(test::read_file(test::data_dir() / "fernet" / name));
}

// "1985-10-26T01:20:00-07:00" as seconds since 1970.
std::uint64_t unix_seconds(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset_hours = 0,
        offset_minutes = 0;
    char sign = '+';
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &year, &month, &day, &hour, &minute,
                    &second, &sign, &offset_hours, &offset_minutes) != 9) {
        throw std::runtime_error("bad time " + text);
    }
    using namespace std::chrono;
    const auto local = sys_days{std::chrono::year{year} / month / day} + hours{hour} +
                       minutes{minute} + seconds{second};
    const minutes offset{(sign == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes)};
    return static_cast<std::uint64_t>(
        duration_cast<seconds>((local - offset).time_since_epoch()).count());
}

TEST(FernetVectors, GenerateGivesTheReferenceToken) {
    const json vectors = load_vectors("generate.json");
    ASSERT_FALSE(vectors.empty());
    for (const json& vector : vectors) {
        std::string iv;
        for (const json& byte : vector.at("iv")) iv += static_cast<char>(byte.get<int>());
        const Fernet fernet(vector.at("secret").get<std::string>());
        EXPECT_EQ(
            fernet.encrypt(vector.at("src").get<std::string>(), iv, unix_seconds(vector.at("now"))),
            vector.at("token").get<std::string>());
    }
}

TEST(FernetVectors, VerifyGivesTheSource) {
    const json vectors = load_vectors("verify.json");
    ASSERT_FALSE(vectors.empty());
    for (const json& vector : vectors) {
        const Fernet fernet(vector.at("secret").get<std::string>());
        EXPECT_EQ(fernet.decrypt(vector.at("token").get<std::string>()),
                  vector.at("src").get<std::string>());
    }
}

// The stored-credential reader checks no token age: the two entries that are invalid only by
// time decrypt normally, every other entry is refused.
TEST(FernetVectors, InvalidTokensAreRefusedExceptAgeOnlyOnes) {
    const json vectors = load_vectors("invalid.json");
    int age_only = 0;
    for (const json& vector : vectors) {
        const std::string desc = vector.at("desc").get<std::string>();
        const Fernet fernet(vector.at("secret").get<std::string>());
        const auto result = fernet.decrypt(vector.at("token").get<std::string>());
        if (desc.starts_with("far-future TS") || desc == "expired TTL") {
            ++age_only;
            EXPECT_TRUE(result.has_value()) << desc;
        } else {
            EXPECT_FALSE(result.has_value()) << desc;
        }
    }
    EXPECT_EQ(age_only, 2);
}

TEST(Fernet, RoundTripsAndDiffersEachTime) {
    const Fernet fernet(Fernet::generate_key());
    for (const std::string& plain : {std::string("x"), std::string("授权码 abc"),
                                     std::string(16, 'a'), std::string(1000, '\0')}) {
        const std::string a = fernet.encrypt(plain);
        const std::string b = fernet.encrypt(plain);
        EXPECT_NE(a, b);
        EXPECT_EQ(fernet.decrypt(a), plain);
        EXPECT_EQ(fernet.decrypt(b), plain);
    }
}

TEST(Fernet, RefusesTamperedTokensAndForeignKeys) {
    const Fernet fernet(Fernet::generate_key());
    const std::string token = fernet.encrypt("secret");
    EXPECT_FALSE(Fernet(Fernet::generate_key()).decrypt(token).has_value());
    std::string bytes = *base64url_decode(token);
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        std::string damaged = bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        EXPECT_FALSE(fernet.decrypt(base64url_encode(damaged)).has_value()) << "byte " << i;
    }
    EXPECT_FALSE(fernet.decrypt(token.substr(0, token.size() - 4)).has_value());
    EXPECT_FALSE(fernet.decrypt("").has_value());
}

TEST(Fernet, RefusesKeysThatAreNot32Bytes) {
    for (const char* key : {"", "short", "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e",
                            "cw_0x689RpI+jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=",
                            "Y3dfMHg2ODlScEktanRSUjdvRThoX2VRc0tJbXZKYXBMZVNiWHB3RjRlNGFh"}) {
        EXPECT_THROW(Fernet{key}, CryptoError) << key;
    }
}

TEST(Base64Url, EncodesAndDecodesStrictly) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8="}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64url_encode(c.bytes), c.text);
        EXPECT_EQ(base64url_decode(c.text), c.bytes);
    }
    for (const char* bad : {"Zg=", "Z", "Zh==", "Zm9v+A==", "Zm 9v", "Zg==Zg==", "====", "%%%%"}) {
        EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace kestrova::crypto
