#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "saver/toolkit/Toolkit.h"

// The pieces of start-up that do not need a display: the command line, the
// single preview instance, the system's password provider and the error
// guard around the run.
namespace qlx {

struct CommandLineChoice {
    // Empty: the program ends at once with ExitCode.
    std::optional<TRunMode> Mode;
    int ExitCode = 0;
    // The preview window (/p) or the password provider's owner (/a).
    std::uintptr_t PreviewParent = 0;
    // /a was given an owner window; without one the foreground window owns.
    bool OwnerGiven = false;
};

// Chooses the run mode from the argument vector (argv[0] is the program).
CommandLineChoice ParseCommandLine(int argc, const char* const* argv);

// The decimal number at the start of text by the runtime's atol rules
// (leading blanks, one sign, digits up to the first non-digit, 0 when there
// are none), kept as the 32 bits of a window id: wrapped, not clamped.
std::uint32_t AtolWindowId(const char* text);

// Only one preview runs at a time. The lock is an flock on a file named after
// "Velmora" in the user's runtime folder; the kernel frees it when the
// process dies, however it dies.
class PreviewInstanceLock {
public:
    enum class Result { Acquired, Busy, Unavailable };

    PreviewInstanceLock() = default;
    ~PreviewInstanceLock();
    PreviewInstanceLock(const PreviewInstanceLock&) = delete;
    PreviewInstanceLock& operator=(const PreviewInstanceLock&) = delete;

    // Takes the lock and holds it as long as this object lives.
    Result Acquire();

    // ${XDG_RUNTIME_DIR}/qlx-Velmora.lock, or /tmp/qlx-<uid>/Velmora.lock
    // (a private folder) when there is no runtime folder.
    static std::string Path();

private:
    int fd_ = -1;
};

// The system's screen-saver password dialog. Linux has none; a platform that
// has one supplies it here.
class PasswordProvider {
public:
    virtual ~PasswordProvider() = default;
    virtual std::uintptr_t ForegroundWindow() = 0;
    virtual void ChangePassword(std::uintptr_t owner) = 0;
};

// The provider of this platform, or null when there is none.
PasswordProvider* SystemPasswordProvider();

// The ChangePassword mode: asks the provider, if any; shows nothing otherwise.
void RunChangePassword(const CommandLineChoice& choice, PasswordProvider* provider);

// Runs body; an error of the class library's family that escapes is shown
// with the application's error box. The result is the exit code: 0.
int RunGuarded(const std::function<void()>& body);

}  // namespace qlx
