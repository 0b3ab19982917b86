/*
 * Keeps a bitmap's pixels in one of several packed formats, each row padded to a multiple of 4
 * bytes inside a vector of 32-bit words, and converts between TColor and each format's raw pixel
 * value. Allocate fixes the format, size and palette, then writes every pixel white. Encode and
 * Decode map colours to raw values, with a cached nearest-entry search for paletted formats.
 * GetRaw, SetRaw and FillSpan read and write those values in place. Blit clips and optionally
 * stretches a rectangle from one surface onto another, picks a row loop suited to the two formats,
 * and returns the destination area it wrote.
 */
#include "platform/raster/Surface.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/raster/Canvas.h"

namespace qlx::raster {

namespace {

// Index 0 is black and index 1 is white, so a set bit in a 1-bit bitmap decodes to white.
std::vector<TPaletteEntry> MakeMonoPalette() {
    return {{0, 0, 0, 0}, {255, 255, 255, 0}};
}

// The sixteen colours of the VGA, in the order Windows gives them.
std::vector<TPaletteEntry> MakeVgaPalette() {
    const TColor colors[16] = {clBlack, clMaroon,  clGreen, clOlive, clNavy, clPurple,
                               clTeal,  clSilver,  clGray,  clRed,   clLime, clYellow,
                               clBlue,  clFuchsia, clAqua,  clWhite};
    std::vector<TPaletteEntry> p;
    for (TColor c : colors) p.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return p;
}

// 256 colours: the twenty static system colours at both ends (as a
// 256-colour display keeps them), and between them a 6x6x6 colour cube and a
// ramp of twenty greys, so that any colour has a fair nearest entry.
std::vector<TPaletteEntry> MakeDefault8Palette() {
    // Ten entries, then 216 for the cube, then 20 greys, then ten more make exactly 256, one for
    // every value of an 8-bit index.
    std::vector<TPaletteEntry> p;
    const std::uint8_t first[10][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    const std::uint8_t last[10][3] = {
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (auto& c : first) p.push_back({c[0], c[1], c[2], 0});
    // Each channel steps by 51, so r from 0 to 5 gives 0, 51, 102, 153, 204 and 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51), 0});
    // The ramp leaves out black and white, which the cube already has: k = 1 gives 1 * 255 / 21 =
    // 12, and k = 20 gives 242.
    for (int k = 1; k <= 20; ++k) {
        auto v = std::uint8_t(k * 255 / 21);
        p.push_back({v, v, v, 0});
    }
    for (auto& c : last) p.push_back({c[0], c[1], c[2], 0});
    return p;
}

// Repeats the top bits in the low ones so the full range reaches 255: 31 gives 248 | 7 = 255, and
// 0 stays 0. The caller masks v to 5 bits.
std::uint32_t Expand5(std::uint32_t v) {
    return (v << 3) | (v >> 2);
}
// Same for 6 bits: 63 gives 252 | 3 = 255.
std::uint32_t Expand6(std::uint32_t v) {
    return (v << 2) | (v >> 4);
}

// Low byte first, whatever the host's byte order, so 15- and 16-bit rows have the same layout on
// every machine.
std::uint16_t Load16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
void Store16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

}  // namespace

// pfCustom has no fixed pixel size and yields 0. pfDevice counts as 32 bits, the format that
// Allocate gives it.
int BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case pf1bit:
            return 1;
        case pf4bit:
            return 4;
        case pf8bit:
            return 8;
        case pf15bit:
        case pf16bit:
            return 16;
        case pf24bit:
            return 24;
        case pfDevice:
        case pf32bit:
            return 32;
        case pfCustom:
            break;
    }
    return 0;
}

bool IsPaletted(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

// Rounds each row up to whole 32-bit words. Width 3 at 24 bits is 72 bits, so (72 + 31) / 32 * 4 =
// 12 bytes. Width 10 at 1 bit gives 4 bytes. Works in 64 bits so that wide rows cannot overflow
// the multiplication.
std::int64_t RowBytesFor(int width, TPixelFormat format) {
    return (std::int64_t(width) * BitsPerPixel(format) + 31) / 32 * 4;
}

// The tables are built once, on the first call, and shared. Callers that assign the result get
// their own copy. Formats without a palette get the empty table.
const std::vector<TPaletteEntry>& DefaultPalette(TPixelFormat format) {
    static const std::vector<TPaletteEntry> mono = MakeMonoPalette();
    static const std::vector<TPaletteEntry> vga = MakeVgaPalette();
    static const std::vector<TPaletteEntry> full = MakeDefault8Palette();
    static const std::vector<TPaletteEntry> none;
    switch (format) {
        case pf1bit:
            return mono;
        case pf4bit:
            return vga;
        case pf8bit:
            return full;
        default:
            return none;
    }
}

// Fills the words up to the first 16-byte boundary one at a time, then four at a time with
// non-temporal stores that bypass the cache, then the rest one at a time. Without SSE2 it is an
// ordinary Fill32.
void Fill32Streaming(std::uint32_t* d, std::size_t n, std::uint32_t v) {
#if defined(__SSE2__)
    std::size_t i = 0;
    while (i < n && (reinterpret_cast<std::uintptr_t>(d + i) & 15) != 0) d[i++] = v;
    const __m128i four = _mm_set1_epi32(int(v));
    for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), four);
    for (; i < n; ++i) d[i] = v;
#else
    Fill32(d, n, v);
#endif
}

