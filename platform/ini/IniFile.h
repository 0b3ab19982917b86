#pragma once

#include <memory>
#include <string>

namespace qlx {

// The private-profile INI service: section and key names match
// case-insensitively (ASCII letters only), blanks around a value are
// trimmed, a value reads as at most 2047 bytes, and a missing file, section
// or key reads as the default. Values are bytes and are returned unchanged;
// quotes around a value are part of it. Lines starting with ';' are
// comments; the first section and the first key of a name win.
// A write changes only its own key, keeps every other line, and replaces the
// file atomically; a failed write, or one whose text holds a line break,
// raises EIniFileException "<file name> に書き込めません".
//
// The file is parsed once, on the first read, and the parse is kept until
// the next write through this object; changes that another process makes
// in between are not seen. Objects are meant to live for one operation.
class TIniFile {
  public:
    explicit TIniFile(std::string path);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    TIniFile(TIniFile&&) noexcept;
    TIniFile& operator=(TIniFile&&) noexcept;

    const std::string& FileName() const { return path_; }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // The longest value a read returns, in bytes.
    static constexpr std::size_t MaxValueLength = 2047;

  private:
    struct Parsed;
    std::string path_;
    mutable std::unique_ptr<Parsed> parsed_;
};

}  // namespace qlx
