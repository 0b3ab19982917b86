#pragma once

#include <cstdint>

#include "platform/base/Types.h"

namespace qlx {

class TBitmap;
class TGraphic;

enum TFillStyle { fsSurface, fsBorder };

// Raster operations, with the system's values.
constexpr std::uint32_t cmSrcCopy = 0x00CC0020;   // SRCCOPY
constexpr std::uint32_t cmSrcAnd = 0x008800C6;    // SRCAND
constexpr std::uint32_t cmSrcPaint = 0x00EE0086;  // SRCPAINT
constexpr std::uint32_t cmSrcInvert = 0x00660046; // SRCINVERT
constexpr std::uint32_t cmBlackness = 0x00000042;
constexpr std::uint32_t cmWhiteness = 0x00FF0062;
constexpr std::uint32_t cmNotSrcCopy = 0x00330008;

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

struct TBrush {
    TColor Color = clWhite;
};

// Drawing on one bitmap. Every call clips to the bitmap, negative
// coordinates included, and marks what it changed as dirty.
class TCanvas {
public:
    explicit TCanvas(TBitmap& target);

    TPen Pen;
    TBrush Brush;
    // One of the cm values; any other raster operation copies plainly.
    std::uint32_t CopyMode = cmSrcCopy;
    TPoint PenPos;

    void MoveTo(int x, int y);
    // Draws from PenPos to (x, y) with the pen; the last pixel is left out.
    // A pen wider than 1 draws a square of Width x Width pixels at every
    // pixel of the thin line.
    void LineTo(int x, int y);
    // Fills with the brush; Right and Bottom are left out.
    void FillRect(const TRect& rect);
    // fsSurface: fills the 4-connected area around (x, y) whose pixels have
    // exactly colour; fsBorder: the area bounded by colour.
    void FloodFill(int x, int y, TColor color, TFillStyle style);
    // The outline of the ellipse in the bounding box (x1, y1)-(x2, y2),
    // counter-clockwise from the ray towards (x3, y3) to the ray towards
    // (x4, y4); the whole outline when both points are equal (or lie on one
    // ray). The ellipse is the one that Ellipse fills in the same box.
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Rectangle(int x1, int y1, int x2, int y2);  // pen outline, brush inside
    void Ellipse(int x1, int y1, int x2, int y2);    // pen outline, brush inside
    void Polygon(const TPoint* points, int count);   // pen outline, brush inside

    // Copies the graphic at its own size; bitmaps combine with CopyMode
    // (SRCCOPY, the default, is an opaque copy).
    void Draw(int x, int y, const TGraphic& graphic);
    // Scales the graphic into rect (nearest pixel, no smoothing), with CopyMode.
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    // Copies with CopyMode (bitwise on the colours), stretching to the nearest
    // pixel when the sizes differ: destination pixel x takes source column
    // sourceRect.Left + (x - dest.Left) * sourceWidth / destWidth, likewise
    // for rows. Destination pixels outside this bitmap are dropped, and those
    // whose source pixel lies outside the source bitmap keep their colour.
    // Empty or inverted rectangles copy nothing. Source and destination may
    // be the same canvas, overlapping.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // Copies as CopyRect with a plain copy, replacing the pixels of exactly
    // colour transparent by the brush.
    void BrushCopy(const TRect& dest, TBitmap& source, const TRect& sourceRect,
                   TColor transparent);

    TColor Pixel(int x, int y) const;  // clBlack outside the bitmap
    void SetPixel(int x, int y, TColor color);

    TBitmap& Bitmap() { return *target_; }

private:
    TBitmap* target_;
};

}  // namespace qlx
