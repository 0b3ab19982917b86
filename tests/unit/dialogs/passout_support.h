#pragma once

#include <string>

#include "settings/Password.h"

namespace qlx::test {

constexpr const char* RightPassword = "kero8";

// Hashing costs a noticeable fraction of a second; one hash serves every test.
inline const std::string& StoredRightHash() {
    static const std::string hash = HashPassword(RightPassword);
    return hash;
}

}  // namespace qlx::test
