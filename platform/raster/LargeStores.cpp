#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "platform/raster/PixelStore.h"

namespace qlx::raster {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

// The length mapped for a store of that many bytes: whole huge pages, as a
// tail in small pages would cost more to bring in than the rest.
std::size_t Mapped(std::size_t bytes) {
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

void* Map(std::size_t bytes) {
    const std::size_t length = Mapped(bytes);
    // Room to start on a huge-page boundary; the rest goes back at once.
    void* room = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return nullptr;
    char* const first = static_cast<char*>(room);
    char* const p = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(first) + HugePage - 1) & ~(HugePage - 1));
    if (p > first) munmap(first, std::size_t(p - first));
    const std::size_t after = std::size_t(first + length + HugePage - (p + length));
    if (after > 0) munmap(p + length, after);
    // Only advice: where huge pages are off, the store is made of small ones.
    madvise(p, length, MADV_HUGEPAGE);
    return p;
}

struct Block {
    void* p = nullptr;
    std::size_t bytes = 0;

    void Drop() {
        if (p) ReleaseLargeStore(p, bytes);
        *this = {};
    }
};

Block MakeBlock(std::size_t bytes) {
    void* p = Map(bytes);
    if (!p) return {};
    // Written, not only brought in: the first write to each page is what
    // costs, and it is paid here, on this thread.
    std::memset(p, 0, Mapped(bytes));
    return {p, bytes};
}

struct PreparedStore {
    std::atomic<bool> expected{false};
    std::mutex lock;
    // Of the memory made or on its way; read without the lock by every
    // large allocation, written under it.
    std::atomic<std::size_t> size{0};
    std::future<Block> pending;
    Block ready;

    // Under the lock.
    Block& Ready() {
        if (pending.valid()) ready = pending.get();
        return ready;
    }
};

PreparedStore& Store() {
    static PreparedStore store;
    return store;
}

bool Fits(std::size_t bytes, std::size_t size) {
    return size != 0 && bytes <= size && bytes > size / 2;
}

// The prepared memory, cut to the mapping of a store of bytes, if it fits.
void* TakePrepared(std::size_t bytes) {
    PreparedStore& store = Store();
    // Decided on the size alone, so that no other store waits for it.
    if (!Fits(bytes, store.size.load())) return nullptr;
    std::lock_guard<std::mutex> hold(store.lock);
    if (!Fits(bytes, store.size.load())) return nullptr;
    store.size = 0;
    Block made = std::exchange(store.Ready(), Block{});
    if (!made.p) return nullptr;
    const std::size_t keep = Mapped(bytes), had = Mapped(made.bytes);
    if (keep < had) munmap(static_cast<char*>(made.p) + keep, had - keep);
    return made.p;
}

}  // namespace

void* AllocateLargeStore(std::size_t bytes) {
    if (void* p = TakePrepared(bytes)) return p;
    if (void* p = Map(bytes)) return p;
    throw std::bad_alloc();
}

void ReleaseLargeStore(void* p, std::size_t bytes) {
    if (p) munmap(p, Mapped(bytes));
}

void ExpectScreenSizedStore() {
    Store().expected = true;
}

bool ScreenSizedStoreExpected() {
    return Store().expected;
}

void PrepareHeapStore(std::size_t bytes) {
    PreparedStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    // Only a large store could take it back to where it came from.
    if (bytes < LargeStoreBytes || store.size != 0) return;
    try {
        store.pending = std::async(std::launch::async, MakeBlock, bytes);
        store.size = bytes;
    } catch (const std::system_error&) {
        // No thread to spare: the store is made when it is asked for.
    }
}

void DropPreparedHeapStore() {
    PreparedStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    store.Ready().Drop();
    store.size = 0;
}

bool HasPreparedHeapStore() {
    return Store().size.load() != 0;
}

}  // namespace qlx::raster
