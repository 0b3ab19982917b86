#include "platform/qt/ShmDisplay.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <utility>

namespace qlx::qt {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* QtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether the server takes our 0x00RRGGBB words as they are: 24-bit
// TrueColor with those masks, 32 bits a pixel, least significant byte first.
bool PixelsMatch(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool bpp32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 24) bpp32 = it.data->bits_per_pixel == 32;
    if (!bpp32) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || screen->root_depth != 24) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 24) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual) continue;
            return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
                   v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
        }
    }
    return false;
}

// Descriptors travel only over a local socket; trying one on a TCP
// connection would end the connection.
bool OverLocalSocket(xcb_connection_t* c) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// Whether the server takes our memory as a file descriptor: a local
// socket and an extension of version 1.2 or later.
bool TakesFiles(xcb_connection_t* c, const xcb_shm_query_version_reply_t& version) {
    return OverLocalSocket(c) && (version.major_version > 1 ||
                                  (version.major_version == 1 && version.minor_version >= 2));
}

// Memory prepared ahead for the first full-screen picture.
struct Prepared {
    int fd = -1;
    void* p = nullptr;
    std::size_t bytes = 0;

    void Drop() {
        if (p) munmap(p, bytes);
        if (fd >= 0) close(fd);
        *this = {};
    }
};

std::future<Prepared>& PendingMemory() {
    static std::future<Prepared> pending;
    return pending;
}

// The prepared memory once it is made; waits for it if it is on its way.
Prepared& PreparedMemory() {
    static Prepared ready;
    if (PendingMemory().valid()) ready = PendingMemory().get();
    return ready;
}

// The size of the default screen, asked on a connection of our own, when
// the server would take memory as a file from us.
std::size_t ScreenBytes() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    std::size_t bytes = 0;
    if (!xcb_connection_has_error(c) && PixelsMatch(c)) {
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (version && it.rem && TakesFiles(c, *version))
            bytes = std::size_t(it.data->width_in_pixels) * it.data->height_in_pixels * 4;
    }
    xcb_disconnect(c);
    return bytes;
}

Prepared MakePrepared() {
    Prepared made;
    const std::size_t bytes = ScreenBytes();
    if (bytes == 0) return made;
    // A scene's full-screen work bitmap is made at the same time, on a
    // thread of its own, when it can be done while the toolkit starts: the
    // two cores of a small machine are busy enough for that at 1920 x 1200,
    // and at 3840 x 2160 the first frame came later than without it.
    constexpr std::size_t LargestWorkStore = std::size_t(12) << 20;
    if (raster::ScreenSizedStoreExpected() && bytes <= LargestWorkStore)
        raster::PrepareHeapStore(bytes);
    made.fd = memfd_create("qlx-picture", MFD_CLOEXEC);
    if (made.fd < 0 || ftruncate(made.fd, off_t(bytes)) != 0) {
        made.Drop();
        return made;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, made.fd, 0);
    if (p == MAP_FAILED) {
        made.Drop();
        return made;
    }
    made.p = p;
    made.bytes = bytes;
    // Written, not only brought in: the first write to each page is what
    // costs, and it is paid here, on this thread.
    std::memset(p, 0, bytes);
    return made;
}

// The prepared memory, cut to bytes, if it fits a request of that size;
// a request for much less (another picture) leaves it for the screen's.
Prepared TakePrepared(std::size_t bytes) {
    Prepared& ready = PreparedMemory();
    if (!ready.p || bytes > ready.bytes || bytes <= ready.bytes / 2) return {};
    Prepared made = std::exchange(ready, Prepared{});
    constexpr std::size_t Page = 4096;
    const std::size_t keep = (bytes + Page - 1) & ~(Page - 1);
    if (keep < made.bytes) {
        munmap(static_cast<char*>(made.p) + keep, made.bytes - keep);
        made.bytes = keep;
    }
    // The server maps as much as the file holds.
    if (ftruncate(made.fd, off_t(bytes)) != 0) {
        made.Drop();
        return {};
    }
    made.bytes = bytes;
    return made;
}

}  // namespace

void ShmDisplay::PrepareScreenMemory() {
    if (std::getenv("QLX_NO_MITSHM") || PendingMemory().valid()) return;
    try {
        PendingMemory() = std::async(std::launch::async, MakePrepared);
    } catch (const std::system_error&) {
        // No thread to spare: the memory is made when it is asked for.
    }
}

void ShmDisplay::DropPreparedMemory() {
    PreparedMemory().Drop();
    raster::DropPreparedHeapStore();
}

bool ShmDisplay::HasPreparedMemory() {
    return PreparedMemory().p != nullptr;
}

