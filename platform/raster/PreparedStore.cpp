#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/raster/PixelStore.h"

namespace qlx::raster {

namespace {

constexpr std::size_t Page = 4096;

struct Block {
    void* p = nullptr;
    std::size_t bytes = 0;

    void Drop() {
        if (p) munmap(p, bytes);
        *this = {};
    }
};

Block MakeBlock(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return {};
    // Written, not only brought in: the first write to each page is what
    // costs, and it is paid here, on this thread.
    std::memset(p, 0, bytes);
    return {p, bytes};
}

struct PreparedStore {
    std::atomic<bool> expected{false};
    std::mutex lock;
    // Of the memory made or on its way; read without the lock by every
    // allocation of a store, written under it.
    std::atomic<std::size_t> size{0};
    std::future<Block> pending;
    Block ready;
    // The memory a store took, so that its release unmaps it; its address
    // alone is read without the lock, by every release of a store.
    Block taken;
    std::atomic<void*> takenAt{nullptr};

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

}  // namespace

void ExpectScreenSizedStore() {
    Store().expected = true;
}

bool ScreenSizedStoreExpected() {
    return Store().expected;
}

void PrepareHeapStore(std::size_t bytes) {
    PreparedStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    if (bytes == 0 || store.size != 0) return;
    bytes = (bytes + Page - 1) & ~(Page - 1);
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
    PreparedStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    return store.size != 0;
}

bool PreparedHeapStoreInUse() {
    return Store().takenAt.load() != nullptr;
}

namespace {

bool Fits(std::size_t bytes, std::size_t size) {
    return size != 0 && bytes <= size && bytes > size / 2;
}

}  // namespace

void* TakePreparedHeapStore(std::size_t bytes) {
    PreparedStore& store = Store();
    // Decided on the size alone, so that no other store waits for it.
    if (!Fits(bytes, store.size.load())) return nullptr;
    std::lock_guard<std::mutex> hold(store.lock);
    if (!Fits(bytes, store.size.load())) return nullptr;
    store.size = 0;
    Block made = std::exchange(store.Ready(), Block{});
    if (!made.p || store.taken.p) {
        made.Drop();
        return nullptr;
    }
    const std::size_t keep = (bytes + Page - 1) & ~(Page - 1);
    if (keep < made.bytes) {
        munmap(static_cast<char*>(made.p) + keep, made.bytes - keep);
        made.bytes = keep;
    }
    store.taken = made;
    store.takenAt = made.p;
    return made.p;
}

bool ReleasePreparedHeapStore(void* p) {
    PreparedStore& store = Store();
    if (!p || store.takenAt.load() != p) return false;
    std::lock_guard<std::mutex> hold(store.lock);
    if (store.taken.p != p) return false;
    store.takenAt = nullptr;
    store.taken.Drop();
    return true;
}

}  // namespace qlx::raster
