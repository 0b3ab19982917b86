// Any bytes as a PNG file, through the same path the scenes' pictures take.
// A damaged file may only raise EInvalidGraphic; a picture that loads must
// be within the size cap, draw, and survive being written and read again.

#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"

namespace {

using namespace qlx;
using qlx::fuzz::Check;
using qlx::fuzz::SamePixels;

// Round trips cost a pass over every pixel; beyond this the run only loads.
constexpr long RoundTripPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPNGImage image;
    fuzz::MemoryStream in(data, size);
    try {
        image.LoadFromStream(in);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    const TPNGBitmap* bitmap = image.GetBitmap();
    Check(bitmap != nullptr, "a picture loaded without a bitmap");
    Check(image.Width() > 0 && image.Width() <= MaxBitmapSide, "width beyond the cap");
    Check(image.Height() > 0 && image.Height() <= MaxBitmapSide, "height beyond the cap");
    Check(bitmap->PixelFormat() != pfCustom, "a picture loaded in no pixel format");
    if (long(image.Width()) * image.Height() > RoundTripPixels) return 0;

    TBitmap screen(8, 8, pf32bit);
    screen.Canvas().StretchDraw(TRect{0, 0, 8, 8}, image);

    std::stringstream file;
    image.SaveToStream(file);
    TPNGImage reloaded;
    reloaded.LoadFromStream(file);
    Check(reloaded.Interlaced() == image.Interlaced(), "interlacing was not kept");
    Check(SamePixels(*bitmap, *reloaded.GetBitmap()), "the written file reads back different pixels");
    return 0;
}