// The streaming stores above are weakly ordered. The fence puts them before any later store, so it
// belongs after a run of Fill32Streaming calls and before the memory is handed on.
void StreamingDone() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

namespace {

// A new store of count words, not yet touched. Large stores (in huge pages
// where the system offers them, see AllocateLargeStore) have their pages
// brought in with one call: a 4K frame is otherwise thousands of page faults
// before its first pixel. The store is written whole right after, so
// nothing is brought in for nothing.
void ReserveFresh(decltype(Surface::words)& words, std::size_t count) {
    // The new vector takes the old one's allocator, so the store keeps its provider. reserve gets
    // the memory without writing it, so the pages are still untouched when the advice below asks
    // for them.
    decltype(Surface::words) fresh(words.get_allocator());
    fresh.reserve(count);
    const auto begin = reinterpret_cast<std::uintptr_t>(fresh.data());
    const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t Page = 4096;
    // Only whole 4 KB pages inside the reserved range are advised: the start is rounded up and the
    // end rounded down. Ranges smaller than a large store are left to fault in page by page.
    const std::uintptr_t from = (begin + Page - 1) & ~(Page - 1), to = end & ~(Page - 1);
    if (to > from && to - from >= LargeStoreBytes)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    // The old contents are dropped with the old buffer. Allocate refills every word right after,
    // so nothing needs to be kept.
    words = std::move(fresh);
}

}  // namespace

