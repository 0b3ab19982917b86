/*
 * Turns the argument vector into a run mode, keeps a single preview alive through a file lock, and
 * wraps the run in an error guard. ParseCommandLine reads only the switch letter, and for /p and
 * /a it reads a third argument through AtolWindowId as a window id. A choice whose Mode stays
 * empty tells the caller to exit with ExitCode. PreviewInstanceLock::Acquire prepares a private
 * /tmp folder only when there is no runtime folder, then holds an exclusive flock through fd_
 * until the object is destroyed.
 */
#include "saver/StartUp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/Exception.h"
#include "platform/vcl/Components.h"

namespace qlx {

std::uint32_t AtolWindowId(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    // Only one sign is taken, so a second sign stops the digit loop: "+-5" gives 0.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic wraps as the 32-bit long of the original runtime did.
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    // Negation wraps modulo 2^32, so "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

CommandLineChoice ParseCommandLine(int argc, const char* const* argv) {
    CommandLineChoice choice;
    // argc is tested first, so argv[1] is read only when it exists; an empty argument has '\0' as
    // its first character and also means configure.
    if (argc < 2 || (argv[1][0] != '-' && argv[1][0] != '/')) {
        choice.Mode = TRunMode::Configure;
        return choice;
    }
    // Only the switch letter counts: the control panel passes "/c:1234".
    switch (argv[1][1]) {
        case 's':
        case 'S':
            choice.Mode = TRunMode::Saver;
            break;
        case 'c':
        case 'C':
            choice.Mode = TRunMode::Configure;
            break;
        case 'a':
        case 'A':
            choice.Mode = TRunMode::ChangePassword;
            // With any other count of arguments, OwnerGiven stays false and the foreground window
            // becomes the owner.
            if (argc == 3) {
                choice.PreviewParent = AtolWindowId(argv[2]);
                choice.OwnerGiven = true;
            }
            break;
        case 'p':
        case 'P':
            // /p with no window argument, or with extra ones, leaves Mode empty and gives exit
            // code -1.
            if (argc == 3) {
                choice.Mode = TRunMode::Preview;
                choice.PreviewParent = AtolWindowId(argv[2]);
            } else {
                choice.ExitCode = -1;
            }
            break;
        default:
            choice.ExitCode = -1;
            break;
    }
    return choice;
}

namespace {

// A folder of our own in /tmp: created private, and refused when someone
// else made it first or it is not a plain folder.
bool PrivateTmpFolder(const std::string& dir) {
    // EEXIST is accepted so a folder left by an earlier run is reused; the checks below decide
    // whether it may be.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow links, so a symlink in the folder's place fails S_ISDIR.
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string FallbackFolder() {
    return "/tmp/qlx-" + std::to_string(::getuid());
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored: "run/user" gives "", and the /tmp fallback is used.
    return runtime && runtime[0] == '/' ? std::string(runtime) : std::string();
}

}  // namespace

std::string PreviewInstanceLock::Path() {
    const std::string runtime = RuntimeFolder();
    if (!runtime.empty()) return runtime + "/qlx-Velmora.lock";
    return FallbackFolder() + "/Velmora.lock";
}

PreviewInstanceLock::~PreviewInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

PreviewInstanceLock::Result PreviewInstanceLock::Acquire() {
    // The folder is prepared only in the case where Path() will choose the fallback.
    if (RuntimeFolder().empty() && !PrivateTmpFolder(FallbackFolder())) return Result::Unavailable;
    const std::string path = Path();

    // O_NOFOLLOW refuses a symlink at the lock path, and O_CLOEXEC keeps child processes from
    // inheriting the descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another open file already holds the lock, so Busy; every other failure
        // counts as Unavailable.
        return error == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
    }
    // The old descriptor is closed only once the new lock is held, so the object keeps at most one
    // descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return Result::Acquired;
}

PasswordProvider* SystemPasswordProvider() {
    return nullptr;
}

void RunChangePassword(const CommandLineChoice& choice, PasswordProvider* provider) {
    if (!provider) return;
    const std::uintptr_t owner =
        choice.OwnerGiven ? choice.PreviewParent : provider->ForegroundWindow();
    provider->ChangePassword(owner);
}

int RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& e) {
        Application().ShowException(e);
    }
    // Only Exception is caught; any other error propagates out of this function.
    return 0;
}

}  // namespace qlx
