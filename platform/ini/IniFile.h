#pragma once

#include <string>

namespace qlx {

// The private-profile INI service: section and key names match
// case-insensitively, blanks around a value are trimmed, a value reads as at
// most 2047 bytes, and a missing file, section or key reads as the default.
// Values are bytes and are returned unchanged. A write changes only its own
// key, keeps every other line, and replaces the file atomically; a failed
// write raises EIniFileException "<file name> に書き込めません".
class TIniFile {
public:
    explicit TIniFile(std::string path);
    const std::string& FileName() const { return path_; }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);

private:
    std::string path_;
};

}  // namespace qlx