// pfDevice becomes pf32bit, and pfCustom or a side above MaxBitmapSide throws. A negative width or
// height becomes 0, which leaves an empty surface with no words.
void Surface::Allocate(int w, int h, TPixelFormat f) {
    if (f == pfDevice) f = pf32bit;
    if (f == pfCustom) throw EInvalidGraphic();
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w > MaxBitmapSide || h > MaxBitmapSide) throw EInvalidGraphic();
    // Also counts as a change when a paletted surface has an empty palette, so that it receives a
    // default table.
    const bool formatChanged = f != format || (IsPaletted(f) && palette.empty());
    format = f;
    width = w;
    height = h;
    rowBytes = int(RowBytesFor(w, f));
    if (formatChanged && IsPaletted(f)) {
        // A table set by hand survives the change when the new format can use it.
        const std::size_t room = std::size_t(1) << BitsPerPixel(f);
        // A hand-set table is kept only if the new format can index all of it. Sixteen entries set
        // by hand and then pf1bit, room 2, gives the mono default.
        if (!paletteSet || palette.empty() || palette.size() > room) {
            palette = DefaultPalette(f);
            paletteSet = false;
        }
    }
    // Formats without a palette drop the default table but keep a hand-set one, so it is still
    // there if the surface returns to a paletted format.
    if (!IsPaletted(f) && !paletteSet) palette.clear();
    // Has to follow the format and palette changes above: the colour table and the nearest-entry
    // cache depend on both, and Encode(clWhite) below searches them.
    RebuildPaletteTable();
    // rowBytes is always a multiple of 4, so the division is exact. Width 3 at 24 bits has 12-byte
    // rows, which is 3 words a row.
    const std::size_t count = std::size_t(rowBytes / 4) * std::size_t(h);
    // Capacity only grows here. Shrinking a surface reuses the store it already has.
    if (count > words.capacity()) ReserveFresh(words, count);
    if (w > 0 && h > 0 && BitsPerPixel(f) == 32) {
        // One word a pixel and no padding: written once, white, which matters
        // for the full-screen work bitmaps made before the first frame.
        words.assign(count, Encode(clWhite));
    } else {
        // The other formats are zeroed first, so the row padding holds zero, and then each row is
        // filled with white's raw value. For a paletted format that is the nearest palette index
        // to white.
        words.assign(count, 0);
        if (w > 0 && h > 0) {
            const std::uint32_t white = Encode(clWhite);
            for (int y = 0; y < h; ++y) FillSpan(y, 0, w, white);
        }
    }
}

// An empty vector returns to the format's default table. Any other table is kept whole, even when
// it has more entries than the format can index; UsableEntries caps what is used.
void Surface::SetPalette(std::vector<TPaletteEntry> entries) {
    if (entries.empty()) {
        paletteSet = false;
        palette = DefaultPalette(format);
    } else {
        paletteSet = true;
        palette = std::move(entries);
    }
    RebuildPaletteTable();
}

// A 256-entry table on a pf4bit surface gives 16. Formats without a palette give 0.
int Surface::UsableEntries() const {
    if (!Paletted()) return 0;
    return int(std::min<std::size_t>(palette.size(), std::size_t(1) << BitsPerPixel(format)));
}

// Entries past the usable ones decode as black. The nearest-index cache is emptied because its
// answers came from the old table.
void Surface::RebuildPaletteTable() {
    nearest_.clear();
    std::fill(std::begin(indexColor_), std::end(indexColor_), clBlack);
    const int n = UsableEntries();
    for (int i = 0; i < n; ++i) indexColor_[i] = EntryColor(palette[i]);
}

