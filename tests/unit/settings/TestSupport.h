#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Services.h"

namespace qlx::test {

// A fresh folder under /tmp, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlx-settings-XXXXXX");
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The file's bytes; nothing when it is missing or not a regular file.
inline std::optional<std::string> ReadBytes(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RecordedBox {
    std::string Text;
    TMsgDlgType Type;
    TMsgDlgBtn Button;
    int HelpContext;
};

class RecordingDialogs : public DialogService {
  public:
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                   int helpContext) override {
        Boxes.push_back({text, type, button, helpContext});
        return button == TMsgDlgBtn::mbNo ? mrNo : mrYes;
    }
    void ShowException(const std::string&, const std::string& message) override {
        Exceptions.push_back(message);
    }
    std::vector<RecordedBox> Boxes;
    std::vector<std::string> Exceptions;
};

// Thrown instead of ending the process, so a test sees the exit code.
struct ProcessExited {
    int Code;
};

class ThrowingProcess : public ProcessService {
  public:
    [[noreturn]] void Exit(int code) override { throw ProcessExited{code}; }
};

// Installs the recording services for one test and puts the old ones back.
class ScopedRecordingServices {
  public:
    ScopedRecordingServices() : saved_(Platform()) {
        Platform().Dialogs = &Dialogs;
        Platform().Process = &Process;
    }
    ~ScopedRecordingServices() { Platform() = saved_; }
    ScopedRecordingServices(const ScopedRecordingServices&) = delete;
    ScopedRecordingServices& operator=(const ScopedRecordingServices&) = delete;

    RecordingDialogs Dialogs;
    ThrowingProcess Process;

  private:
    Services saved_;
};

// Restores one environment variable when the test ends; the two-argument
// form also sets it for the test.
class ScopedEnv {
  public:
    explicit ScopedEnv(std::string name) : name_(std::move(name)) {
        if (const char* v = std::getenv(name_.c_str())) saved_ = v;
    }
    ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) {
        Set(value.c_str());
    }
    ~ScopedEnv() {
        if (saved_)
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace qlx::test
