#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/base/Exception.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/PixelStore.h"

namespace qlx {
namespace {

const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

TEST(Bitmap, NewlySizedIsWhiteInEveryFormatWithPaddedRows) {
    // Width 5: 5, 20, 40, 80, 80, 120 and 160 bits, padded to 32-bit words.
    const int rowBytes[] = {4, 4, 8, 12, 12, 16, 20};
    for (int i = 0; i < 7; ++i) {
        TBitmap b(5, 3, AllFormats[i]);
        EXPECT_EQ(b.PixelFormat(), AllFormats[i]);
        EXPECT_EQ(b.RowBytes(), rowBytes[i]) << "format " << AllFormats[i];
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(b.GetPixel(x, y), clWhite);
        // Rows lie back to back, top row first.
        EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), rowBytes[i]);
    }
}

TEST(Bitmap, ScanLineHoldsTheFormatsOwnLayout) {
    // Pixel 1 of row 0 set to a colour each format holds exactly; pixels 0
    // and 2 stay white.
    const TColor c = RGB(0xFF, 0x00, 0x08);
    struct Case {
        TPixelFormat format;
        TColor color;
        std::vector<std::uint8_t> bytes;  // the row's first bytes
    } cases[] = {
        {pf1bit, clBlack, {0xA0}},               // MSB first; white is 1, black 0
        {pf4bit, clRed, {0xF9}},                 // high nibble first; index 9 is red
        {pf8bit, clRed, {0xE1, 0xBE}},           // the first entries holding them: in the cube
        {pf15bit, c, {0xFF, 0x7F, 0x01, 0x7C}},  // 0RRRRRGGGGGBBBBB
        {pf16bit, c, {0xFF, 0xFF, 0x01, 0xF8}},  // RRRRRGGGGGGBBBBB
        {pf24bit, c, {0xFF, 0xFF, 0xFF, 0x08, 0x00, 0xFF}},
        {pf32bit, c, {0xFF, 0xFF, 0xFF, 0x00, 0x08, 0x00, 0xFF, 0x00}},
    };
    for (const auto& k : cases) {
        TBitmap b(3, 1, k.format);
        b.SetPixel(1, 0, k.color);
        EXPECT_EQ(b.GetPixel(1, 0), k.color) << "format " << k.format;
        const std::uint8_t* row = b.ScanLine(0);
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + k.bytes.size()), k.bytes)
            << "format " << k.format;
    }
}

TEST(Bitmap, CustomFormatAndBadRowsAreRefused) {
    TBitmap b(2, 2);
    try {
        b.SetPixelFormat(pfCustom);
        FAIL() << "pfCustom accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "画像ﾌｫｰﾏｯﾄが不正です");
    }
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
    EXPECT_THROW(b.SetSize(MaxBitmapSide + 1, 1), EInvalidGraphic);
    TBitmap device;
    device.SetPixelFormat(pfDevice);
    EXPECT_EQ(device.PixelFormat(), pf32bit);
}