// Stops at the first exact match. Otherwise it picks the smallest squared RGB distance, and the
// strict comparison keeps the lowest index on ties. With no usable entries the answer is 0. Every
// answer is cached per colour; the cache stores a byte, which holds any index up to 255.
int Surface::NearestIndex(TColor color) const {
    auto hit = nearest_.find(color);
    if (hit != nearest_.end()) return hit->second;
    const int n = UsableEntries();
    int best = 0;
    std::int64_t bestDistance = -1;
    for (int i = 0; i < n; ++i) {
        const TColor c = indexColor_[i];
        if (c == color) {
            best = i;
            break;
        }
        const int dr = int(GetRValue(c)) - GetRValue(color);
        const int dg = int(GetGValue(c)) - GetGValue(color);
        const int db = int(GetBValue(c)) - GetBValue(color);
        const std::int64_t d =
            std::int64_t(dr) * dr + std::int64_t(dg) * dg + std::int64_t(db) * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // Pictures with many colours drawn onto a paletted bitmap could grow the
    // cache without bound; start over instead.
    if (nearest_.size() >= 65536) nearest_.clear();
    nearest_.emplace(color, std::uint8_t(best));
    return best;
}

// Masking drops the top byte of the colour first. Paletted formats store an index. pf15bit packs
// 5-5-5 and pf16bit packs 5-6-5, with red in the high bits, so white gives 0x7FFF and 0xFFFF. The
// 24- and 32-bit formats store the colour passed through SwapRB.
std::uint32_t Surface::Encode(TColor color) const {
    color &= 0xFFFFFF;
    const std::uint32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (format) {
        case pf1bit:
        case pf4bit:
        case pf8bit:
            return std::uint32_t(NearestIndex(color));
        case pf15bit:
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        case pf16bit:
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        default:
            return SwapRB(color);
    }
}

// Reverses Encode, though low bits are lost: a red of 100 is stored as 100 >> 3 = 12 in 15 bits
// and comes back as Expand5(12) = 99. Indices above 255 decode as black.
TColor Surface::Decode(std::uint32_t raw) const {
    switch (format) {
        case pf1bit:
        case pf4bit:
        case pf8bit:
            return raw < 256 ? indexColor_[raw] : clBlack;
        case pf15bit:
            return RGB(std::uint8_t(Expand5((raw >> 10) & 31)),
                       std::uint8_t(Expand5((raw >> 5) & 31)), std::uint8_t(Expand5(raw & 31)));
        case pf16bit:
            return RGB(std::uint8_t(Expand5((raw >> 11) & 31)),
                       std::uint8_t(Expand6((raw >> 5) & 63)), std::uint8_t(Expand5(raw & 31)));
        default:
            return SwapRB(raw & 0xFFFFFF);
    }
}

// Takes no bounds check, so x and y must lie inside the surface. In 1-bit rows pixel 0 is the
// byte's top bit. In 4-bit rows even x is the high nibble. For 32 bits the top byte of the word is
// masked off.
std::uint32_t Surface::GetRaw(int x, int y) const {
    const std::uint8_t* row = Row(y);
    switch (format) {
        case pf1bit:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case pf4bit:
            return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        case pf8bit:
            return row[x];
        case pf15bit:
        case pf16bit:
            return Load16(row + 2 * x);
        case pf24bit: {
            const std::uint8_t* p = row + 3 * x;
            return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        }
        default:
            return Row32(y)[x] & 0xFFFFFF;
    }
}

// Changes only the bits of pixel x, so neighbours sharing its byte keep their values. Bits of raw
// beyond the format's width are dropped.
void Surface::SetRaw(int x, int y, std::uint32_t raw) {
    std::uint8_t* row = Row(y);
    switch (format) {
        case pf1bit: {
            const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
            row[x >> 3] = (raw & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
            break;
        }
        case pf4bit: {
            std::uint8_t& b = row[x >> 1];
            b = (x & 1) ? std::uint8_t((b & 0xF0) | (raw & 0x0F))
                        : std::uint8_t((b & 0x0F) | ((raw & 0x0F) << 4));
            break;
        }
        case pf8bit:
            row[x] = std::uint8_t(raw);
            break;
        case pf15bit:
        case pf16bit:
            Store16(row + 2 * x, raw);
            break;
        case pf24bit: {
            std::uint8_t* p = row + 3 * x;
            p[0] = std::uint8_t(raw);
            p[1] = std::uint8_t(raw >> 8);
            p[2] = std::uint8_t(raw >> 16);
            break;
        }
        default:
            Row32(y)[x] = raw;
            break;
    }
}

// Fills the half-open span [x0, x1) without clipping; the caller keeps it inside the row. 15- and
// 16-bit rows go through the pixel-by-pixel default.
void Surface::FillSpan(int y, int x0, int x1, std::uint32_t raw) {
    if (x1 <= x0) return;
    switch (format) {
        case pf8bit:
            std::memset(Row(y) + x0, int(raw & 0xFF), std::size_t(x1 - x0));
            break;
        case pf32bit:
            Fill32(Row32(y) + x0, std::size_t(x1 - x0), raw);
            break;
        case pf1bit:
        case pf4bit: {
            // Whole bytes in the middle at once, the partial ends pixel by pixel.
            const int perByte = format == pf1bit ? 8 : 2;
            std::uint8_t pattern =
                format == pf1bit ? ((raw & 1) ? 0xFF : 0x00) : std::uint8_t((raw & 0x0F) * 0x11);
            int x = x0;
            while (x < x1 && x % perByte != 0) SetRaw(x++, y, raw);
            const int fullBytes = (x1 - x) / perByte;
            if (fullBytes > 0) {
                std::memset(Row(y) + x / perByte, pattern, std::size_t(fullBytes));
                x += fullBytes * perByte;
            }
            while (x < x1) SetRaw(x++, y, raw);
            break;
        }
        case pf24bit: {
            std::uint8_t* p = Row(y) + 3 * x0;
            const std::size_t bytes = std::size_t(x1 - x0) * 3;
            const std::uint8_t b = std::uint8_t(raw), g = std::uint8_t(raw >> 8),
                               r = std::uint8_t(raw >> 16);
            // Equal bytes, such as 0xFFFFFF for white, fill with one memset.
            if (b == g && g == r) {
                // Grey levels, white and black above all, are one repeated byte.
                std::memset(p, b, bytes);
                break;
            }
            p[0] = b, p[1] = g, p[2] = r;
            // Doubling copies keep the fill at memcpy speed for any colour.
            for (std::size_t done = 3; done < bytes;) {
                const std::size_t n = std::min(done, bytes - done);
                std::memcpy(p + done, p, n);
                done += n;
            }
            break;
        }
        default:
            for (int x = x0; x < x1; ++x) SetRaw(x, y, raw);
            break;
    }
}

// cmSrcCopy and any value not listed give Copy. KeyToBrush never comes from a copy mode.
BlitOp BlitOpFromCopyMode(std::uint32_t copyMode) {
    switch (copyMode) {
        case cmSrcAnd:
            return BlitOp::And;
        case cmSrcPaint:
            return BlitOp::Paint;
        case cmSrcInvert:
            return BlitOp::Invert;
        case cmNotSrcCopy:
            return BlitOp::NotCopy;
        case cmBlackness:
            return BlitOp::Black;
        case cmWhiteness:
            return BlitOp::White;
        // Raster operations nobody draws with are taken as a plain copy.
        default:
            return BlitOp::Copy;
    }
}

// An empty overlap always comes back as the all-zero rectangle, which is what the empty checks in
// Union and Blit rely on.
TRect Intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) return {};
    return r;
}

