/*
 * TBitmap keeps its pixels in a raster::Surface inside Impl, along with a canvas made on demand
 * and a dirty rectangle. Each change that rebuilds or rewrites the whole store (size, format,
 * monochrome, a paletted palette, assign, load, move) sets the dirty rectangle to the full bounds.
 * SetPixel and MarkDirty widen it by just the touched area, and TakeDirty hands it out and empties
 * it. New stores come from Resized, which copies the old store's allocator, so a provider chosen
 * through SetStoreProvider stays in use across later rebuilds.
 */
#include "platform/raster/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/Surface.h"

namespace qlx {

struct TBitmap::Impl {
    raster::Surface surface;
    std::unique_ptr<TCanvas> canvas;  // made on first use; draws on this bitmap
    // The area changed since the last TakeDirty, always clipped to the bounds; empty on a new
    // bitmap.
    TRect dirty{};
};

namespace {

// A store of the given size and format that keeps the palette of like, white.
raster::Surface Resized(const raster::Surface& like, int width, int height, TPixelFormat format) {
    raster::Surface next;
    // Without the old allocator the new store would not come from like's provider.
    next.words = decltype(next.words)(like.words.get_allocator());
    next.format = like.format;
    next.palette = like.palette;
    next.paletteSet = like.paletteSet;
    next.Allocate(width, height, format);
    return next;
}

}  // namespace

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()) {}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : TBitmap() {
    SetPixelFormat(format);
    SetSize(width, height);
}

TBitmap::TBitmap(const TBitmap& other) : TBitmap() {
    Assign(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    Assign(other);
    return *this;
}

// Delegating first gives this bitmap its own Impl, which the move assignment then fills.
TBitmap::TBitmap(TBitmap&& other) : TBitmap() {
    *this = std::move(other);
}

TBitmap& TBitmap::operator=(TBitmap&& other) {
    if (&other == this) return *this;
    // Only the surface moves; the canvas and its tie to this bitmap stay put.
    impl_->surface = std::move(other.impl_->surface);
    impl_->dirty = impl_->surface.Bounds();
    // Leaves other as an empty bitmap rather than relying on what the moved-from surface holds.
    other.impl_->surface = raster::Surface{};
    other.impl_->dirty = {};
    return *this;
}

TBitmap::~TBitmap() = default;

void TBitmap::SetStoreProvider(raster::StoreProvider* provider) {
    auto& words = impl_->surface.words;
    // Same provider: the pixels already live where they should.
    if (words.get_allocator().provider == provider) return;
    decltype(impl_->surface.words) next{raster::StoreAllocator<std::uint32_t>(provider)};
    next.reserve(words.size());
    // Copies the pixels into memory of the new allocator; the old store is freed when words is
    // replaced.
    next.assign(words.begin(), words.end());
    words = std::move(next);
}

raster::StoreProvider* TBitmap::StoreProvider() const {
    return impl_->surface.words.get_allocator().provider;
}

int TBitmap::Width() const {
    return impl_->surface.width;
}
int TBitmap::Height() const {
    return impl_->surface.height;
}
void TBitmap::SetWidth(int width) {
    SetSize(width, Height());
}
void TBitmap::SetHeight(int height) {
    SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height) {
    raster::Surface& cur = impl_->surface;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size leaves both the pixels and the dirty area alone.
    if (width == cur.width && height == cur.height) return;
    raster::Surface next = Resized(cur, width, height, cur.format);
    // A side of zero has no pixel store at all, so there is nothing to keep.
    const int w = std::min(width, cur.width);
    // Keeps the overlap of old and new sizes. Example: 10x5 to 4x8 gives w=4, h=5; rows 0 to 4
    // keep their first 4 pixels, and rows 5 to 7 stay white.
    const int h = w > 0 ? std::min(height, cur.height) : 0;
    const int bpp = raster::BitsPerPixel(cur.format);
    for (int y = 0; y < h; ++y) {
        // Whole-byte pixels copy a row prefix with memcpy; narrower ones may end mid-byte, so they
        // go one pixel at a time.
        if (bpp % 8 == 0) {
            std::memcpy(next.Row(y), cur.Row(y), std::size_t(w) * (bpp / 8));
        } else {
            for (int x = 0; x < w; ++x) next.SetRaw(x, y, cur.GetRaw(x, y));
        }
    }
    cur = std::move(next);
    impl_->dirty = cur.Bounds();
}

TPixelFormat TBitmap::PixelFormat() const {
    return impl_->surface.format;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == pfCustom) throw EInvalidGraphic();
    // pfDevice is stored as pf32bit, so asking for it on a 32-bit bitmap changes nothing.
    if (format == pfDevice) format = pf32bit;
    raster::Surface& cur = impl_->surface;
    if (format == cur.format) return;
    raster::Surface next = Resized(cur, cur.width, cur.height, format);
    for (int y = 0; y < cur.height; ++y)
        for (int x = 0; x < cur.width; ++x) next.SetColor(x, y, cur.GetColor(x, y));
    cur = std::move(next);
    impl_->dirty = cur.Bounds();
}