ShmDisplay* ShmDisplay::Instance() {
    static ShmDisplay* instance = []() -> ShmDisplay* {
        if (std::getenv("QLX_NO_MITSHM")) return nullptr;
        xcb_connection_t* c = QtConnection();
        if (!c) return nullptr;
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        if (!version || !PixelsMatch(c)) {
            DropPreparedMemory();
            return nullptr;
        }
        auto* made = new ShmDisplay(c);
        made->passFd_ = TakesFiles(c, *version);
        return made;
    }();
    return instance && !instance->broken_ ? instance : nullptr;
}

void* ShmDisplay::Allocate(std::size_t bytes) {
    if (broken_ || bytes == 0) return nullptr;
    Prepared prepared = TakePrepared(bytes);
    if (prepared.p && !passFd_) prepared.Drop();
    if (prepared.p) {
        if (void* p = ShareFile(prepared.fd, prepared.p, bytes)) return p;
        if (broken_) return nullptr;
    }
    if (passFd_) {
        if (void* p = AllocateFile(bytes)) return p;
        if (broken_) return nullptr;
    }
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* p = shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const std::uint32_t seg = xcb_generate_id(conn_);
    Reply<xcb_generic_error_t> error(
        xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, std::uint32_t(id), 1)));
    // Marked for removal at once: the segment goes when both sides let go
    // of it, however this process ends.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        // A server on another machine cannot reach our memory; it will not
        // be able to next time either.
        shmdt(p);
        broken_ = true;
        return nullptr;
    }
#ifdef MADV_POPULATE_WRITE
    // The pages in one go rather than one fault each as the first frame is
    // drawn: faults are most of what a new full-screen store costs.
    madvise(p, bytes, MADV_POPULATE_WRITE);
#endif
    segments_[static_cast<const char*>(p)] = {bytes, seg};
    return p;
}

// Memory passed to the server as a file rather than a System V segment:
// the server maps it itself, and its first read of a file mapping brings in
// many pages a fault, where a System V segment takes one fault a page. At
// 4K that was a good part of the time to the first frame.
void* ShmDisplay::AllocateFile(std::size_t bytes) {
    const int fd = memfd_create("qlx-picture", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    return ShareFile(fd, p, bytes);
}

void* ShmDisplay::ShareFile(int fd, void* p, std::size_t bytes) {
    const std::uint32_t seg = xcb_generate_id(conn_);
    // The connection takes the descriptor and closes it once it is sent.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(conn_, xcb_shm_attach_fd_checked(conn_, seg, fd, 1)));
    if (error) {
        munmap(p, bytes);
        passFd_ = false;  // the System V way may still work
        return nullptr;
    }
    segments_[static_cast<const char*>(p)] = {bytes, seg, true};
    return p;
}

bool ShmDisplay::Release(void* p) {
    auto it = segments_.find(static_cast<const char*>(p));
    if (it == segments_.end()) return false;
    // Once the toolkit is gone so is the connection; the server lets go of
    // the segment when the connection ends.
    if (QCoreApplication::instance()) {
        Reply<xcb_generic_error_t> error(
            xcb_request_check(conn_, xcb_shm_detach_checked(conn_, it->second.seg)));
    }
    if (it->second.mapped)
        munmap(p, it->second.bytes);
    else
        shmdt(p);
    segments_.erase(it);
    return true;
}

const ShmDisplay::Target& ShmDisplay::TargetFor(std::uint32_t window) {
    auto it = targets_.find(window);
    if (it != targets_.end()) return it->second;
    Target t;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr));
    if (geometry && geometry->depth == 24) {
        t.gc = xcb_generate_id(conn_);
        const std::uint32_t noExposures = 0;
        Reply<xcb_generic_error_t> error(xcb_request_check(
            conn_,
            xcb_create_gc_checked(conn_, t.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures)));
        t.usable = !error;
    }
    return targets_[window] = t;
}

bool ShmDisplay::Put(std::uint32_t window, const void* bits, int stride, int height, int x, int y,
                     int w, int h, int dx, int dy) {
    if (broken_ || w <= 0 || h <= 0 || stride <= 0) return false;
    if (stride / 4 > 0xFFFF || height > 0xFFFF) return false;
    const char* first = static_cast<const char*>(bits);
    auto it = segments_.upper_bound(first);
    if (it == segments_.begin()) return false;
    --it;
    const std::size_t offset = std::size_t(first - it->first);
    if (offset + std::size_t(stride) * std::size_t(height) > it->second.bytes) return false;
    const Target& target = TargetFor(window);
    if (!target.usable) return false;
    // Checked, which also waits for the server to have copied the pixels:
    // the scene may draw its next frame into them right after.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        conn_, xcb_shm_put_image_checked(conn_, window, target.gc, std::uint16_t(stride / 4),
                                         std::uint16_t(height), std::uint16_t(x), std::uint16_t(y),
                                         std::uint16_t(w), std::uint16_t(h), std::int16_t(dx),
                                         std::int16_t(dy), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                                         it->second.seg, std::uint32_t(offset))));
    if (error) {
        // A window that went away takes its GC along; ask again next time.
        targets_.erase(window);
        return false;
    }
    return true;
}

}  // namespace qlx::qt
