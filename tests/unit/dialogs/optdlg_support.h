#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "dialogs/OptDlg.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx::test {

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
  public:
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The options dialog on the headless backend, with a settings folder of its
// own: no file until a test writes one, and no system-wide file behind it.
class OptDialogTest : public ::testing::Test {
  protected:
    std::string IniPath() const { return dir / "qlx/QLX.ini"; }

    void WriteIni(const std::string& text) {
        std::filesystem::create_directories(dir.Path() / "qlx");
        WriteBytes(IniPath(), text);
    }

    TOptDialog& Open() {
        dialog = Application().CreateForm<TOptDialog>();
        return *dialog;
    }

    TempDir dir;
    EnvOverride home{"XDG_CONFIG_HOME", dir.Path().string()};
    EnvOverride system{"XDG_CONFIG_DIRS", (dir.Path() / "no-system-files").string()};
    HeadlessBackend hb;
    TOptDialog* dialog = nullptr;
};

}  // namespace qlx::test
