/*
 * Decides from argv and the host's variable whether and where a daemon hosts the process, and
 * sends message boxes to standard error. ParseHostedCommandLine uses ParseWindowId for every id it
 * reads, and both dialog methods pass their text through PlainLines. RestoreEndingSignals resets
 * SIGTERM and SIGINT.
 */
#include "saver/Hosted.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace qlx {

std::uintptr_t HostWindow = 0;

std::uint32_t ParseWindowId(const char* text) {
    if (!text || !*text) return 0;
    const char* p = text;
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
        if (!*p) return 0;
    }
    // The 64-bit accumulator lets the check after each digit catch overflow before it wraps:
    // "0x100000000" passes 0xFFFFFFFF on its ninth digit and returns 0.
    std::uint64_t value = 0;
    for (; *p; ++p) {
        unsigned digit = 0;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = static_cast<unsigned>(*p - 'A' + 10);
        else
            return 0;
        value = value * base + digit;
        // X11 ids are 32 bits; a longer number names no window.
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

HostedChoice ParseHostedCommandLine(int argc, const char* const* argv, const char* hostWindow) {
    HostedChoice choice;
    const auto is = [](const char* arg, const char* name) {
        // Both the one-dash form the daemons' own savers take and the GNU form.
        return std::strcmp(arg, name) == 0 || std::strcmp(arg, name + 1) == 0;
    };
    // Exactly one argument must follow the switch. The switch alone, extra arguments or an id that
    // parses to 0 all give Invalid.
    if (argc >= 2 && is(argv[1], "--window-id")) {
        const std::uint32_t id = argc == 3 ? ParseWindowId(argv[2]) : 0;
        if (id == 0) {
            choice.Run = HostedChoice::Kind::Invalid;
        } else {
            choice.Run = HostedChoice::Kind::InWindow;
            choice.Window = id;
        }
        return choice;
    }
    const bool root = argc >= 2 && is(argv[1], "--root");
    if (root && argc != 2) {
        choice.Run = HostedChoice::Kind::Invalid;
        return choice;
    }
    // Any other first argument leaves NotHosted, so the classic switches decide.
    if (argc >= 2 && !root) return choice;

    // An empty command line with a variable that holds no window is the
    // options dialog, as it always was.
    if (const std::uint32_t id = ParseWindowId(hostWindow)) {
        choice.Run = HostedChoice::Kind::InWindow;
        choice.Window = id;
    } else if (root) {
        choice.Run = HostedChoice::Kind::WholeScreen;
    }
    return choice;
}

std::string PlainLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += '\n';
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A CR LF or LF CR pair becomes one LF by skipping its second byte. "\n\n" stays two
        // breaks because next equals c.
        if ((next == '\r' || next == '\n') && next != c) ++i;
    }
    return out;
}

int StandardErrorDialogs::MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgBtn button, int) {
    std::fprintf(stderr, "%s\n", PlainLines(text).c_str());
    std::fflush(stderr);
    // The box counts as answered with its one button, so the caller goes on as if someone had
    // pressed it.
    return ModalResultOf(button);
}

void StandardErrorDialogs::ShowException(const std::string& title, const std::string& message) {
    // An empty title prints as "qlx".
    std::fprintf(stderr, "%s: %s\n", title.empty() ? "qlx" : title.c_str(),
                 PlainLines(message).c_str());
    std::fflush(stderr);
}

void RestoreEndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    // The default action is restored before the unblock, so a signal that arrived while blocked
    // takes that action once delivered.
    for (int sig : {SIGTERM, SIGINT}) {
        ::signal(sig, SIG_DFL);
        sigaddset(&set, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace qlx
