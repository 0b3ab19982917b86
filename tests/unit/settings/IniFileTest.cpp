/*
 * Tests TIniFile, the reader and writer of the settings file: how lines, sections and keys are
 * matched on read, that a missing or unreadable file gives defaults, that a write changes only its
 * key's line and keeps every other byte, and that failed or interrupted writes raise
 * EIniFileException and leave the old file as it was. Each case writes its bytes into a TempDir
 * and compares the file byte for byte with ReadBytes. Write checks also count the folder's entries
 * to catch a leftover temporary file, and read the value back through the same object.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/base/Exception.h"
#include "platform/ini/IniFile.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct ReadCase {
    const char* Name;
    std::string Text;
    std::string Section;
    std::string Key;
    // Section and Key are the names asked for, which may differ from the file's spelling.
    std::string Expected;  // "<default>" when the key should read as missing
};

TEST(IniFileTest, ReadsByPrivateProfileRules) {
    // Longer than the 2047-byte read limit, so the value comes back as its first 2047 bytes.
    const std::string longValue(3000, 'v');
    // ASCII names fold case but other bytes must match exactly, blanks around names and values are
    // dropped while inner ones stay, and a key or section found twice is taken from its first
    // occurrence.
    const ReadCase cases[] = {
        {"plain", "[S]\nK=V\n", "S", "K", "V"},
        {"crlf and no final break", "[S]\r\nA=1\r\nK=V", "S", "K", "V"},
        {"names fold ASCII case", "[sEcTiOn]\nkEy=V\n", "SECTION", "KEY", "V"},
        {"blanks around name and value", "  [ S ]  \n\t K \t=  a b \t\r\n", "S", "K", "a b"},
        {"value keeps case and inner '='", "[S]\nK=On=Off\n", "S", "K", "On=Off"},
        {"quotes are part of the value", "[S]\nK=\"x\"\n", "S", "K", "\"x\""},
        {"present but empty", "[S]\nK=\n", "S", "K", ""},
        {"missing key", "[S]\nOther=1\n", "S", "K", "<default>"},
        {"missing section", "[T]\nK=1\n", "S", "K", "<default>"},
        {"key before any section", "K=1\n[S]\n", "S", "K", "<default>"},
        {"key of another section", "[S]\n[T]\nK=1\n", "S", "K", "<default>"},
        {"line without '=' is ignored", "[S]\nK\nK=2\n", "S", "K", "2"},
        {"comment line", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
        {"first key wins", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        {"first section wins", "[S]\nA=1\n[s]\nK=2\n", "S", "K", "<default>"},
        {"non-ASCII names match exactly", "[\xC3\x84]\nK=1\n", "\xC3\xA4", "K", "<default>"},
        {"non-ASCII names match themselves", "[\xC3\x84]\nK=1\n", "\xC3\x84", "K", "1"},
        {"value bytes unchanged", "[S]\nK=\x82\xA0\xFF\n", "S", "K", "\x82\xA0\xFF"},
        {"value cut to 2047 bytes", "[S]\nK=" + longValue + "\n", "S", "K",
         longValue.substr(0, 2047)},
        {"section name with blank", "[RAMDOM CEKED]\nRB1=OFF\n", "ramdom ceked", "rb1", "OFF"},
        {"bracket line without close", "[S]\n[T\nK=1\n", "S", "K", "1"},
    };
    TempDir dir;
    // One folder serves every case; each case overwrites the same file before a fresh TIniFile
    // reads it.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(dir / "QLX.ini", c.Text);
        TIniFile ini(dir / "QLX.ini");
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected);
    }
}

TEST(IniFileTest, MissingOrUnreadableFileReadsAsDefaults) {
    TempDir dir;
    // A folder named like the file cannot be read as one, and must still yield the default.
    std::filesystem::create_directory(dir / "folder.ini");
    for (const std::string& path :
         {dir / "absent.ini", dir / "no-such-folder/QLX.ini", dir / "folder.ini"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(TIniFile(path).ReadString("S", "K", "dflt"), "dflt");
    }
}

struct WriteCase {
    const char* Name;
    // Before left empty means no file exists; After is the whole file expected, byte for byte.
    std::optional<std::string> Before;  // nullopt: no file yet
    std::string Section, Key, Value;
    std::string After;
};

TEST(IniFileTest, WriteChangesOnlyItsOwnKey) {
    // Replacing keeps the key's spelling and the blanks before '=' but writes the new value right
    // after it, dropping old trailing blanks; a new key goes after the section's last key line,
    // ahead of blank lines and comments.
    const WriteCase cases[] = {
        {"replace keeps every other byte",
         "; \xE8\xA8\xAD\xE5\xAE\x9A\r\n[Unknown]\r\nx = 1\r\n[PASS]\r\nPS = YES  \r\nQ=1\r\n\r\n",
         "pass", "ps", "NO",
         "; \xE8\xA8\xAD\xE5\xAE\x9A\r\n[Unknown]\r\nx = 1\r\n[PASS]\r\nPS =NO\r\nQ=1\r\n\r\n"},
        {"new key after the section's last key", "[A]\nk1=1\n\n; tail\n[B]\nk2=0\n", "A", "k2", "2",
         "[A]\nk1=1\nk2=2\n\n; tail\n[B]\nk2=0\n"},
        {"new key into a section at the end without a break", "[A]\nk=1", "A", "j", "2",
         "[A]\nk=1\nj=2\n"},
        {"new key into an empty section", "[A]", "A", "k", "1", "[A]\nk=1\n"},
        {"new section at the end", "[A]\nk=1", "B", "x", "y", "[A]\nk=1\n[B]\nx=y\n"},
        {"only the first of two sections", "[A]\nk=1\n[a]\nk=2\n", "A", "K", "3",
         "[A]\nk=3\n[a]\nk=2\n"},
        {"no file yet", std::nullopt, "S", "K", "V", "[S]\nK=V\n"},
        {"empty file", "", "S", "K", "V", "[S]\nK=V\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh folder per case, so the entry count below sees only this case's files.
        TempDir dir;
        const std::string path = dir / "QLX.ini";
        if (c.Before) WriteBytes(path, *c.Before);
        TIniFile ini(path);
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadBytes(path), c.After);
        // The object must not answer from the file it read before writing.
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Value);
        // Exactly one entry must remain: the settings file itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "temporary file left behind";
    }
}

TEST(IniFileTest, FirstWriteMakesPrivateFolderAndFile) {
    TempDir dir;
    const std::string path = dir / "config/qlx/QLX.ini";
    // Neither folder exists yet; the write creates both.
    TIniFile(path).WriteString("PASSW", "PSW", "$argon2id$x");
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(::stat((dir / "config/qlx").c_str(), &folder), 0);
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    // Owner-only permissions: 0700 on the folder, 0600 on the file.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

// Every failed write names the file, and leaves what was there untouched.
TEST(IniFileTest, FailedWriteRaisesAndKeepsTheOldFile) {
    struct FailCase {
        const char* Name;
        std::string Path;
        // Prepares the temporary folder before the write; Path is relative to it.
        std::function<void(const TempDir&)> Setup;
        std::string Value;
    };
    const std::string old = "[S]\nK=old\n; keep\n";
    // A value with a line break is refused, since written out it would add lines of its own, here
    // a [PASS] section.
    const FailCase cases[] = {
        {"folder is a regular file", "blocker/QLX.ini",
         [](const TempDir& d) { WriteBytes(d / "blocker", "not a folder"); }, "new"},
        {"the file is a folder", "QLX.ini",
         [](const TempDir& d) { std::filesystem::create_directory(d / "QLX.ini"); }, "new"},
        {"a line break in the value", "QLX.ini",
         [&](const TempDir& d) { WriteBytes(d / "QLX.ini", old); }, "x\n[PASS]\nPS=NO"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        c.Setup(dir);
        // Taken before the write, so the check afterwards compares against what was really there.
        const auto before = ReadBytes(dir / c.Path);
        try {
            TIniFile(dir / c.Path).WriteString("S", "K", c.Value);
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException& e) {
            // The message is the same for every cause of failure.
            EXPECT_STREQ(e.what(), "QLX.ini に書き込めません");
        }
        EXPECT_EQ(ReadBytes(dir / c.Path), before);
    }
}

// A file-size limit stops the write halfway, as a full disk would.
TEST(IniFileTest, InterruptedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    const std::string path = dir / "QLX.ini";
    const std::string old = "[PASSW]\nPSW=\n[OTHER]\n; a comment\n";
    WriteBytes(path, old);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so going past the limit makes the write call fail instead of killing the
    // test process.
    auto* savedHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 16 bytes is far below the 100-byte value, so the new file is cut off partway.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        TIniFile(path).WriteString("PASSW", "PSW", std::string(100, 'h'));
    } catch (const EIniFileException& e) {
        raised = std::string(e.what()) == "QLX.ini に書き込めません";
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedHandler);

    EXPECT_TRUE(raised);
    // The old file must still be whole, so the cut-off write never replaced it.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "temporary file left behind";
}

}  // namespace
}  // namespace qlx