TEST(Bitmap, ResizingKeepsTheOverlapAndWhitensTheRest) {
    for (TPixelFormat f : AllFormats) {
        TBitmap b(3, 2, f);
        b.Canvas().Brush.Color = clBlack;
        b.Canvas().FillRect({0, 0, 3, 2});
        b.SetWidth(5);
        b.SetHeight(3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(b.GetPixel(x, y), (x < 3 && y < 2) ? clBlack : clWhite)
                    << "format " << f << " at " << x << "," << y;
        b.SetSize(2, 1);
        EXPECT_EQ(b.GetPixel(1, 0), clBlack);
        EXPECT_EQ(b.GetPixel(2, 0), clBlack);  // outside reads black
    }
}

TEST(Bitmap, ConvertingFormatsKeepsColoursTheTargetCanHold) {
    const TColor named[] = {clBlack, clMaroon,  clGreen,  clOlive, clNavy, clPurple,
                            clTeal,  clGray,    clSilver, clRed,   clLime, clYellow,
                            clBlue,  clFuchsia, clAqua,   clWhite};
    // The sixteen named colours survive every round through the formats that
    // hold them: the default 4- and 8-bit tables contain all of them.
    for (TPixelFormat f : {pf4bit, pf8bit, pf24bit, pf32bit}) {
        TBitmap b(16, 1);
        for (int x = 0; x < 16; ++x) b.SetPixel(x, 0, named[x]);
        b.SetPixelFormat(f);
        b.SetPixelFormat(pf32bit);
        for (int x = 0; x < 16; ++x) EXPECT_EQ(b.GetPixel(x, 0), named[x]) << "format " << f;
    }
    // Monochrome: dark to black, light to white, on the black-and-white table.
    TBitmap m(3, 1);
    m.SetPixel(0, 0, clNavy);
    m.SetPixel(1, 0, clSilver);
    m.SetPixel(2, 0, RGB(20, 20, 20));
    EXPECT_FALSE(m.Monochrome());
    m.SetMonochrome(true);
    EXPECT_TRUE(m.Monochrome());
    EXPECT_EQ(m.PixelFormat(), pf1bit);
    EXPECT_FALSE(m.HasPalette());
    EXPECT_EQ(m.GetPixel(0, 0), clBlack);
    EXPECT_EQ(m.GetPixel(1, 0), clWhite);
    EXPECT_EQ(m.GetPixel(2, 0), clBlack);
}

TEST(Bitmap, PalettedPixelsTakeTheExactOrNearestEntry) {
    TBitmap b(3, 1, pf8bit);
    b.SetPalette({{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}});
    EXPECT_TRUE(b.HasPalette());
    b.SetPixel(0, 0, RGB(200, 0, 0));  // exact: the first of two equal entries
    b.SetPixel(1, 0, clRed);           // nearest
    b.SetPixel(2, 0, RGB(30, 30, 30));
    const std::uint8_t* row = b.ScanLine(0);
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(row[1], 2);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(b.GetPixel(1, 0), RGB(200, 0, 0));
    // A new table recolours the indexes without touching them.
    b.SetPalette({{0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 9, 0}});
    EXPECT_EQ(b.GetPixel(0, 0), RGB(0, 0, 9));
}

TEST(Bitmap, AssignAndCopiesAreDeep) {
    TBitmap a(4, 2, pf8bit);
    a.SetPalette({{0, 0, 0, 0}, {255, 255, 255, 0}, {9, 9, 9, 0}});
    a.SetPixel(1, 1, RGB(9, 9, 9));
    TBitmap b;
    b.Canvas().Brush.Color = clRed;
    b.Assign(a);
    TBitmap c(a);
    for (const TBitmap* x : {&b, &c}) {
        EXPECT_EQ(x->Width(), 4);
        EXPECT_EQ(x->PixelFormat(), pf8bit);
        EXPECT_EQ(x->Palette(), a.Palette());
        EXPECT_EQ(x->GetPixel(1, 1), RGB(9, 9, 9));
    }
    b.SetPixel(1, 1, clBlack);
    c.Canvas().FillRect({0, 0, 4, 2});
    EXPECT_EQ(a.GetPixel(1, 1), RGB(9, 9, 9));
    EXPECT_EQ(b.Canvas().Brush.Color, clRed);  // the canvas is the bitmap's own
    EXPECT_EQ(&c.Canvas().Bitmap(), &c);
    a.Assign(a);
    EXPECT_EQ(a.GetPixel(1, 1), RGB(9, 9, 9));
}

TEST(Bitmap, LargeStoresStartOnHugePagesAndKeepTheirPixelsThroughChanges) {
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    // 1 MB exactly, the first large store; one pixel less stays small.
    TBitmap large(512, 512, pf32bit);
    TBitmap small(511, 512, pf32bit);
    if (raster::MapLargeStores) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.ScanLine(0)) % HugePage, 0u);
    }
    for (TBitmap* b : {&large, &small}) {
        b->Canvas().Brush.Color = clNavy;
        b->Canvas().FillRect(Rect(0, 0, 511, 511));
    }
    // Grown and shrunk across the line, moved and copied: the pixels stay.
    TBitmap moved = std::move(large);
    moved.SetSize(1000, 700);
    small.SetSize(600, 600);
    TBitmap copy = moved;
    moved.SetSize(300, 300);
    for (const TBitmap* b : {&copy, &small, &moved}) {
        EXPECT_EQ(b->GetPixel(0, 0), clNavy);
        EXPECT_EQ(b->GetPixel(299, 299), clNavy);
    }
    EXPECT_EQ(copy.GetPixel(999, 699), clWhite);
    EXPECT_EQ(small.GetPixel(599, 599), clWhite);
}

TEST(Bitmap, PreparedMemoryGoesToTheFirstLargeStoreItFits) {
    constexpr int Side = 1024;  // 4 MB of 32-bit pixels
    constexpr std::size_t Bytes = std::size_t(Side) * Side * 4;
    if (!raster::MapLargeStores) GTEST_SKIP() << "every store comes from the checked heap";
    raster::DropPreparedHeapStore();
    raster::PrepareHeapStore(Bytes);
    ASSERT_TRUE(raster::HasPreparedHeapStore());
    {
        // Half the memory or less leaves it.
        TBitmap half(Side, Side / 2, pf32bit);
        EXPECT_TRUE(raster::HasPreparedHeapStore());

        // A store a little smaller takes it, once, and is an ordinary
        // bitmap: white when made, then written, grown and read back.
        TBitmap frame(Side - 1, Side - 1, pf32bit);
        EXPECT_FALSE(raster::HasPreparedHeapStore());
        TBitmap second(Side - 1, Side - 1, pf32bit);
        EXPECT_EQ(frame.GetPixel(Side - 2, Side - 2), clWhite);
        frame.Canvas().Brush.Color = clNavy;
        frame.Canvas().FillRect(Rect(0, 0, Side - 1, Side - 1));
        frame.SetSize(Side + 1, Side + 1);
        EXPECT_EQ(frame.GetPixel(Side - 2, Side - 2), clNavy);
        EXPECT_EQ(frame.GetPixel(Side, Side), clWhite);
    }
    // Too small to come back as a large store: not made at all.
    raster::PrepareHeapStore(raster::LargeStoreBytes - 4);
    EXPECT_FALSE(raster::HasPreparedHeapStore());
    // Made and let go without a taker.
    raster::PrepareHeapStore(Bytes);
    raster::DropPreparedHeapStore();
    EXPECT_FALSE(raster::HasPreparedHeapStore());
    TBitmap after(Side, Side, pf32bit);
    EXPECT_EQ(after.GetPixel(Side - 1, Side - 1), clWhite);
}

}  // namespace
}  // namespace qlx
