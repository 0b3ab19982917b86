#pragma once

#include <stdexcept>
#include <string>

namespace qlx {

// The one family of errors that forms and graphics let escape; main catches
// it, shows the message and ends with exit code 0. Messages are UTF-8.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A picture the graphics classes cannot hold or decode.
class EInvalidGraphic : public Exception {
public:
    EInvalidGraphic() : Exception(kMessage) {}
    explicit EInvalidGraphic(const std::string& message) : Exception(message) {}
    static constexpr const char* kMessage = "画像ﾌｫｰﾏｯﾄが不正です";
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// The settings file could not be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace qlx
