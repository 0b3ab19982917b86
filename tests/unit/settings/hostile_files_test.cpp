// Settings files as a user's tools, or someone who means harm, leave them:
// a byte-order mark, a FIFO or device in the file's place, a symbolic link,
// a read-only file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/base/Exception.h"
#include "platform/base/RegularFile.h"
#include "platform/ini/IniFile.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
namespace fs = std::filesystem;

// The UTF-8 byte-order mark that some editors put at the start of a text file.
const std::string Bom = "\xEF\xBB\xBF";

// Runs f, which must finish quickly; a FIFO that blocks it is then opened
// for writing and closed again, so a failing test still ends.
template <class F>
auto Quickly(const std::string& fifo, F f) {
    // Runs on its own thread, so a call stuck opening the FIFO only delays this wait.
    auto result = std::async(std::launch::async, f);
    if (result.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << fifo;
        // Opening the other end without blocking lets a reader or writer stuck in open carry on;
        // when nobody waits, the write-side open just fails and is ignored.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (rd >= 0) ::close(rd);
    }
    // get waits for f and rethrows anything it threw, which is how EXPECT_THROW below sees the
    // exception from the worker thread.
    return result.get();
}

TEST(IniHostileFiles, ByteOrderMarkIsSkippedOnReadAndKeptOnWrite) {
    TempDir dir;
    const std::string path = dir / "QLX.ini";
    // The mark must be skipped, or the first section header would not be recognised.
    WriteBytes(path, Bom + "[PASS]\r\nPS=YES\r\n[MAIN_SEL]\r\nMSEL=3\r\n");
    EXPECT_EQ(TIniFile(path).ReadString("PASS", "PS", "NO"), "YES");
    EXPECT_EQ(TIniFile(path).ReadString("MAIN_SEL", "MSEL", "1"), "3");

    // Changing a key in place keeps the mark and the file's CRLF line ends.
    TIniFile(path).WriteString("PASS", "PS", "NO");
    EXPECT_EQ(ReadBytes(path), Bom + "[PASS]\r\nPS=NO\r\n[MAIN_SEL]\r\nMSEL=3\r\n");
    // A section that is not there yet is appended with LF line ends only.
    TIniFile(path).WriteString("NEW", "K", "1");
    EXPECT_EQ(ReadBytes(path), Bom + "[PASS]\r\nPS=NO\r\n[MAIN_SEL]\r\nMSEL=3\r\n[NEW]\nK=1\n");

    // A file without one gets none, and a mark in the middle is just bytes.
    WriteBytes(path, "[A]\nk=" + Bom + "\n");
    TIniFile(path).WriteString("A", "j", "2");
    EXPECT_EQ(ReadBytes(path), "[A]\nk=" + Bom + "\nj=2\n");
    // A mark after the start is part of the value and reads back unchanged.
    EXPECT_EQ(TIniFile(path).ReadString("A", "k", ""), Bom);
}

TEST(IniHostileFiles, SpecialFilesReadAsDefaultsAndAreNeverReplaced) {
    TempDir dir;
    const std::string fifo = dir / "QLX.ini";
    // A FIFO stands where the settings file would be; with no writer, a blocking open for reading
    // would never return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Quickly(fifo, [&] { return TIniFile(fifo).ReadString("S", "K", "dflt"); }), "dflt");
    EXPECT_THROW(Quickly(fifo, [&] { TIniFile(fifo).WriteString("S", "K", "v"); }),
                 EIniFileException);
    // lstat, not stat, so the check sees the entry itself: still a FIFO, not a regular file that
    // replaced it.
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A link to an endless device must not eat memory until the end.
    const std::string zero = dir / "zero.ini";
    // Reached through a link, so the name looks like an ordinary file while reading it would never
    // reach an end.
    fs::create_symlink("/dev/zero", zero);
    EXPECT_EQ(TIniFile(zero).ReadString("S", "K", "dflt"), "dflt");
    EXPECT_THROW(TIniFile(zero).WriteString("S", "K", "v"), EIniFileException);
}

