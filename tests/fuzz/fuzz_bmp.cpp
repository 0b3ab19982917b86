// Any bytes as a BMP file. A picture that loads must be within the size cap,
// draw, and come back pixel for pixel through the writer; one that does not
// must raise the graphics errors and leave the bitmap as it was.

#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"

namespace {

using namespace qlx;
using qlx::fuzz::Check;
using qlx::fuzz::SamePixels;

// Round trips cost a pass over every pixel; beyond this the run only loads,
// so big pictures do not slow the search down for everything else.
constexpr long RoundTripPixels = 1 << 16;

TBitmap Before() {
    TBitmap b(3, 2, pf8bit);
    b.SetPixel(1, 1, clRed);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TBitmap reference = Before();
    TBitmap bitmap(reference);
    fuzz::MemoryStream in(data, size);
    bool refused = false;
    try {
        bitmap.LoadFromStream(in);
    } catch (const EInvalidGraphic&) {
        refused = true;
    } catch (const EInOutError&) {
        refused = true;
    }
    if (refused) {
        Check(bitmap.PixelFormat() == reference.PixelFormat() && SamePixels(bitmap, reference),
              "a refused file changed the bitmap");
        return 0;
    }

    Check(bitmap.Width() > 0 && bitmap.Width() <= MaxBitmapSide, "width beyond the cap");
    Check(bitmap.Height() > 0 && bitmap.Height() <= MaxBitmapSide, "height beyond the cap");
    if (long(bitmap.Width()) * bitmap.Height() > RoundTripPixels) return 0;

    TBitmap screen(8, 8, pf32bit);
    screen.Canvas().StretchDraw(TRect{0, 0, 8, 8}, bitmap);
    screen.Canvas().Draw(-1, -1, bitmap);

    std::stringstream file;
    bitmap.SaveToStream(file);
    TBitmap reloaded;
    reloaded.LoadFromStream(file);
    Check(SamePixels(bitmap, reloaded), "the written file reads back different pixels");
    return 0;
}
