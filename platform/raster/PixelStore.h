#pragma once

// Where a bitmap's pixels live: the heap, unless a provider says otherwise.
// The display hands the picture it shows a provider whose memory the window
// system reads in place, so a finished frame reaches the screen without
// being copied on our side.

#include <cstddef>
#include <memory>
#include <type_traits>

namespace qlx::raster {

class StoreProvider {
  public:
    virtual ~StoreProvider() = default;
    // bytes of fresh memory, or null when the provider has none to give
    // (the heap is used then).
    virtual void* Allocate(std::size_t bytes) = 0;
    // Gives p back when it came from Allocate; false when it did not.
    virtual bool Release(void* p) = 0;
};

// Stores of this size and more get memory of their own, mapped in whole
// huge pages and marked for them: on some machines the first write to each
// fresh 4 KB page costs many times the write itself, and a full-screen
// bitmap has thousands of them.
constexpr std::size_t LargeStoreBytes = std::size_t(1) << 20;
#if defined(__SANITIZE_ADDRESS__)
#define QLX_HEAP_ONLY_STORES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QLX_HEAP_ONLY_STORES 1
#endif
#endif
#ifdef QLX_HEAP_ONLY_STORES
// Under AddressSanitizer every store comes from its heap, which checks the
// bounds of each; a mapping of our own would escape it.
constexpr bool MapLargeStores = false;
#else
constexpr bool MapLargeStores = true;
#endif
// Throws std::bad_alloc when there is no memory to map.
void* AllocateLargeStore(std::size_t bytes);
void ReleaseLargeStore(void* p, std::size_t bytes);

// Memory for one large store, made and written on another thread before it
// is needed. A scene that makes a full-screen work bitmap says so before the
// program starts its toolkit (ExpectScreenSizedStore); whoever learns the
// screen's size then has the memory made (PrepareHeapStore). The first large
// store that the memory fits, more than half of it and no more, takes it;
// smaller stores leave it, and only a store of its size waits for it.
void ExpectScreenSizedStore();
bool ScreenSizedStoreExpected();
void PrepareHeapStore(std::size_t bytes);
void DropPreparedHeapStore();
bool HasPreparedHeapStore();  // made, or on its way, and not taken

// A vector allocator that asks the store's provider first. Copies of a
// store go to the heap; a store that is assigned to keeps its own provider;
// a store that is moved takes the provider with the memory.
template <class T>
struct StoreAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    StoreProvider* provider = nullptr;

    StoreAllocator() = default;
    explicit StoreAllocator(StoreProvider* p) : provider(p) {}
    template <class U>
    StoreAllocator(const StoreAllocator<U>& other) : provider(other.provider) {}

    T* allocate(std::size_t n) {
        if (provider) {
            if (void* p = provider->Allocate(n * sizeof(T))) return static_cast<T*>(p);
        }
        if (MapLargeStores && n * sizeof(T) >= LargeStoreBytes)
            return static_cast<T*>(AllocateLargeStore(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (provider && provider->Release(p)) return;
        if (MapLargeStores && n * sizeof(T) >= LargeStoreBytes)
            return ReleaseLargeStore(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    StoreAllocator select_on_container_copy_construction() const { return {}; }
    template <class U>
    bool operator==(const StoreAllocator<U>& other) const {
        return provider == other.provider;
    }
};

}  // namespace qlx::raster
