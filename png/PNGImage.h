#pragma once

#include <array>
#include <future>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/raster/Graphic.h"

namespace qlx {

class TCanvas;

// The bitmap that holds a decoded PNG picture. It adds nothing to TBitmap;
// it exists so that the pixels of a TPNGImage have a type of their own.
class TPNGBitmap : public TBitmap {
  public:
    using TBitmap::TBitmap;
};

// The pixels that several TPNGImage objects hold in common after Assign.
// Its lifetime is counted by the shared_ptr of every image that refers to it.
class TPNGSharedImage {
  public:
    std::unique_ptr<TPNGBitmap> FBitmap;  // none until the first picture arrives
};

// One row of the table that ties PNG bit depths and colour types to pixel
// formats. Colour types are the PNG ones: 0 grey, 2 truecolour, 3 indexed,
// 4 grey with alpha, 6 truecolour with alpha.
struct TPngFormatRow {
    int BitDepth;
    int ColorType;
    TPixelFormat PixelFormat;
};

// Searched from the top; the first match wins. Reading only ever meets the
// first row of a depth and colour type; the other truecolour rows are there
// so that every truecolour format finds its way back when writing.
inline constexpr std::array<TPngFormatRow, 10> PngFormatTable = {{
    {4, 3, pf4bit},
    {8, 3, pf8bit},
    {8, 2, pf24bit},
    {8, 2, pf16bit},
    {8, 2, pf15bit},
    {8, 2, pf32bit},
    {1, 0, pf1bit},
    {4, 0, pf4bit},
    {8, 0, pf8bit},
    {16, 0, pf32bit},
}};

struct TPngPixelFormat {
    TPixelFormat PixelFormat = pfCustom;
    bool Greyscale = false;  // colour type 0 only
};

struct TPngDepthColorType {
    int BitDepth = 8;
    int ColorType = 2;
};

// A PNG picture, decoded by libpng into a device-independent bitmap and
// encoded back from one.
class TPNGImage : public TGraphic {
  public:
    TPNGImage();
    ~TPNGImage() override;
    TPNGImage(const TPNGImage&) = delete;
    TPNGImage& operator=(const TPNGImage&) = delete;

    // No source: the bitmap becomes 1 x 1. A TBitmap: the bitmap becomes a
    // copy of it, seen by every image that shares this one's pixels. Another
    // TPNGImage: its pixels are shared, not copied. Anything else raises
    // Exception.
    void Assign(const TGraphic* source);

    // Before any picture exists the image is 0 x 0 and draws nothing.
    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    void SetWidth(int width);
    void SetHeight(int height);
    std::vector<TPaletteEntry> GetPalette() const;
    void SetPalette(std::vector<TPaletteEntry> palette);

    // Decodes a PNG stream. Corrupt, truncated and unsupported files raise
    // EInvalidGraphic ("画像ﾌｫｰﾏｯﾄが不正です").
    void ReadData(std::istream& stream);
    // Encodes the bitmap as PNG; does nothing when there is no bitmap.
    // A stream that refuses the bytes raises EInOutError.
    void WriteData(std::ostream& stream) const;

    // The whole file is read into memory before it is decoded; a file that
    // cannot be opened raises EInOutError.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromStream(std::istream& stream) { ReadData(stream); }
    void SaveToStream(std::ostream& stream) const { WriteData(stream); }

    // True when the file starts with the eight PNG signature bytes, whatever
    // its name; false for a shorter file. A file that cannot be opened
    // raises EInOutError.
    static bool IsFileType(const std::string& fileName);
    static TPngPixelFormat GetPixelFormat(int bitDepth, int colorType);
    static TPngDepthColorType GetDepthColorType(TPixelFormat pixelFormat, bool monochrome);

    // The canvas of the bitmap, which is created empty when there is none.
    TCanvas& GetCanvas();
    // The bitmap itself (null before the first picture); it stays owned by
    // the shared pixels and must not be freed.
    TPNGBitmap* GetBitmap() const;

    // Whether the last file read was interlaced; writing follows it.
    bool Interlaced() const { return FInterlaced; }

  private:
    TPNGBitmap& Bitmap();

    std::shared_ptr<TPNGSharedImage> FImage;
    bool FInterlaced = false;
};

// A PNG file decoded on another thread while the caller goes on with other
// work: a loader starts one for each picture it will load, then loads them
// in its own order as before. The object waits for its thread when it goes.
class PngPrefetch {
  public:
    // Starts decoding path now, well before its loader runs (while the
    // program starts); the first PngPrefetch made for the same path takes
    // that decoding over instead of starting its own.
    static void Ahead(const std::string& path);

    explicit PngPrefetch(std::string path);
    ~PngPrefetch();
    PngPrefetch(const PngPrefetch&) = delete;
    PngPrefetch& operator=(const PngPrefetch&) = delete;

    const std::string& Path() const { return path_; }
    // Waits for the decoding: the picture, or the error it met rethrown,
    // exactly as decoding it here would have raised it.
    TBitmap Take();

  private:
    std::string path_;
    std::future<TBitmap> result_;
};

// Loads the PNG file at path into target (size, pixel format, palette and
// pixels). A missing file is fatal: it is reported with its path and the
// process ends. Undecodable files raise EInvalidGraphic. With a prefetch of
// the same path, its decoding is used instead of decoding again.
void LoadPngBitmap(TBitmap& target, const std::string& path, PngPrefetch* decoded = nullptr);

}  // namespace qlx
