#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The one way the program reads a file that a user, an editor or an attacker
// may have put in place of the real one. A FIFO would block the open or the
// read for ever, a device like /dev/zero never ends, and a folder or socket
// has no bytes to give: only a regular file is read, and only up to a size
// that the caller names. The check never blocks.
namespace qlx {

enum class RegularFileStatus {
    Ok,
    Missing,     // no such file, or a path through something that is not a folder
    NotRegular,  // a FIFO, device, socket or folder
    TooLarge,    // more bytes than the caller accepts
    Unreadable,  // no permission, or a read error
};

// A whole file's bytes. The buffer is not zeroed first: a file may be large,
// and every byte is overwritten by the read anyway.
struct FileBytes {
    std::unique_ptr<char[]> Data;
    std::size_t Size = 0;
    std::string_view View() const { return {Data.get(), Size}; }
};

// Opens path for reading when it is a regular file of at most maxBytes
// bytes; a symbolic link counts as the file it leads to. On Ok, fd is an
// open descriptor in blocking mode that the caller closes; otherwise it is
// -1.
RegularFileStatus OpenRegularFile(const std::string& path, std::size_t maxBytes, int& fd);

// Reads the whole of such a file. A file that grows past maxBytes while it
// is read is TooLarge as well. out is empty unless the result is Ok.
RegularFileStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, FileBytes& out);

}  // namespace qlx
