#include <gtest/gtest.h>

#include <sodium.h>

#include <functional>

#include "settings/Password.h"

namespace qlx {
namespace {

TEST(PasswordTest, HashRoundTrip) {
    const std::string password = "pa\xE3\x81\x82ss";  // not only ASCII
    const std::string first = HashPassword(password);
    const std::string second = HashPassword(password);
    EXPECT_NE(first, second) << "each hash must have a fresh salt";
    for (const std::string& stored : {first, second}) {
        EXPECT_TRUE(stored.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << stored;
        EXPECT_FALSE(IsLegacyPasswordValue(stored));
        EXPECT_TRUE(CanVerifyPassword(stored));
        EXPECT_TRUE(CheckPassword(password, stored));
    }
    for (const std::string& wrong :
         {std::string(), std::string("pa"), password + "x", std::string("PA\xE3\x81\x82SS")}) {
        EXPECT_FALSE(CheckPassword(wrong, first));
    }
}

TEST(PasswordTest, UnverifiableStoredValuesMatchNothing) {
    const std::string good = HashPassword("");
    ASSERT_TRUE(CheckPassword("", good));
    const std::string cases[] = {
        "",                                          // no password stored
        "ABCD",                                      // legacy: no base character code is shipped
        "$argon2id$",                                // the prefix alone
        "$argon2id$v=19$m=65536,t=2,p=1$AAAA$BBBB",  // salt and hash too short
        good.substr(0, good.rfind('$') + 1),         // the hash itself missing
        good.substr(0, 20),                          // cut inside the parameters
        good + std::string(1, '\0') + "x",  // bytes after a NUL would be invisible to libsodium
        "$argon2d$" + good.substr(10),      // a variant libsodium does not verify reads as legacy
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(CanVerifyPassword(stored));
        EXPECT_FALSE(CheckPassword("", stored));
        EXPECT_FALSE(CheckPassword("ABCD", stored));
    }
    // A tag cut to 40 characters still decodes (Argon2 allows shorter tags),
    // so it reads as a hash; it must still not match the password it came from.
    EXPECT_FALSE(CheckPassword("", good.substr(0, good.size() - 3)));
}

// The legacy encoder, written from the rule the decoder undoes: each character
// is the base plus the byte's position plus one half of the byte.
std::string EncodeLegacy(const std::string& password, unsigned char base) {
    std::string out;
    for (std::size_t i = 0; i < password.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(password[i]);
        out.push_back(static_cast<char>(base + i + (b >> 4)));
        out.push_back(static_cast<char>(base + i + (b & 15)));
    }
    return out;
}

TEST(PasswordTest, StoredCostsBeyondTheLimitsAreRefusedWithoutRunningThem) {
    const std::string good = HashPassword("secret");
    ASSERT_TRUE(good.starts_with("$argon2id$v=19$m=65536,t=2,p=1$"));
    const std::string tail = good.substr(std::string("$argon2id$v=19$m=65536,t=2,p=1").size());
    // A hand-edited file asking for 4 GiB or thousands of passes would make
    // each unlock attempt take minutes; such values verify nothing at once.
    for (const char* params : {"m=4194304,t=2,p=1", "m=65536,t=4000,p=1",
                               "m=99999999999999999999,t=2,p=1", "t=2,p=1"}) {
        const std::string stored = std::string("$argon2id$v=19$") + params + tail;
        EXPECT_FALSE(CanVerifyPassword(stored)) << params;
        EXPECT_FALSE(CheckPassword("secret", stored)) << params;
    }
}

// Hashes that other tools made with libsodium's own presets or defaults must
// protect the saver as ours do; a value that parsed but cost more than our
// limits used to switch the password off without a word.
TEST(PasswordTest, EveryPresetOfLibsodiumVerifies) {
    ASSERT_GE(sodium_init(), 0);
    using Hasher = std::function<int(char*, const char*, unsigned long long)>;
    const struct {
        const char* Name;
        Hasher Hash;
    } presets[] = {
        {"crypto_pwhash_str defaults",
         [](char* out, const char* p, unsigned long long n) {
             return crypto_pwhash_str(out, p, n, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                      crypto_pwhash_MEMLIMIT_INTERACTIVE);
         }},
        {"argon2id moderate",
         [](char* out, const char* p, unsigned long long n) {
             return crypto_pwhash_argon2id_str(out, p, n, crypto_pwhash_argon2id_OPSLIMIT_MODERATE,
                                               crypto_pwhash_argon2id_MEMLIMIT_MODERATE);
         }},
        {"argon2i interactive",
         [](char* out, const char* p, unsigned long long n) {
             return crypto_pwhash_argon2i_str(out, p, n, crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                              crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE);
         }},
        {"argon2i moderate",
         [](char* out, const char* p, unsigned long long n) {
             return crypto_pwhash_argon2i_str(out, p, n, crypto_pwhash_argon2i_OPSLIMIT_MODERATE,
                                              crypto_pwhash_argon2i_MEMLIMIT_MODERATE);
         }},
    };
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.Name);
        char out[crypto_pwhash_STRBYTES];
        ASSERT_EQ(preset.Hash(out, "secret", 6), 0);
        const std::string stored = out;
        EXPECT_FALSE(IsLegacyPasswordValue(stored));
        EXPECT_TRUE(CanVerifyPassword(stored));
        EXPECT_TRUE(CheckPassword("secret", stored));
        EXPECT_FALSE(CheckPassword("secreT", stored));
    }