// Gives the bounding box, which may include pixels that lie in neither rectangle. An empty side is
// ignored, and two empty sides give the all-zero rectangle.
TRect Union(const TRect& a, const TRect& b) {
    if (a.IsEmpty()) return b.IsEmpty() ? TRect{} : b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

namespace {

// Combines on 0x00RRGGBB or 0x00BBGGRR alike: the operations are bitwise.
template <BlitOp Op>
inline std::uint32_t Combine(std::uint32_t d, std::uint32_t s) {
    // The operation is chosen at compile time, so each row loop below is built without a branch
    // per pixel.
    if constexpr (Op == BlitOp::Copy) return s;
    if constexpr (Op == BlitOp::And) return d & s;
    if constexpr (Op == BlitOp::Paint) return d | s;
    if constexpr (Op == BlitOp::Invert) return d ^ s;
    if constexpr (Op == BlitOp::NotCopy) return ~s & 0xFFFFFF;
    if constexpr (Op == BlitOp::Black) return 0;
    if constexpr (Op == BlitOp::White) return 0xFFFFFF;
    return s;
}

// The per-pixel path's version, used on TColor values, with every result masked to 24 bits.
std::uint32_t CombineAny(BlitOp op, std::uint32_t d, std::uint32_t s) {
    switch (op) {
        case BlitOp::And:
            return d & s;
        case BlitOp::Paint:
            return d | s;
        case BlitOp::Invert:
            return (d ^ s) & 0xFFFFFF;
        case BlitOp::NotCopy:
            return ~s & 0xFFFFFF;
        case BlitOp::Black:
            return 0;
        case BlitOp::White:
            return 0xFFFFFF;
        default:
            return s & 0xFFFFFF;
    }
}

// One destination row of pf32bit from a pf32bit source row; sx maps each
// destination pixel to its source column (or is null for a straight run).
template <BlitOp Op>
void Row32Op(std::uint32_t* d, const std::uint32_t* s, const int* sx, int n) {
    // For a straight run s already points at the first source pixel. The top byte of each source
    // word is masked off before combining.
    if (sx) {
        for (int i = 0; i < n; ++i) d[i] = Combine<Op>(d[i], s[sx[i]] & 0xFFFFFF);
    } else {
        for (int i = 0; i < n; ++i) d[i] = Combine<Op>(d[i], s[i] & 0xFFFFFF);
    }
}

// Only ever called with two different surfaces, because Blit copies a surface that is its own
// source first. keyRaw is compared with the masked source word and brushRaw is written as given.
void Row32Any(BlitOp op, std::uint32_t* d, const std::uint32_t* s, const int* sx, int n,
              std::uint32_t keyRaw, std::uint32_t brushRaw) {
    switch (op) {
        case BlitOp::Copy:
            if (!sx) {
                std::memmove(d, s, std::size_t(n) * 4);
                return;
            }
            return Row32Op<BlitOp::Copy>(d, s, sx, n);
        case BlitOp::And:
            return Row32Op<BlitOp::And>(d, s, sx, n);
        case BlitOp::Paint:
            return Row32Op<BlitOp::Paint>(d, s, sx, n);
        case BlitOp::Invert:
            return Row32Op<BlitOp::Invert>(d, s, sx, n);
        case BlitOp::NotCopy:
            return Row32Op<BlitOp::NotCopy>(d, s, sx, n);
        case BlitOp::Black:
            Fill32(d, std::size_t(n), 0);
            return;
        case BlitOp::White:
            Fill32(d, std::size_t(n), 0xFFFFFF);
            return;
        case BlitOp::KeyToBrush:
            for (int i = 0; i < n; ++i) {
                const std::uint32_t v = (sx ? s[sx[i]] : s[i]) & 0xFFFFFF;
                d[i] = v == keyRaw ? brushRaw : v;
            }
            return;
    }
}

// Both surfaces store whole bytes per pixel in the same way, so a plain copy
// is a byte copy.
bool SameByteLayout(const Surface& a, const Surface& b) {
    // 1- and 4-bit pixels can start in the middle of a byte, so they never qualify. Paletted
    // surfaces also need equal tables, so that an index means the same colour on both.
    if (a.format != b.format) return false;
    if (a.format == pf1bit || a.format == pf4bit) return false;
    if (a.Paletted() && a.palette != b.palette) return false;
    return true;
}

// Maps destination coordinate d (of a span of length dn starting at d0) to
// the source coordinate: nearest pixel, fractions dropped.
inline std::int64_t MapCoord(int d, int d0, int dn, int s0, int sn) {
    // Example: dest 0 to 4 from source 0 to 2, so dn = 4 and sn = 2. d = 0 and 1 map to 0, and d =
    // 2 and 3 map to 1.
    return s0 + (std::int64_t(d) - d0) * sn / dn;
}

}  // namespace

// Clips dest to dst, and for an unstretched copy also to what src can supply. A stretch maps each
// column through xmap and each row through MapCoord. Rows whose source falls outside src are
// skipped. Returns the bounding box of the rows written, or the empty rectangle when nothing was
// written.
TRect Blit(Surface& dst, const TRect& dest, const Surface& src, const TRect& sourceRect, BlitOp op,
           TColor key, TColor brush) {
    if (dest.IsEmpty() || sourceRect.IsEmpty()) return {};
    if (&dst == &src) {
        // Reading and writing one store at once would read pixels already
        // overwritten; copy the part that is read first.
        const TRect part = Intersect(sourceRect, src.Bounds());
        if (part.IsEmpty()) return {};
        Surface copy;
        copy.Allocate(part.Width(), part.Height(), src.format);
        // Allocate gives the copy the default table; copying the palette keeps each index meaning
        // the same colour as in src.
        if (src.Paletted()) copy.SetPalette(src.palette);
        const int bpp = BitsPerPixel(src.format);
        // Whole-byte formats copy each row slice with memcpy. For 1 and 4 bits, part.Left may fall
        // inside a byte, so those go pixel by pixel.
        if (bpp % 8 == 0) {
            for (int y = 0; y < part.Height(); ++y)
                std::memcpy(copy.Row(y), src.Row(part.Top + y) + std::size_t(part.Left) * bpp / 8,
                            std::size_t(part.Width()) * bpp / 8);
        } else {
            for (int y = 0; y < part.Height(); ++y)
                for (int x = 0; x < part.Width(); ++x)
                    copy.SetRaw(x, y, src.GetRaw(part.Left + x, part.Top + y));
        }
        const TRect shifted{sourceRect.Left - part.Left, sourceRect.Top - part.Top,
                            sourceRect.Right - part.Left, sourceRect.Bottom - part.Top};
        // The copy is a different surface, so the recursive call cannot take this branch again.
        return Blit(dst, dest, copy, shifted, op, key, brush);
    }

    const int dw = dest.Width(), dh = dest.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    // When either side differs, both axes go through MapCoord, and an axis of equal size maps one
    // to one.
    const bool stretch = dw != sw || dh != sh;

    // The destination pixels that exist and whose source pixel exists.
    TRect clip = Intersect(dest, dst.Bounds());
    if (clip.IsEmpty()) return {};
    if (!stretch) {
        // The source bitmap placed in destination coordinates. With sourceRect.Left = -3 and
        // dest.Left = 10, source column 0 lands on 13, so destination columns 10 to 12 are cut off
        // and keep their colour.
        const TRect srcOnDest{src.Bounds().Left - sourceRect.Left + dest.Left,
                              src.Bounds().Top - sourceRect.Top + dest.Top,
                              src.Bounds().Right - sourceRect.Left + dest.Left,
                              src.Bounds().Bottom - sourceRect.Top + dest.Top};
        clip = Intersect(clip, srcOnDest);
        if (clip.IsEmpty()) return {};
    }

    const int n = clip.Width();
    std::vector<int> xmap;
    if (stretch) {
        xmap.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const std::int64_t sx = MapCoord(clip.Left + i, dest.Left, dw, sourceRect.Left, sw);
            // -1 marks a column whose source column lies outside src.
            xmap[std::size_t(i)] = (sx < 0 || sx >= src.width) ? -1 : int(sx);
        }
        // Columns whose source is outside the source stay as they are: trim
        // them from both ends (in the middle there are none: the map is monotonic).
        int lo = 0, hi = n;
        while (lo < hi && xmap[std::size_t(lo)] < 0) ++lo;
        while (hi > lo && xmap[std::size_t(hi - 1)] < 0) --hi;
        if (lo == hi) return {};
        xmap.erase(xmap.begin() + hi, xmap.end());
        xmap.erase(xmap.begin(), xmap.begin() + lo);
        // Narrows the clip to the columns kept, so that xmap[i] belongs to destination column
        // clip.Left + i.
        clip.Left += lo;
        clip.Right = clip.Left + (hi - lo);
    }
    const int cols = clip.Width();
    // The source column under clip.Left for a straight copy; a stretch takes its columns from xmap
    // instead.
    const int sxStart = stretch ? 0 : clip.Left - dest.Left + sourceRect.Left;

    TRect changed{};
    const bool fast32 = dst.format == pf32bit && src.format == pf32bit;
    // Only plain, unstretched copies between surfaces of identical byte layout qualify.
    const bool byteCopy = !fast32 && op == BlitOp::Copy && !stretch && SameByteLayout(dst, src);
    // Decoded pictures are 24-bit or indexed, and the scenes draw them onto
    // 32-bit bitmaps: a row loop rather than a colour per pixel, the
    // indexed ones through a table of their 256 possible words.
    const bool toPacked = dst.format == pf32bit && (op == BlitOp::Copy || op == BlitOp::KeyToBrush);
    const bool from24 = toPacked && src.format == pf24bit;
    const bool from8 = toPacked && src.format == pf8bit;
    const bool keyed = op == BlitOp::KeyToBrush;
    // Encoded for the destination's format, because every keyed path writes the brush as a raw
    // value.
    const std::uint32_t brushEncoded = dst.Encode(brush);
    std::uint32_t lut[256];
    if (from8) {
        // All 256 indices are decoded through the source palette, unused ones as black, and
        // converted once. The key is compared with the decoded colour, not the index, so every
        // index of that colour turns into the brush.
        for (std::uint32_t i = 0; i < 256; ++i) {
            const TColor c = src.Decode(i);
            lut[i] = keyed && c == (key & 0xFFFFFF) ? brushEncoded : SwapRB(c);
        }
    }
    // Key and brush in the 32-bit word layout, for the fast32 path.
    const std::uint32_t keyRaw = SwapRB(key & 0xFFFFFF), brushRaw = SwapRB(brush & 0xFFFFFF);

    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const std::int64_t sy64 = stretch ? MapCoord(y, dest.Top, dh, sourceRect.Top, sh)
                                          : std::int64_t(y) - dest.Top + sourceRect.Top;
        // Rows whose source row lies outside src are left as they are and are not added to the
        // changed area.
        if (sy64 < 0 || sy64 >= src.height) continue;
        const int sy = int(sy64);
        // The union is a bounding box, so it also covers any rows skipped between two written
        // rows.
        changed = Union(changed, {clip.Left, y, clip.Right, y + 1});
        if (fast32) {
            // When stretching, s is the start of the source row and xmap holds absolute source
            // columns.
            const std::uint32_t* s = src.Row32(sy) + (stretch ? 0 : sxStart);
            Row32Any(op, dst.Row32(y) + clip.Left, s, stretch ? xmap.data() : nullptr, cols, keyRaw,
                     brushRaw);
        } else if (from24) {
            std::uint32_t* d = dst.Row32(y) + clip.Left;
            const std::uint8_t* row = src.Row(sy);
            for (int i = 0; i < cols; ++i) {
                const std::uint8_t* p =
                    row + 3 * std::size_t(stretch ? xmap[std::size_t(i)] : sxStart + i);
                const std::uint32_t v =
                    std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
                // The three bytes are put together the same way GetRaw reads a 24-bit pixel, which
                // is also the layout of keyRaw.
                d[i] = keyed && v == keyRaw ? brushEncoded : v;
            }
        } else if (from8) {
            std::uint32_t* d = dst.Row32(y) + clip.Left;
            const std::uint8_t* row = src.Row(sy);
            for (int i = 0; i < cols; ++i)
                d[i] = lut[row[stretch ? xmap[std::size_t(i)] : sxStart + i]];
        } else if (byteCopy) {
            const int bytes = BitsPerPixel(dst.format) / 8;
            std::memmove(dst.Row(y) + std::size_t(clip.Left) * bytes,
                         src.Row(sy) + std::size_t(sxStart) * bytes, std::size_t(cols) * bytes);
        } else {
            // Every other pairing decodes each pixel to a colour and encodes it again. A paletted
            // destination gets the nearest entry, and the bitwise operations work on the colour
            // values.
            for (int i = 0; i < cols; ++i) {
                const int sx = stretch ? xmap[std::size_t(i)] : sxStart + i;
                const int x = clip.Left + i;
                const TColor s = src.GetColor(sx, sy);
                if (op == BlitOp::KeyToBrush) {
                    // A source pixel that matches the key is written as the brush's raw value.
                    if (s == (key & 0xFFFFFF))
                        dst.SetRaw(x, y, brushEncoded);
                    else
                        dst.SetColor(x, y, s);
                } else if (op == BlitOp::Copy) {
                    dst.SetColor(x, y, s);
                } else {
                    dst.SetColor(x, y, CombineAny(op, dst.GetColor(x, y), s));
                }
            }
        }
    }
    return changed;
}

}  // namespace qlx::raster
