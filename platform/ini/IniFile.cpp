#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/RegularFile.h"

namespace qlx {

namespace {

// Only ASCII letters fold; bytes from 0x80 up belong to multibyte characters
// and must compare exactly, or two different names could match.
constexpr unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

struct CiHash {
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : s) {
            h ^= FoldCase(c);
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

struct CiEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (FoldCase(static_cast<unsigned char>(a[i])) !=
                FoldCase(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Calls f(begin, end, next) for every line: [begin, end) is the line without
// its LF and without a CR before it, next is where the following line starts.
// f returns false to stop.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        if (end > pos && text[end - 1] == '\r') --end;
        if (!f(pos, end, next)) return;
        pos = next;
    }
}

// "[name]" with blanks allowed around the brackets and the name.
std::optional<std::string_view> SectionHeader(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
    std::size_t equals;  // offset of '=' in the line
};

// "key=value"; lines without '=' and comment lines starting with ';' carry
// no key.
std::optional<KeyLine> KeyValue(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), eq};
}

enum class ReadStatus { Ok, Missing, Unreadable };

// Past this a settings file is not one the program wrote or a person edited;
// reading it would only hold memory and time hostage.
constexpr std::size_t MaxSettingsBytes = std::size_t(256) << 20;

// A FIFO, a device or a file too large reads like an unreadable file: it
// must never block the start of the program or be replaced by a write.
ReadStatus ReadAll(const std::string& path, FileBytes& out) {
    switch (ReadRegularFile(path, MaxSettingsBytes, out)) {
        case RegularFileStatus::Ok:
            return ReadStatus::Ok;
        case RegularFileStatus::Missing:
            return ReadStatus::Missing;
        default:
            return ReadStatus::Unreadable;
    }
}

// Editors on some systems start a UTF-8 file with a byte-order mark. It is
// no part of the first line, or that line's section would be lost.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string_view WithoutBom(std::string_view text) {
    if (text.starts_with(Utf8Bom)) text.remove_prefix(Utf8Bom.size());
    return text;
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The settings folder holds the password hash, so it is private to the user.
bool MakeFolders(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string prefix = dir.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Where a write to path really lands: a symbolic link (a dotfile manager
// keeps the settings in its own folder and links them here) is followed to
// the file it names, which need not exist yet. Empty when the chain of links
// does not end.
std::string LinkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : DirName(path) + "/" + target;
    }
    return {};
}

// Writes a complete new file beside the old one and renames it over, so a
// reader sees either the old settings or the new ones, never half a file.
// A new file is 0600 (mkstemp's mode): it may hold the password hash. A
// replaced file keeps its own mode, and one that its owner has made
// read-only is refused, as a write into it in place would be.
bool ReplaceFile(const std::string& linkPath, std::string_view data) {
    const std::string path = LinkTarget(linkPath);
    if (path.empty()) return false;
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && ((old.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)) return false;
    std::string dir = DirName(path);
    if (!MakeFolders(dir)) return false;
    std::string temp = dir + "/." + BaseName(path) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = !exists || ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file
    // either way, so it is not an error.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The file's bytes with section/key set to value. Only the key's own line
// changes (or one line is added); every other byte stays as it was.
std::string WithKey(const std::string& content, std::string_view section, std::string_view key,
                    std::string_view value) {
    std::string_view text = content;
    bool inSection = false;
    bool sectionFound = false;
    std::size_t insertAt = 0;
    std::optional<std::string> replaced;
    ForEachLine(text, [&](std::size_t begin, std::size_t end, std::size_t next) {
        std::string_view line = text.substr(begin, end - begin);
        if (auto name = SectionHeader(line)) {
            // Reads use the first section of a name, so writes do too.
            if (inSection) return false;
            if (CiEqual{}(*name, section)) {
                inSection = sectionFound = true;
                insertAt = next;
            }
            return true;
        }
        if (!inSection) return true;
        if (auto kv = KeyValue(line)) {
            if (CiEqual{}(kv->key, key)) {
                // Keep the key as spelled in the file and the line's own ending.
                std::size_t valueStart = begin + kv->equals + 1;
                std::string out;
                out.reserve(content.size() + value.size());
                out.append(text.substr(0, valueStart)).append(value).append(text.substr(end));
                replaced = std::move(out);
                return false;
            }
            insertAt = next;
        }
        return true;
    });
    if (replaced) return std::move(*replaced);

    std::string added;
    bool needsBreak = false;
    if (sectionFound) {
        needsBreak = insertAt == content.size() && !content.empty() && content.back() != '\n';
    } else {
        insertAt = content.size();
        needsBreak = !content.empty() && content.back() != '\n';
    }
    if (needsBreak) added += '\n';
    if (!sectionFound) added.append("[").append(section).append("]\n");
    added.append(key).append("=").append(value).append("\n");
    std::string out = content;
    out.insert(insertAt, added);
    return out;
}

// Where a line starts, for every line whose text (after leading blanks) is
// a section header: found by looking only at the '[' bytes of the file.
template <class F>
void ForEachHeader(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while ((pos = text.find('[', pos)) != std::string_view::npos) {
        std::size_t begin = pos;
        while (begin > 0 && IsBlank(text[begin - 1])) --begin;
        if (begin > 0 && text[begin - 1] != '\n') {
            ++pos;
            continue;
        }
        std::size_t lf = text.find('\n', pos);
        std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (end > begin && text[end - 1] == '\r') --end;
        if (auto name = SectionHeader(text.substr(begin, end - begin))) f(*name, begin, next);
        pos = next;
    }
}

}  // namespace

// The file's bytes with the first section of each name located. A section's
// key lines are listed (key hash and line start, in file order) when it is
// first read, so a read never costs more than one pass over the file, and a
// lookup only walks a compact list, however large the section is.
struct TIniFile::Parsed {
    struct KeyEntry {
        std::size_t hash;
        std::size_t begin;
    };
    struct Section {
        std::size_t begin;
        std::size_t end;
        std::optional<std::vector<KeyEntry>> keys;
    };
    FileBytes bytes;
    std::unordered_map<std::string_view, Section, CiHash, CiEqual> sections;

