#pragma once

// The picture's pixels shown straight from shared memory with the X
// shared-memory extension: the scene draws into memory the X server reads
// in place, so a changed area reaches the screen without a copy on our
// side. Where the server cannot read our memory (no extension, a remote
// display, an odd visual) there is no ShmDisplay and Qt's own path shows
// the picture.

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/raster/PixelStore.h"

struct xcb_connection_t;

namespace qlx::qt {

class ShmDisplay final : public raster::StoreProvider {
  public:
    // The one for Qt's X connection, or null when pictures cannot be shown
    // from shared memory (another platform, QLX_NO_MITSHM set, no
    // extension, a visual whose pixels are not 0x00RRGGBB words, or the
    // first segment could not be attached). Made on first use; never
    // destroyed, since bitmaps may give their memory back at any time.
    static ShmDisplay* Instance();

    // Starts making memory for a picture the size of the default screen on
    // another thread, with every page touched, while the toolkit starts:
    // on some machines each first touch of a fresh page is a trap, and a
    // full-screen picture is thousands of them before the first frame.
    // Call before the toolkit connects; the first request that the memory
    // fits takes it, and it is let go if none does.
    static void PrepareScreenMemory();
    // Lets go of prepared memory that nothing took.
    static void DropPreparedMemory();
    // Whether prepared memory is there to be taken (waits until it is made).
    static bool HasPreparedMemory();

    void* Allocate(std::size_t bytes) override;
    // Whether new memory goes to the server as a file (a local server that
    // takes descriptors) rather than as a System V segment.
    bool PassesFiles() const { return passFd_; }
    // New memory as System V segments from now on, as for a server older
    // than file passing.
    void UseSystemVOnly() { passFd_ = false; }
    bool Release(void* p) override;

    // Puts the rectangle (x, y, w, h) of a picture whose first row starts
    // at bits (32-bit rows of stride bytes, height rows) at (dx, dy) of the
    // window, and waits until the server has read it, so the pixels may be
    // drawn on again at once. False when the pixels are not in shared
    // memory or the server refused; nothing is shown then.
    bool Put(std::uint32_t window, const void* bits, int stride, int height, int x, int y, int w,
             int h, int dx, int dy);

  private:
    explicit ShmDisplay(xcb_connection_t* c) : conn_(c) {}
    struct Segment {
        std::size_t bytes = 0;
        std::uint32_t seg = 0;
        bool mapped = false;  // a file mapping rather than a System V segment
    };
    void* AllocateFile(std::size_t bytes);
    // Shares the memory at p (bytes long, a mapping of fd) with the server;
    // takes fd and, when the server refuses, the mapping.
    void* ShareFile(int fd, void* p, std::size_t bytes);
    struct Target {
        std::uint32_t gc = 0;
        bool usable = false;
    };
    const Target& TargetFor(std::uint32_t window);

    xcb_connection_t* conn_;
    bool broken_ = false;
    bool passFd_ = false;                      // the server takes memory as a file descriptor
    std::map<const char*, Segment> segments_;  // by first byte
    std::map<std::uint32_t, Target> targets_;  // by window
};

}  // namespace qlx::qt
