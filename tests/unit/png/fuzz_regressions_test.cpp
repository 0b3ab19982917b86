// Inputs the PNG fuzz target found, kept so the faults stay fixed.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/base/Exception.h"
#include "png/PNGImage.h"

namespace qlx {
namespace {

struct ChildLoad {
    bool Refused = false;    // the reader raised EInvalidGraphic
    long PeakGrowthKiB = -1;  // how far the peak resident memory rose
};

// Loads the bytes in a child process, so that a reader that does allocate
// without bound cannot take the test process with it, and so that the peak
// of the child's resident memory belongs to this one load.
ChildLoad LoadInChild(const std::string& bytes) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        ChildLoad result;
        try {
            TPNGImage image;
            std::istringstream in(bytes);
            image.LoadFromStream(in);
        } catch (const EInvalidGraphic&) {
            result.Refused = true;
        } catch (...) {
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        result.PeakGrowthKiB = after.ru_maxrss - before.ru_maxrss;
        const bool sent = ::write(fds[1], &result, sizeof result) == sizeof result;
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    ChildLoad result;
    if (::read(fds[0], &result, sizeof result) != sizeof result) result = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return result;
}

// A 99-byte file: a 4 x 3 picture whose first text chunk claims to hold
// 989,855,768 bytes, then ends. libpng only warns about a text chunk above
// its size limit and then allocates and clears a buffer of the claimed size
// before it finds the file too short, so a tiny file cost a gigabyte and
// seconds of work. Every ancillary chunk that libpng stores whole behaves
// the same; the reader has no use for any of them.
std::string OversizedChunk(const char kind[4]) {
    const std::string signatureAndHeader(
        "\x89PNG\r\n\x1a\n"
        "\x00\x00\x00\x0dIHDR\x00\x00\x00\x04\x00\x00\x00\x03\x08\x06\x00\x00\x00\xb4\xf4\xae\xc6",
        33);
    const std::string claimedLength("\x3b\x00\x00\x18", 4);
    const std::string rest(
        "\x43\x6f\x6d\x6d\x65\x6e\x74\x00\x6d\x61\x64\x65\x20\x66\x6f\x72\x20\x66\x75\x7a\x7a\x69"
        "\x6e\x67\x34\xd4\x46\x99\x00\x00\x00\x39\x49\x44\x41\x54\x78\xda\x63\x60\x90\xb5\x0a\x2f"
        "\x99\xb8\xee\xf4\x05\xf5\x53\x53\x74\xae\x42\x60\x82\xd9",
        58);
    return signatureAndHeader + claimedLength + std::string(kind, 4) + rest;
}

TEST(PngFuzzRegression, OversizedAncillaryChunkIsRefusedWithoutItsBuffer) {
    // Nothing in a 99-byte file justifies more than a few pages; the fault
    // touched a gigabyte, so the bound leaves room for any allocator.
    constexpr long BoundKiB = 64 * 1024;
    for (const char* kind : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "pCAL", "sCAL"}) {
        SCOPED_TRACE(kind);
        const std::string file = OversizedChunk(kind);
        ASSERT_EQ(file.size(), 99u);
        const ChildLoad load = LoadInChild(file);
        EXPECT_TRUE(load.Refused);
        EXPECT_GE(load.PeakGrowthKiB, 0);
        EXPECT_LT(load.PeakGrowthKiB, BoundKiB);
    }
}

}  // namespace
}  // namespace qlx
