#include "platform/base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace qlx {

RegularFileStatus OpenRegularFile(const std::string& path, std::size_t maxBytes, int& fd) {
    fd = -1;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. O_NOCTTY: a terminal must never become ours by being opened.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return RegularFileStatus::Missing;
        // A device that refuses to open without blocking is not ours to read.
        if (errno == ENXIO || errno == EWOULDBLOCK) return RegularFileStatus::NotRegular;
        return RegularFileStatus::Unreadable;
    }
    struct stat st {};
    RegularFileStatus status = RegularFileStatus::Ok;
    if (::fstat(opened, &st) != 0) {
        status = RegularFileStatus::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        status = RegularFileStatus::NotRegular;
    } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        status = RegularFileStatus::TooLarge;
    } else {
        // Regular files never block; reads from here on are ordinary ones.
        const int flags = ::fcntl(opened, F_GETFL);
        if (flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0)
            status = RegularFileStatus::Unreadable;
    }
    if (status != RegularFileStatus::Ok) {
        ::close(opened);
        return status;
    }
    fd = opened;
    return status;
}

RegularFileStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, FileBytes& out) {
    out = {};
    int fd = -1;
    RegularFileStatus status = OpenRegularFile(path, maxBytes, fd);
    if (status != RegularFileStatus::Ok) return status;
    struct stat st {};
    std::size_t capacity = 1;
    if (::fstat(fd, &st) == 0) capacity = static_cast<std::size_t>(st.st_size) + 1;
    try {
        // One byte more than the file holds, so the end is seen without a
        // second buffer; a file that grows meanwhile is read on, up to the
        // limit.
        out.Data = std::make_unique_for_overwrite<char[]>(capacity);
        for (;;) {
            if (out.Size == capacity) {
                if (capacity > maxBytes) {
                    status = RegularFileStatus::TooLarge;
                    break;
                }
                const std::size_t grown = capacity > maxBytes / 2 ? maxBytes + 1 : capacity * 2;
                auto bigger = std::make_unique_for_overwrite<char[]>(grown);
                std::memcpy(bigger.get(), out.Data.get(), out.Size);
                out.Data = std::move(bigger);
                capacity = grown;
            }
            const ssize_t n = ::read(fd, out.Data.get() + out.Size, capacity - out.Size);
            if (n > 0) {
                out.Size += static_cast<std::size_t>(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                status = RegularFileStatus::Unreadable;
                break;
            }
        }
        if (status == RegularFileStatus::Ok && out.Size > maxBytes)
            status = RegularFileStatus::TooLarge;
    } catch (const std::bad_alloc&) {
        status = RegularFileStatus::TooLarge;
    }
    ::close(fd);
    if (status != RegularFileStatus::Ok) out = {};
    return status;
}

}  // namespace qlx