    explicit Parsed(const std::string& path) {
        // An unreadable file reads like a missing one: every key has its default.
        ReadAll(path, bytes);
        std::string_view text = Text();
        Section* current = nullptr;
        ForEachHeader(text, [&](std::string_view name, std::size_t begin, std::size_t next) {
            if (current) current->end = begin;
            auto [it, inserted] = sections.try_emplace(name, Section{next, text.size(), {}});
            current = inserted ? &it->second : nullptr;
        });
    }

    // Offsets into the file count from after a byte-order mark.
    std::string_view Text() const { return WithoutBom(bytes.View()); }

    std::optional<std::string_view> Find(Section& section, std::string_view key) {
        std::string_view text = Text();
        const auto lineAt = [&](std::size_t begin) {
            std::size_t end = std::min(text.find('\n', begin), section.end);
            if (end > begin && text[end - 1] == '\r') --end;
            return text.substr(begin, end - begin);
        };
        if (!section.keys) {
            std::vector<KeyEntry> keys;
            std::string_view body = text.substr(section.begin, section.end - section.begin);
            ForEachLine(body, [&](std::size_t begin, std::size_t end, std::size_t) {
                if (auto kv = KeyValue(body.substr(begin, end - begin)))
                    keys.push_back({CiHash{}(kv->key), section.begin + begin});
                return true;
            });
            section.keys = std::move(keys);
        }
        const std::size_t hash = CiHash{}(key);
        for (const KeyEntry& entry : *section.keys) {
            if (entry.hash != hash) continue;
            auto kv = KeyValue(lineAt(entry.begin));
            if (kv && CiEqual{}(kv->key, key)) return kv->value;
        }
        return std::nullopt;
    }
};

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}
TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    if (!parsed_) parsed_ = std::make_unique<Parsed>(path_);
    auto s = parsed_->sections.find(section);
    if (s == parsed_->sections.end()) return defaultValue;
    std::optional<std::string_view> value = parsed_->Find(s->second, key);
    if (!value) return defaultValue;
    return std::string(value->substr(0, MaxValueLength));
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    parsed_.reset();
    const auto fail = [&] { return EIniFileException(BaseName(path_) + " に書き込めません"); };
    // A line break would split the entry and plant lines of its own in the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) throw fail();
    FileBytes content;
    // A file that exists but cannot be read must not be replaced by one that
    // holds only this key.
    if (ReadAll(path_, content) == ReadStatus::Unreadable) throw fail();
    // A byte-order mark stays where it was, in front of the first line.
    const std::string_view text = content.View();
    const std::string_view body = WithoutBom(text);
    std::string updated(text.substr(0, text.size() - body.size()));
    updated += WithKey(std::string(body), section, key, value);
    if (!ReplaceFile(path_, updated)) throw fail();
}

}  // namespace qlx