TEST(IniHostileFiles, WriteFollowsSymbolicLinksToTheirFile) {
    struct LinkCase {
        const char* Name;
        std::string Target;  // as written into the link
        bool TargetExists;
    };
    const LinkCase cases[] = {
        {"relative link", "dotfiles/QLX.ini", true},
        {"absolute link", "", true},  // filled with the absolute path below
        {"link to a file not made yet", "dotfiles/QLX.ini", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        fs::create_directory(dir / "dotfiles");
        const std::string real = dir / "dotfiles/QLX.ini";
        if (c.TargetExists) {
            WriteBytes(real, "[S]\nK=old\n");
            ::chmod(real.c_str(), 0640);
        }
        const std::string link = dir / "QLX.ini";
        // An empty Target means the absolute path of the real file.
        fs::create_symlink(c.Target.empty() ? real : c.Target, link);

        TIniFile(link).WriteString("S", "K", "new");
        // The link is kept and the text lands in its target, not in a new file put where the link
        // was.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadBytes(real), "[S]\nK=new\n");
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        // An existing target keeps its mode; a file the write has to create gets 0600.
        EXPECT_EQ(st.st_mode & 0777, c.TargetExists ? 0640u : 0600u);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dotfiles"), fs::directory_iterator()),
                  1)
            << "temporary file left behind";
    }

    TempDir dir;
    // A link that points to itself can never resolve; the write must fail rather than replace it.
    fs::create_symlink("loop.ini", dir / "loop.ini");
    EXPECT_THROW(TIniFile(dir / "loop.ini").WriteString("S", "K", "v"), EIniFileException);
}

TEST(IniHostileFiles, ReplacedFileKeepsItsModeAndReadOnlyFileIsRefused) {
    for (const mode_t mode : {0600u, 0644u, 0660u}) {
        TempDir dir;
        const std::string path = dir / "QLX.ini";
        WriteBytes(path, "[S]\nK=old\n");
        ::chmod(path.c_str(), mode);
        TIniFile(path).WriteString("S", "K", "new");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The 07777 mask also keeps the setuid, setgid and sticky bits in the comparison, so none
        // may appear after the replace.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    // Each mode lacks owner write; 0044 lacks owner read as well.
    for (const mode_t mode : {0400u, 0444u, 0044u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string path = dir / "QLX.ini";
        const std::string old = "[S]\nK=old\n";
        WriteBytes(path, old);
        ::chmod(path.c_str(), mode);
        try {
            TIniFile(path).WriteString("S", "K", "new");
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), "QLX.ini に書き込めません");
        }
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(ReadBytes(path), old);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);  // the file itself was not replaced
    }
}

TEST(RegularFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
    TempDir dir;
    WriteBytes(dir / "small", "12345");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // A link to a regular file is followed and reads as Ok.
    fs::create_symlink(dir / "small", dir / "link");
    struct Case {
        std::string Path;
        std::size_t Limit;
        RegularFileStatus Expected;
    } const cases[] = {
        {dir / "small", 5, RegularFileStatus::Ok},
        {dir / "link", 5, RegularFileStatus::Ok},
        {dir / "small", 4, RegularFileStatus::TooLarge},
        {dir / "absent", 5, RegularFileStatus::Missing},
        {dir / "small/below", 5, RegularFileStatus::Missing},
        {dir / "fifo", 5, RegularFileStatus::NotRegular},
        {dir / "folder", 5, RegularFileStatus::NotRegular},
        {"/dev/zero", 5, RegularFileStatus::NotRegular},
        {"/dev/null", 5, RegularFileStatus::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // For every status other than Ok the bytes must stay empty.
        FileBytes bytes;
        // Quickly guards the FIFO case, which would hang if the FIFO were opened for a blocking
        // read.
        EXPECT_EQ(Quickly(dir / "fifo", [&] { return ReadRegularFile(c.Path, c.Limit, bytes); }),
                  c.Expected);
        EXPECT_EQ(bytes.View(), c.Expected == RegularFileStatus::Ok ? "12345" : "");
    }
}

}  // namespace
}  // namespace qlx