    // The "sensitive" presets take a gigabyte and seconds to run, so only
    // their parameters are put to the test: they are within the limits, and
    // one step past the dearest of them is not.
    const std::string good = HashPassword("secret");
    const std::string tail = good.substr(std::string("$argon2id$v=19$m=65536,t=2,p=1").size());
    const struct {
        const char* Head;
        bool Verifiable;
    } costs[] = {
        {"$argon2id$v=19$m=1048576,t=4,p=1", true},  // argon2id sensitive
        {"$argon2i$v=19$m=524288,t=8,p=1", true},    // argon2i sensitive
        {"$argon2id$v=19$m=1048576,t=8,p=1", true},
        {"$argon2id$v=19$m=1048577,t=4,p=1", false},
        {"$argon2i$v=19$m=524288,t=9,p=1", false},
    };
    for (const auto& cost : costs) {
        SCOPED_TRACE(cost.Head);
        EXPECT_EQ(CanVerifyPassword(cost.Head + tail), cost.Verifiable);
    }
}

TEST(PasswordTest, LegacyValuesDecodeByPairs) {
    const struct {
        const char* Name;
        std::string Stored;
        unsigned char Base;
        std::optional<std::string> Expected;
    } cases[] = {
        {"hand-computed", "EBFD", 'A', "AB"},
        {"empty", "", 'A', ""},
        {"odd is malformed", "EBF", 'A', std::nullopt},
        {"odd beyond the eighth pair is still malformed", EncodeLegacy("abcdefgh", '0') + "x", '0',
         std::nullopt},
        {"18 characters: the ninth pair is ignored", EncodeLegacy("12345678Z", '0'), '0',
         "12345678"},
        {"codes wrap like bytes", EncodeLegacy(std::string("\xFF\x00\x80zzzz\xFF", 8), 0xF0), 0xF0,
         std::string("\xFF\x00\x80zzzz\xFF", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DecodeLegacyPassword(c.Stored, c.Base), c.Expected);
    }
    EXPECT_EQ(EncodeLegacy("12345678Z", '0').size(), 18u);
}

TEST(PasswordTest, LegacyFormCannotLookLikeTheHashForm) {
    // Within the first sixteen characters every code lies in base..base+22,
    // but "$argon2id$" spans '$'..'r'; so no base can produce the prefix.
    for (unsigned base = 0; base < 256; ++base) {
        const std::string stored =
            EncodeLegacy("\xFF\xFF\xFF\xFF\xFF", static_cast<unsigned char>(base));
        EXPECT_TRUE(IsLegacyPasswordValue(stored));
    }
    EXPECT_TRUE(IsLegacyPasswordValue("$argon2i"));
    EXPECT_FALSE(IsLegacyPasswordValue("$argon2id$"));
}

}  // namespace
}  // namespace qlx
