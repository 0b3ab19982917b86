#include "settings/Password.h"

#include <sodium.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

#include "platform/base/Exception.h"

namespace qlx {

namespace {

// The two Argon2 variants libsodium writes in its text form. Argon2id is
// ours; Argon2i values come from other tools that use libsodium's own
// defaults or presets, and verify just as well.
constexpr std::string_view Argon2idPrefix = "$argon2id$";
constexpr std::string_view Argon2iPrefix = "$argon2i$";

enum class Variant { Argon2id, Argon2i };

std::optional<Variant> VariantOf(const std::string& stored) {
    if (stored.starts_with(Argon2idPrefix)) return Variant::Argon2id;
    if (stored.starts_with(Argon2iPrefix)) return Variant::Argon2i;
    return std::nullopt;
}

// Values from earlier installations can only be read with the character code
// they were written with, and none is shipped: legacy values verify nothing
// and only hashed values work.
constexpr std::optional<unsigned char> LegacyBase = std::nullopt;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A text libsodium may be handed: it ends at its first NUL and fits the
// library's buffer.
bool IsHashText(const std::string& stored) {
    return VariantOf(stored) && stored.size() < crypto_pwhash_STRBYTES &&
           stored.find('\0') == std::string::npos;
}

// The cost a stored hash may ask for. The parameters are read from the
// settings file, so a hand-edited value could otherwise make every unlock
// attempt take many gigabytes and minutes. The limits are the dearest of
// libsodium's presets for either variant (Argon2id "sensitive": 1 GiB;
// Argon2i "sensitive": 8 passes), so every hash that libsodium's presets
// or its defaults produce verifies; ours are far below them.
constexpr unsigned long long MaxMemoryKiB =
    std::max<unsigned long long>(crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE,
                                 crypto_pwhash_argon2i_MEMLIMIT_SENSITIVE) /
    1024;
constexpr unsigned long long MaxPasses = std::max<unsigned long long>(
    crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE, crypto_pwhash_argon2i_OPSLIMIT_SENSITIVE);

// The number after key= in the parameter list "m=..,t=..,p=..".
std::optional<unsigned long long> HashParameter(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    unsigned long long value = 0;
    std::size_t i = at + key.size();
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > 1'000'000'000ull) return std::nullopt;  // far past any limit
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

bool CostWithinLimits(const std::string& stored) {
    // "$argon2id$v=19$m=65536,t=2,p=1$salt$hash": the parameters are the
    // third field.
    const std::size_t prefix =
        VariantOf(stored) == Variant::Argon2id ? Argon2idPrefix.size() : Argon2iPrefix.size();
    const std::size_t start = stored.find('$', prefix);
    if (start == std::string::npos) return false;
    const std::size_t end = stored.find('$', start + 1);
    const std::string_view params = std::string_view(stored).substr(
        start + 1, end == std::string::npos ? end : end - start - 1);
    const auto memory = HashParameter(params, "m=");
    const auto passes = HashParameter(params, "t=");
    return memory && passes && *memory <= MaxMemoryKiB && *passes <= MaxPasses;
}

}  // namespace

std::string HashPassword(const std::string& password) {
    if (!SodiumReady()) throw Exception("libsodium を初期化できません");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, password.data(), password.size(),
                                   crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0) {
        // The scheme fails only when it cannot get its working memory.
        throw std::bad_alloc();
    }
    return out;
}

bool CheckPassword(const std::string& typed, const std::string& stored) {
    if (stored.empty()) return false;
    if (const std::optional<Variant> variant = VariantOf(stored)) {
        if (!SodiumReady() || !IsHashText(stored) || !CostWithinLimits(stored)) return false;
        const int verified =
            *variant == Variant::Argon2id
                ? crypto_pwhash_argon2id_str_verify(stored.c_str(), typed.data(), typed.size())
                : crypto_pwhash_argon2i_str_verify(stored.c_str(), typed.data(), typed.size());
        return verified == 0;
    }
    if (!LegacyBase) return false;
    std::optional<std::string> decoded = DecodeLegacyPassword(stored, *LegacyBase);
    if (!decoded) return false;
    bool match = decoded->size() == typed.size() &&
                 (typed.empty() || sodium_memcmp(decoded->data(), typed.data(), typed.size()) == 0);
    sodium_memzero(decoded->data(), decoded->size());
    return match;
}

bool CanVerifyPassword(const std::string& stored) {
    if (stored.empty()) return false;
    if (IsLegacyPasswordValue(stored)) return LegacyBase && stored.size() % 2 == 0;
    // needs_rehash parses the whole text and answers -1 for one it cannot
    // read; the limits passed only decide between 0 and 1.
    if (!SodiumReady() || !IsHashText(stored) || !CostWithinLimits(stored)) return false;
    const int parsed = *VariantOf(stored) == Variant::Argon2id
                           ? crypto_pwhash_argon2id_str_needs_rehash(
                                 stored.c_str(), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE)
                           : crypto_pwhash_argon2i_str_needs_rehash(
                                 stored.c_str(), crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE);
    return parsed >= 0;
}

bool IsLegacyPasswordValue(const std::string& stored) {
    return !VariantOf(stored);
}

std::optional<std::string> DecodeLegacyPassword(const std::string& stored, unsigned char base) {
    if (stored.size() % 2 != 0) return std::nullopt;
    std::string password;
    password.reserve(8);
    for (std::size_t i = 0; i < 8 && 2 * i + 1 < stored.size(); ++i) {
        // Each character is base + position + one half of the byte, high half
        // first; the arithmetic wraps like the byte it yields.
        const unsigned high = static_cast<unsigned char>(stored[2 * i]) - base - i;
        const unsigned low = static_cast<unsigned char>(stored[2 * i + 1]) - base - i;
        password.push_back(static_cast<char>((high * 16 + low) & 0xFF));
    }
    return password;
}

}  // namespace qlx
