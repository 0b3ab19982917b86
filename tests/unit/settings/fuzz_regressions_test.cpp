// Stored values the password fuzz target found, kept so the faults stay fixed.

#include <gtest/gtest.h>

#include <string>

#include "settings/Password.h"

namespace qlx {
namespace {

// Genuine hashes of this password, made once with libsodium at the costs
// their parameters name.
const std::string Typed = "qlx-fuzz";

// The fuzzer's hostile values ("m=4194304,t=4000" and "m=8,t=4000000")
// took gigabytes or minutes before they failed to match. These are genuine
// hashes just past the limits, so a check that runs them matches: the test
// fails at once and cheaply if the cost is no longer looked at first, which
// a hostile value with a wrong digest could only show by taking minutes.
TEST(PasswordFuzzRegression, GenuineHashesBeyondTheCostLimitsAreRefused) {
    const char* const beyond[] = {
        // One pass more than allowed, on a tiny memory.
        "$argon2id$v=19$m=8,t=9,p=1$4cW/I+gvpARSgbqyz03Jkg$FxhNxx6NhVZX0pmmYBKNUpPmQLE21SzWkBfyS7SAf9U",
        // Eight KiB more memory than allowed (1 GiB, libsodium's dearest
        // preset), one pass.
        "$argon2id$v=19$m=1048584,t=1,p=1$mTymbOFSNXccfoheKlKMuQ$"
        "Lbla9EQ7D7qCfb43AI92NiZkYd+/cZml/YUa1+KDCLQ",
    };
    for (const char* stored : beyond) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(CheckPassword(Typed, stored));
        // The saver treats the password as off for a value that can never
        // match; calling this one verifiable would lock the user out.
        EXPECT_FALSE(CanVerifyPassword(stored));
    }
}

TEST(PasswordFuzzRegression, GenuineHashAtThePassLimitStillMatches) {
    const std::string stored =
        "$argon2id$v=19$m=8,t=8,p=1$aXhvq7JjQaKl2hdSC1yJLw$J9mhqaakO6b1TrhYxnL+HaPPjDZmeVMla066qCl44Mo";
    EXPECT_TRUE(CanVerifyPassword(stored));
    EXPECT_TRUE(CheckPassword(Typed, stored));
    EXPECT_FALSE(CheckPassword(Typed + "x", stored));
}

}  // namespace
}  // namespace qlx
