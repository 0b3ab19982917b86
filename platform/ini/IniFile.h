#pragma once

#include <memory>
#include <string>

namespace qlx {

// The private-profile INI service: section and key names match
// case-insensitively (ASCII letters only), blanks around a value are
// trimmed, a value reads as at most 2047 bytes, and a missing file, section
// or key reads as the default. Values are bytes and are returned unchanged;
// quotes around a value are part of it. Lines starting with ';' are
// comments; the first section and the first key of a name win. A UTF-8
// byte-order mark at the start is skipped. Only a regular file is read: a
// FIFO, a device or a file of hundreds of megabytes reads like an
// unreadable one, every key at its default.
// A write changes only its own key, keeps every other line (and a byte-order
// mark), and replaces the file atomically, through a symbolic link to the
// file it names, keeping the replaced file's mode. A failed write, a file
// without its owner's write permission, or a text that holds a line break
// raises EIniFileException "<file name> に書き込めません" and leaves the
// file as it was.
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
