#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/raster/Graphic.h"

namespace qlx {

namespace raster {
struct Surface;
class StoreProvider;
}

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TPaletteEntry {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Flags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// The largest picture any reader accepts; larger headers are refused before
// anything is allocated.
constexpr int MaxBitmapSide = 16384;

// A device-independent bitmap. Rows are top row first, each padded to a
// multiple of 4 bytes, in the pixel format's own layout:
//   pf1bit/pf4bit/pf8bit  palette indexes, most significant bits first
//   pf15bit               16-bit little-endian 0RRRRRGGGGGBBBBB
//   pf16bit               16-bit little-endian RRRRRGGGGGGBBBBB
//   pf24bit               bytes B, G, R
//   pf32bit               bytes B, G, R, 0 (one uint32 0x00RRGGBB per pixel)
// pfDevice stands for the screen's format and is stored as pf32bit.
// A bitmap that is newly sized is white. Colours written to a paletted
// bitmap become the first entry of exactly that colour, else the nearest one.
// The default tables: pf1bit black and white; pf4bit the 16 VGA colours;
// pf8bit the 20 static system colours (10 at each end) around a 6x6x6
// colour cube and a ramp of 20 greys. Sides beyond MaxBitmapSide are refused
// with EInvalidGraphic.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pf32bit);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    // Takes the pixels over without copying them; other is left empty. The
    // canvas stays this bitmap's own.
    TBitmap(TBitmap&& other);
    TBitmap& operator=(TBitmap&& other);

    // Moves the pixels to memory of the provider's (null: the heap). The
    // pixels stay as they are; only where they are kept changes. Stores made
    // for this bitmap from now on (a new size) come from the provider too.
    void SetStoreProvider(raster::StoreProvider* provider);
    raster::StoreProvider* StoreProvider() const;
    ~TBitmap() override;

    int Width() const override;
    int Height() const override;
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const;
    // Converts the pixels to the new format; pfCustom raises EInvalidGraphic.
    void SetPixelFormat(TPixelFormat format);
    // True for a 1-bit bitmap with a black and white palette. Setting it
    // true converts to that; setting it false keeps the pixel format.
    bool Monochrome() const;
    void SetMonochrome(bool monochrome);

    // The colour table of pf1bit/pf4bit/pf8bit bitmaps (a default one when
    // none was set); empty for the other formats unless one was given.
    const std::vector<TPaletteEntry>& Palette() const;
    void SetPalette(std::vector<TPaletteEntry> palette);
    bool HasPalette() const;  // a palette was set explicitly (a palette handle)

    // Rows outside 0..Height-1 raise EInvalidGraphic.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;
    int RowBytes() const;

    // Copies the other picture: size, format, palette and pixels.
    void Assign(const TBitmap& source);

    TCanvas& Canvas();

    // BMP files: 1, 4, 8, 24 and 32 bits per pixel, bottom-up or top-down.
    // Unreadable or hostile files raise EInvalidGraphic or EInOutError.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    void LoadFromStream(std::istream& in);
    void SaveToStream(std::ostream& out) const;

    // The colour of one pixel; clBlack outside the bitmap.
    TColor GetPixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    void Draw(TCanvas& canvas, const TRect& rect) const override;

    // The area changed since the last call (the screen copies only that).
    TRect TakeDirty();
    void MarkDirty(const TRect& rect);

    // The pixel store itself, for the raster core's own drawing code (see
    // platform/raster/Surface.h). Writing through it marks nothing dirty.
    raster::Surface& Surface();
    const raster::Surface& Surface() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qlx
