// Any bytes as the stored password value of the settings file, checked
// against one fixed typed password. Hash-form values run Argon2 with the
// parameters written in the value itself, so this target is also where a
// hostile value that asks for gigabytes or minutes shows up (as an
// out-of-memory or timeout finding).

#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "settings/Password.h"

namespace {

using qlx::fuzz::Check;

// The password the seed corpus's genuine hash was made from.
const std::string Typed = "qlx-fuzz";

void CheckLegacyDecoding(const std::string& stored) {
    for (unsigned char base : {0x00, 0x41, 0xFF}) {
        const std::optional<std::string> decoded = qlx::DecodeLegacyPassword(stored, base);
        Check(decoded.has_value() == (stored.size() % 2 == 0),
              "legacy decoding disagrees about odd lengths");
        if (decoded) {
            const std::size_t pairs = stored.size() / 2;
            Check(decoded->size() == (pairs < 8 ? pairs : 8), "legacy decoding kept too much");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);

    const bool legacy = qlx::IsLegacyPasswordValue(stored);
    const bool hashForm = stored.starts_with("$argon2id$") || stored.starts_with("$argon2i$");
    Check(legacy != hashForm, "legacy test does not follow the prefixes");
    if (legacy) CheckLegacyDecoding(stored);

    const bool matched = qlx::CheckPassword(Typed, stored);
    const bool verifiable = qlx::CanVerifyPassword(stored);
    // The saver turns the password off for values that can never match; a
    // value that matched and was called unverifiable would lock nobody out
    // but means the two functions read values differently.
    Check(!matched || verifiable, "a value matched that CanVerifyPassword rejects");
    Check(!stored.empty() || (!matched && !verifiable), "the empty value is a password");
    return 0;
}
