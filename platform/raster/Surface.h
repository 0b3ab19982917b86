#pragma once

// The pixel store behind TBitmap, shared by the bitmap, the canvas and the
// BMP codec. Nothing outside platform/raster needs to include this.

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/base/Types.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelStore.h"

namespace qlx::raster {

int BitsPerPixel(TPixelFormat format);
bool IsPaletted(TPixelFormat format);
// Bytes of one row of the format, padded to a multiple of 4.
std::int64_t RowBytesFor(int width, TPixelFormat format);
// The colour table a paletted format starts with.
const std::vector<TPaletteEntry>& DefaultPalette(TPixelFormat format);

inline TColor EntryColor(const TPaletteEntry& e) {
    return RGB(e.Red, e.Green, e.Blue);
}

// TColor 0x00BBGGRR <-> the pf32bit/pf24bit pixel value 0x00RRGGBB. The swap
// is its own inverse, and bitwise operations commute with it, so raster
// operations may work on either form.
constexpr std::uint32_t SwapRB(std::uint32_t v) {
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Writes n copies of v. Stores a block of sixteen pixels at a time, which
// the compiler turns into wide moves; a plain loop of 32-bit stores runs at
// half the speed of memcpy.
inline void Fill32(std::uint32_t* d, std::size_t n, std::uint32_t v) {
    if (v == 0) {  // black, the most common fill, is all-zero bytes
        std::memset(d, 0, n * sizeof *d);
        return;
    }
    std::uint32_t block[16];
    for (auto& b : block) b = v;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(d + i, block, sizeof block);
    for (; i < n; ++i) d[i] = v;
}

// Bitmaps from this size up (full-screen frames) are larger than the cache:
// stores through the cache would first read every line they write, only to
// push it out again, so fills of them bypass it and write at nearly twice
// the rate. Smaller bitmaps, which are read back soon, keep cached stores.
constexpr std::size_t StreamingBytes = std::size_t(8) << 20;

// Fill32 with stores that bypass the cache; call StreamingDone once the
// fills are over, before anything else may read the pixels.
void Fill32Streaming(std::uint32_t* d, std::size_t n, std::uint32_t v);
void StreamingDone();

// A "raw" value is a pixel as the format stores it: a palette index, a
// 15/16-bit word or 0x00RRGGBB.
struct Surface {
    int width = 0;
    int height = 0;
    TPixelFormat format = pf32bit;
    int rowBytes = 0;
    // Words, so that pf32bit pixels are real uint32 objects; other formats
    // are addressed byte-wise through Row().
    std::vector<std::uint32_t, StoreAllocator<std::uint32_t>> words;
    // Paletted formats always hold their effective table here (the default
    // one when none was set); other formats hold a table only when one was
    // set, and never use it for pixels.
    std::vector<TPaletteEntry> palette;
    bool paletteSet = false;

    // (Re)creates the store at the given size, white all over. Throws
    // EInvalidGraphic for pfCustom or a side beyond MaxBitmapSide.
    void Allocate(int w, int h, TPixelFormat f);
    void SetPalette(std::vector<TPaletteEntry> entries);
    bool Paletted() const { return IsPaletted(format); }

    std::uint8_t* Row(int y) {
        return reinterpret_cast<std::uint8_t*>(words.data()) + std::size_t(y) * rowBytes;
    }
    const std::uint8_t* Row(int y) const {
        return reinterpret_cast<const std::uint8_t*>(words.data()) + std::size_t(y) * rowBytes;
    }
    // pf32bit only.
    std::uint32_t* Row32(int y) { return words.data() + std::size_t(y) * (rowBytes / 4); }
    const std::uint32_t* Row32(int y) const {
        return words.data() + std::size_t(y) * (rowBytes / 4);
    }

    std::uint32_t Encode(TColor color) const;
    TColor Decode(std::uint32_t raw) const;
    std::uint32_t GetRaw(int x, int y) const;
    void SetRaw(int x, int y, std::uint32_t raw);
    TColor GetColor(int x, int y) const { return Decode(GetRaw(x, y)); }
    void SetColor(int x, int y, TColor color) { SetRaw(x, y, Encode(color)); }
    // Writes raw into [x0, x1) of row y; the caller clips.
    void FillSpan(int y, int x0, int x1, std::uint32_t raw);

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    TRect Bounds() const { return {0, 0, width, height}; }

  private:
    void RebuildPaletteTable();
    int NearestIndex(TColor color) const;
    int UsableEntries() const;

    TColor indexColor_[256] = {};
    mutable std::unordered_map<TColor, std::uint8_t> nearest_;
};

// Pixels that a copy combines: the canvas's CopyMode, plus the brush copy
// that swaps one key colour for the brush.
enum class BlitOp { Copy, And, Paint, Invert, NotCopy, Black, White, KeyToBrush };

BlitOp BlitOpFromCopyMode(std::uint32_t copyMode);

// Copies sourceRect of src onto dest of dst, scaling to the nearest pixel when
// the sizes differ. Clipping: destination pixels outside dst are dropped, and
// destination pixels whose source pixel lies outside src are left as they
// are; so a same-size copy clips both rectangles by the same amount. Empty
// or inverted rectangles copy nothing. Returns the rectangle of dst that may
// have changed. key and brush are colours (TColor), used by KeyToBrush.
TRect Blit(Surface& dst, const TRect& dest, const Surface& src, const TRect& sourceRect, BlitOp op,
           TColor key = 0, TColor brush = 0);

TRect Intersect(const TRect& a, const TRect& b);
// The smallest rectangle holding both; an empty side is ignored.
TRect Union(const TRect& a, const TRect& b);

}  // namespace qlx::raster
