#pragma once

#include <optional>
#include <string>

namespace qlx {

// The stored text of a new password: an Argon2id hash with a fresh salt, in
// libsodium's text form "$argon2id$v=19$m=...,t=...,p=...$<salt>$<hash>".
std::string HashPassword(const std::string& password);

// True when typed is the password behind stored: an Argon2id or Argon2i hash
// in libsodium's text form, or a legacy value. An empty stored text, a legacy
// value without a configured base, an unparseable hash and one whose cost
// lies beyond the dearest of libsodium's presets match nothing.
bool CheckPassword(const std::string& typed, const std::string& stored);

// True when stored can ever match a password (the saver treats a value that
// cannot as the password being off, so it can always be closed, and says so
// on standard error).
bool CanVerifyPassword(const std::string& stored);

// Legacy values are everything that does not start with "$argon2id$" or
// "$argon2i$".
bool IsLegacyPasswordValue(const std::string& stored);

// The password bytes behind a legacy value written with the given base
// character code, or nothing when the value is malformed (an odd number of
// characters). Only the first eight pairs count. The caller wipes the result.
std::optional<std::string> DecodeLegacyPassword(const std::string& stored, unsigned char base);

}  // namespace qlx