bool TBitmap::Monochrome() const {
    const raster::Surface& s = impl_->surface;
    return s.format == pf1bit && s.palette.size() >= 2 &&
           raster::EntryColor(s.palette[0]) == clBlack &&
           raster::EntryColor(s.palette[1]) == clWhite;
}

void TBitmap::SetMonochrome(bool monochrome) {
    if (!monochrome || Monochrome()) return;
    raster::Surface& cur = impl_->surface;
    // The default 1-bit table is black and white; no palette handle is kept.
    raster::Surface like;
    like.format = cur.format;
    raster::Surface next = Resized(like, cur.width, cur.height, pf1bit);
    for (int y = 0; y < cur.height; ++y)
        for (int x = 0; x < cur.width; ++x) next.SetColor(x, y, cur.GetColor(x, y));
    cur = std::move(next);
    impl_->dirty = cur.Bounds();
}

const std::vector<TPaletteEntry>& TBitmap::Palette() const {
    return impl_->surface.palette;
}

void TBitmap::SetPalette(std::vector<TPaletteEntry> palette) {
    impl_->surface.SetPalette(std::move(palette));
    // A palette decides how pixels look only in paletted formats, so only then is everything
    // redrawn.
    if (impl_->surface.Paletted()) impl_->dirty = impl_->surface.Bounds();
}

bool TBitmap::HasPalette() const {
    return impl_->surface.paletteSet;
}

std::uint8_t* TBitmap::ScanLine(int row) {
    raster::Surface& s = impl_->surface;
    if (row < 0 || row >= s.height) throw EInvalidGraphic("Scan line index out of range");
    // The caller may write anywhere in the row it gets, so the whole bitmap is marked changed.
    impl_->dirty = s.Bounds();
    return s.Row(row);
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    const raster::Surface& s = impl_->surface;
    if (row < 0 || row >= s.height) throw EInvalidGraphic("Scan line index out of range");
    return s.Row(row);
}

int TBitmap::RowBytes() const {
    return impl_->surface.rowBytes;
}

void TBitmap::Assign(const TBitmap& source) {
    if (&source == this) return;
    impl_->surface = source.impl_->surface;
    impl_->dirty = impl_->surface.Bounds();
}

TCanvas& TBitmap::Canvas() {
    // Made once and kept for the bitmap's lifetime; Assign and moves leave it in place.
    if (!impl_->canvas) impl_->canvas = std::make_unique<TCanvas>(*this);
    return *impl_->canvas;
}

TColor TBitmap::GetPixel(int x, int y) const {
    const raster::Surface& s = impl_->surface;
    return s.Contains(x, y) ? s.GetColor(x, y) : clBlack;
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    raster::Surface& s = impl_->surface;
    if (!s.Contains(x, y)) return;
    s.SetColor(x, y, color);
    // Marks just the one pixel; a point outside has already returned above.
    MarkDirty({x, y, x + 1, y + 1});
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    canvas.StretchDraw(rect, *this);
}

TRect TBitmap::TakeDirty() {
    TRect d = impl_->dirty;
    impl_->dirty = {};
    return d;
}

void TBitmap::MarkDirty(const TRect& rect) {
    // Clips to the bounds before the union. Example: {-2,-2,3,3} on a 10x10 bitmap adds {0,0,3,3}.
    impl_->dirty = raster::Union(impl_->dirty, raster::Intersect(rect, impl_->surface.Bounds()));
}

raster::Surface& TBitmap::Surface() {
    return impl_->surface;
}
const raster::Surface& TBitmap::Surface() const {
    return impl_->surface;
}

}  // namespace qlx
