/*
 * Checks TBitmap's BMP reader and writer against files built byte by byte. BmpSpec holds the
 * header fields and MakeBmp lays them out as a file. Load and Save pass a bitmap through string
 * streams, so only the file round trip touches the disk. ReadCases pairs crafted files with the
 * format and pixels they must load as. The refusal and damage tests start from a file that loads,
 * change it, and require every bad file to end in EInvalidGraphic; the refusal test also checks
 * that the target bitmap keeps its size and pixel.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>

#include "platform/base/Exception.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"

namespace qlx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fields of a BMP file, to write files the program itself never would.
struct BmpSpec {
    // Written as the first header field. 12 selects the core layout with 16-bit sizes. The value
    // also sets how many header bytes MakeBmp keeps, so any size other than the known ones gives a
    // header the reader must refuse.
    std::uint32_t headerSize = 40;
    // Stored as 32 bits in the longer headers, but cut to 16 bits in the 12-byte one.
    std::int32_t width = 2;
    // A negative height marks rows stored top row first, as in the top-down cases.
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    // The number of palette entries the header claims. It is never checked against the real size
    // of palette, so a false count is easy to write.
    std::uint32_t colorsUsed = 0;
    // With headers of 52 bytes or more, the masks fill the header from offset 40 on. With shorter
    // headers they follow it as separate bytes, as they do after a 40-byte header with bit fields.
    std::vector<std::uint32_t> masks = {};  // after a 40-byte header, inside larger ones
    Bytes palette = {};                     // as stored: B, G, R, 0 per entry
    // Copied as is, so run-length data goes here unpadded, and a short vector makes a file that
    // ends early.
    Bytes pixels = {};                      // as stored, rows padded
    // Moves the pixel offset in the file header away from where the pixels truly start, so it can
    // point into the header or past the end.
    std::int64_t offsetShift = 0;           // added to the true pixel offset
};

// Writes the low 16 bits of v little-endian at at. Nothing resizes b, so it must already be long
// enough.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
// Little-endian 32 bits: the low half at at, the high half two bytes later.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Builds a 14-byte file header, then the info header, any masks that follow it, the palette and
// the pixels, and fills in the file size and pixel offset. Example: a 40-byte header, no masks and
// a 2-entry palette of 8 bytes give an offset of 14 + 40 + 0 + 8 = 62, and 8 pixel bytes make a
// 70-byte file.
std::string MakeBmp(const BmpSpec& s) {
    const bool core = s.headerSize == 12;
    // Made at least 40 bytes long so that every field offset below is in range even for a short
    // header; the resize further down trims it.
    Bytes info(std::max<std::size_t>(s.headerSize, 40), 0);
    Put32(info, 0, s.headerSize);
    if (core) {
        Put16(info, 4, std::uint32_t(s.width));
        Put16(info, 6, std::uint32_t(s.height));
        Put16(info, 8, s.planes);
        Put16(info, 10, s.bitCount);
    } else {
        Put32(info, 4, std::uint32_t(s.width));
        Put32(info, 8, std::uint32_t(s.height));
        Put16(info, 12, s.planes);
        Put16(info, 14, s.bitCount);
        Put32(info, 16, s.compression);
        Put32(info, 32, s.colorsUsed);
    }
    // Cuts the header to its claimed size. A 16-byte header keeps width, height, planes and bit
    // count and drops the rest. A size of 0 still keeps the 4-byte size field.
    info.resize(std::max<std::size_t>(s.headerSize, 4));
    Bytes extra;
    for (std::size_t i = 0; i < s.masks.size(); ++i) {
        if (s.headerSize >= 52) {
            Put32(info, 40 + 4 * i, s.masks[i]);
        } else {
            extra.resize(extra.size() + 4);
            Put32(extra, extra.size() - 4, s.masks[i]);
        }
    }
    // Cast to 32 bits. A negative shift points back into the header, and a shift of 0xFFFFFF00 on
    // a true offset of 62 stores 0xFFFFFF3E.
    const std::uint32_t offset =
        std::uint32_t(14 + info.size() + extra.size() + s.palette.size() + s.offsetShift);
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 10, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), extra.begin(), extra.end());
    file.insert(file.end(), s.palette.begin(), s.palette.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    // The size field is written last, after every part is in, so it matches the bytes returned.
    Put32(file, 2, std::uint32_t(file.size()));
    return std::string(file.begin(), file.end());
}

// Loads into a new default-made bitmap, so a failure simply throws out of here with nothing to
// restore.
TBitmap Load(const std::string& bytes) {
    std::istringstream in(bytes);
    TBitmap b;
    b.LoadFromStream(in);
    return b;
}

// Writes through SaveToStream into a string, so Load can read it straight back.
std::string Save(const TBitmap& b) {
    std::ostringstream out;
    b.SaveToStream(out);
    return out.str();
}

// Mostly a 2x2 picture: red and white on top, blue and lime below, in each
// depth; rows lists the expected pixels top row first (R red, W white,
// B blue, L lime, K black).
struct ReadCase {
    const char* name;
    BmpSpec spec;
    TPixelFormat format;
    // Top row first, one letter per pixel, read through Named. Its dimensions also give the width
    // and height the load must have.
    std::vector<std::string> rows = {"RW", "BL"};
};

// Any letter other than R, W, B or L reads as black, so K is only a label.
TColor Named(char c) {
    switch (c) {
        case 'R':
            return clRed;
        case 'W':
            return clWhite;
        case 'B':
            return clBlue;
        case 'L':
            return clLime;
        default:
            return clBlack;
    }
}

std::vector<ReadCase> ReadCases() {
    // Two rows of two 3-byte pixels, each row padded from 6 to 8 bytes, stored bottom row first as
    // in a positive-height file.
    const Bytes rgb24Bottom = {0xFF, 0, 0,    0,    0xFF, 0,    0, 0,  // bottom row: blue, lime
                               0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    // The same two rows swapped, for the top-down case with a negative height.
    Bytes rgb24Top(rgb24Bottom.begin() + 8, rgb24Bottom.end());
    rgb24Top.insert(rgb24Top.end(), rgb24Bottom.begin(), rgb24Bottom.begin() + 8);
    // Four 4-byte entries stored as B, G, R, 0. The run-length cases rely on index 0 being red.
    const Bytes palette4 = {0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0};

    std::vector<ReadCase> cases;
    // Designated initializers must follow BmpSpec's field order. Every field not named keeps its
    // default: here a 40-byte header, 2 by 2 pixels and 24 bits.
    cases.push_back({"24-bit bottom-up", {.pixels = rgb24Bottom}, pf24bit});
    cases.push_back({"24-bit top-down", {.height = -2, .pixels = rgb24Top}, pf24bit});
    cases.push_back({"8-bit, 4 colours, V5 header",
                     {.headerSize = 124,
                      .bitCount = 8,
                      .colorsUsed = 4,
                      .palette = palette4,
                      .pixels = {2, 3, 0, 0, 0, 1, 0, 0}},
                     pf8bit});
    // The 12-byte header uses 3-byte palette entries, so six bytes hold two colours. Each 1-bit
    // row takes one byte, padded to four.
    cases.push_back({"1-bit, core header",
                     {.headerSize = 12,
                      .bitCount = 1,
                      .palette = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF},
                      .pixels = {0x40, 0, 0, 0, 0x00, 0, 0, 0}},
                     pf1bit,
                     {"BB", "BW"}});
    cases.push_back({"4-bit, 4 colours",
                     {.bitCount = 4,
                      .colorsUsed = 4,
                      .palette = palette4,
                      .pixels = {0x23, 0, 0, 0, 0x01, 0, 0, 0}},
                     pf4bit});
    cases.push_back({"1-bit",
                     {.bitCount = 1,
                      .palette = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0},
                      .pixels = {0x40, 0, 0, 0, 0x00, 0, 0, 0}},
                     pf1bit,
                     {"BB", "BW"}});
    // Every pixel's fourth byte is 0x80; the read test requires it to come back as 0.
    cases.push_back(
        {"32-bit with alpha bytes",
         {.bitCount = 32,
          .pixels = {0xFF, 0, 0, 0x80, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0x80, 0xFF, 0xFF, 0xFF, 0x80}},
         pf32bit});
    cases.push_back({"32-bit bit fields, V4 header",
                     {.headerSize = 108,
                      .bitCount = 32,
                      .compression = 3,
                      .masks = {0xFF0000, 0xFF00, 0xFF},
                      .pixels = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}},
                     pf32bit});
    cases.push_back({"16-bit 5-6-5 bit fields",
                     {.bitCount = 16,
                      .compression = 3,
                      .masks = {0xF800, 0x07E0, 0x001F},
                      .pixels = {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xFF, 0xFF}},
                     pf16bit});
    cases.push_back({"16-bit 5-5-5",
                     {.bitCount = 16, .pixels = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F}},
                     pf15bit});
    cases.push_back({"16-bit 5-5-5 bit fields, V5 header",
                     {.headerSize = 124,
                      .bitCount = 16,
                      .compression = 3,
                      .masks = {0x7C00, 0x03E0, 0x001F},
                      .pixels = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F}},
                     pf15bit});

    // Bit fields of any layout become plain 32-bit pixels.
    cases.push_back({"32-bit masks in B-G-R order",
                     {.bitCount = 32,
                      .compression = 3,
                      .masks = {0xFF, 0xFF00, 0xFF0000},
                      .pixels = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}},
                     pf32bit});
    // A 56-byte header holds all four masks inside it, alpha included. The result is still plain
    // 32-bit.
    cases.push_back({"16-bit 4-4-4 with alpha, V3 header",
                     {.headerSize = 56,
                      .bitCount = 16,
                      .compression = 3,
                      .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                      .pixels = {0x0F, 0xF0, 0xF0, 0xF0, 0x00, 0xFF, 0xFF, 0xFF}},
                     pf32bit});
    // Compression 6 with a 40-byte header, so the four masks, alpha last, follow the header as
    // separate bytes.
    cases.push_back(
        {"32-bit 10-10-10, alpha bit fields after the header",
         {.bitCount = 32,
          .compression = 6,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
          .pixels = {0xFF, 0x03, 0, 0, 0, 0xFC, 0x0F, 0, 0, 0, 0xF0, 0x3F, 0xFF, 0xFF, 0xFF, 0x3F}},
         pf32bit});

    // OS/2 2.x headers: 64 bytes, or cut short with the rest counting as zero.
    cases.push_back({"8-bit, OS/2 2.x header",
                     {.headerSize = 64,
                      .bitCount = 8,
                      .colorsUsed = 4,
                      .palette = palette4,
                      .pixels = {2, 3, 0, 0, 0, 1, 0, 0}},
                     pf8bit});
    // Sixteen bytes keep only the fields up to the bit count. Compression and colour count read as
    // zero, so this is plain 24-bit.
    cases.push_back(
        {"24-bit, 16-byte OS/2 2.x header", {.headerSize = 16, .pixels = rgb24Bottom}, pf24bit});

    // Run-length data: runs, row ends, jumps, literal pixels, the end mark.
    // A skipped pixel keeps index 0 (red here).
    cases.push_back({"run-length 8 bits: runs, row end, jump",
                     {.bitCount = 8,
                      .compression = 1,
                      .colorsUsed = 4,
                      .palette = palette4,
                      .pixels = {1, 2, 1, 3, 0, 0, 0, 2, 1, 0, 1, 1, 0, 1}},
                     pf8bit});
    // Width 5 gives a literal run of odd length and a run longer than what is left of its row; the
    // expected rows fix where each pixel must land.
    cases.push_back({"run-length 8 bits: literal pixels and a run past the edge",
                     {.width = 5,
                      .bitCount = 8,
                      .compression = 1,
                      .colorsUsed = 4,
                      .palette = palette4,
                      .pixels = {0, 5, 2, 3, 2, 3, 0, 0, 0, 0, 3, 1, 4, 0, 0, 1}},
                     pf8bit,
                     {"WWWRR", "BLBLR"}});
    // 4-bit run-length data packs two indexes per byte. With a negative height, the first decoded
    // row is the top one.
    cases.push_back({"run-length 4 bits, top-down",
                     {.width = 5,
                      .height = -2,
                      .bitCount = 4,
                      .compression = 2,
                      .colorsUsed = 4,
                      .palette = palette4,
                      .pixels = {0, 5, 0x23, 0x01, 0x20, 0, 0, 0, 5, 0x13, 0, 1}},
                     pf4bit,
                     {"BLRWB", "WLWLW"}});
    // Compression 4 means 24-bit runs only under the 64-byte OS/2 header. Under a 40-byte header,
    // the refusal test treats it as JPEG.
    cases.push_back({"run-length 24 bits, OS/2 2.x header",
                     {.headerSize = 64,
                      .width = 3,
                      .compression = 4,
                      .pixels = {0, 3, 0xFF, 0, 0, 0,    0xFF, 0,    0xFF, 0xFF, 0xFF, 0,
                                 0, 0, 2,    0, 0, 0xFF, 1,    0xFF, 0xFF, 0xFF, 0,    1}},
                     pf24bit,
                     {"RRW", "BLW"}});
    return cases;
}

// Each case must load with its format, its size and every listed pixel. SCOPED_TRACE names the
// case in any failure.
TEST(BmpRead, EveryKindAPaintProgramWrites) {
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        TBitmap b = Load(MakeBmp(c.spec));
        EXPECT_EQ(b.PixelFormat(), c.format);
        const int width = int(c.rows[0].size()), height = int(c.rows.size());
        ASSERT_EQ(b.Width(), width);
        ASSERT_EQ(b.Height(), height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(b.GetPixel(x, y), Named(c.rows[y][x])) << x << "," << y;
        // Only the 4-colour indexed cases check the palette. The loaded table must hold exactly
        // the claimed 4 entries, not one entry per possible index.
        if ((c.format == pf8bit || c.format == pf4bit) && c.spec.colorsUsed == 4) {
            EXPECT_TRUE(b.HasPalette());
            EXPECT_EQ(b.Palette().size(), 4u);
        }
        // Byte 3 of the first pixel of row 0: whatever alpha the file carried, the loaded pixel's
        // fourth byte is 0.
        if (c.format == pf32bit) {
            EXPECT_EQ(b.ScanLine(0)[3], 0);  // alpha dropped
        }
    }
}

// The fixed seed 3 keeps the random palette and pixels the same on every run.
TEST(BmpWrite, RoundTripsEveryFormat) {
    std::mt19937 gen(3);
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
    for (TPixelFormat f : formats) {
        // Odd width, so every row is padded.
        TBitmap b(13, 7, f);
        // 40 random entries, so each random colour is stored as its nearest entry. The round trip
        // must then keep both the table and the chosen indexes.
        if (f == pf8bit) {
            std::vector<TPaletteEntry> palette;
            for (int i = 0; i < 40; ++i)
                palette.push_back(
                    {std::uint8_t(gen()), std::uint8_t(gen()), std::uint8_t(gen()), 0});
            b.SetPalette(palette);
        }
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) b.SetPixel(x, y, TColor(gen() & 0xFFFFFF));
        const TBitmap back = Load(Save(b));
        // 15- and 16-bit bitmaps come back as 24-bit, yet their pixels must still compare equal
        // through GetPixel.
        const TPixelFormat expected = (f == pf15bit || f == pf16bit) ? pf24bit : f;
        EXPECT_EQ(back.PixelFormat(), expected) << "format " << f;
        if (f == pf1bit || f == pf4bit || f == pf8bit) {
            EXPECT_EQ(back.Palette(), b.Palette());
        }
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(back.GetPixel(x, y), b.GetPixel(x, y)) << "format " << f;
    }
}

TEST(BmpWrite, FilesRoundTripAndFileErrorsAreInOutErrors) {
    const std::string path = testing::TempDir() + "qlx_raster_roundtrip.bmp";
    TBitmap b(3, 2);
    b.SetPixel(2, 1, clPurple);
    b.SaveToFile(path);
    TBitmap back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.GetPixel(2, 1), clPurple);
    std::remove(path.c_str());

    // The file was removed just above, so opening it fails as a file error.
    EXPECT_THROW(back.LoadFromFile(path), EInOutError);
    EXPECT_THROW(b.SaveToFile("/nonexistent-dir/x.bmp"), EInOutError);
    // A default-made bitmap is refused with EInvalidGraphic, not EInOutError.
    EXPECT_THROW(TBitmap().SaveToFile(path), EInvalidGraphic);
    EXPECT_EQ(back.GetPixel(2, 1), clPurple);  // a failed load changes nothing
}

// good loads as a 2 by 2 8-bit picture with a 2-entry palette. Each case changes a copy of it, so
// that change alone is the reason for the refusal.
TEST(BmpRead, RefusesLyingAndHostileHeaders) {
    const BmpSpec good = {.bitCount = 8,
                          .colorsUsed = 2,
                          .palette = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0},
                          .pixels = {0, 1, 0, 0, 1, 0, 0, 0}};
    ASSERT_NO_THROW(Load(MakeBmp(good)));
    struct Case {
        const char* name;
        std::function<void(BmpSpec&)> lie;
    } cases[] = {
        {"width 0", [](BmpSpec& s) { s.width = 0; }},
        {"negative width", [](BmpSpec& s) { s.width = -2; }},
        {"width beyond the cap", [](BmpSpec& s) { s.width = MaxBitmapSide + 1; }},
        {"height 0", [](BmpSpec& s) { s.height = 0; }},
        {"height beyond the cap", [](BmpSpec& s) { s.height = MaxBitmapSide + 1; }},
        {"top-down beyond the cap", [](BmpSpec& s) { s.height = -(MaxBitmapSide + 1); }},
        {"most negative height", [](BmpSpec& s) { s.height = INT_MIN; }},
        {"the largest picture in a tiny file",
         [](BmpSpec& s) {
             // The comma operators run every assignment. The header claims MaxBitmapSide squared
             // 32-bit pixels, while the file still holds only good's 8 pixel bytes.
             s.width = s.height = MaxBitmapSide, s.bitCount = 32, s.colorsUsed = 0,
             s.palette.clear();
         }},
        {"two planes", [](BmpSpec& s) { s.planes = 2; }},
        {"7 bits per pixel", [](BmpSpec& s) { s.bitCount = 7; }},
        {"0 bits per pixel", [](BmpSpec& s) { s.bitCount = 0; }},
        {"JPEG inside", [](BmpSpec& s) { s.compression = 4; }},
        {"PNG inside", [](BmpSpec& s) { s.compression = 5; }},
        {"OS/2 fax coding", [](BmpSpec& s) { s.headerSize = 64, s.compression = 3; }},
        {"OS/2 24-bit runs on 8 bits", [](BmpSpec& s) { s.headerSize = 64, s.compression = 4; }},
        {"bit fields on 8 bits",
         [](BmpSpec& s) {
             // bitCount stays at good's 8, and the masks follow the 40-byte header as separate
             // bytes.
             s.compression = 3, s.masks = {1, 2, 4};
         }},
        {"masks with a gap",
         [](BmpSpec& s) {
             // The set bits of 0x15 are not next to each other, so the blue mask is not a single
             // run of bits.
             s.bitCount = 16, s.compression = 3, s.masks = {0x7C00, 0x03E0, 0x15};
         }},
        {"overlapping masks",
         [](BmpSpec& s) {
             s.bitCount = 16, s.compression = 3, s.masks = {0xFF00, 0x0FF0, 0xF};
         }},
        {"a mask of all 32 bits",
         [](BmpSpec& s) {
             s.bitCount = 32, s.compression = 3, s.masks = {0xFFFFFFFF, 0xFF00, 0xFF};
         }},
        {"a 16-bit mask beyond 16 bits",
         [](BmpSpec& s) {
             s.bitCount = 16, s.compression = 3, s.masks = {0x1F0000, 0x03E0, 0x1F};
         }},
        {"8-bit runs on 4 bits", [](BmpSpec& s) { s.bitCount = 4, s.compression = 1; }},
        {"4-bit runs on 8 bits", [](BmpSpec& s) { s.compression = 2; }},
        {"runs that end before the last row",
         [](BmpSpec& s) {
             // A run of two pixels and a row end, then no end mark, so the second row is never
             // finished.
             s.compression = 1, s.pixels = {2, 1, 0, 0};
         }},
        {"runs cut inside a run",
         [](BmpSpec& s) {
             s.compression = 1, s.pixels = {2, 1, 2};
         }},
        {"literal pixels past the data",
         [](BmpSpec& s) {
             // The escape 0, 4 announces four literal indexes, but only two bytes follow.
             s.compression = 1, s.pixels = {0, 4, 1, 0};
         }},
        {"a jump past the data",
         [](BmpSpec& s) {
             // The escape 0, 2 starts a jump, but its two offset bytes are cut to one.
             s.compression = 1, s.pixels = {0, 2, 1};
         }},
        {"no run-length data at all", [](BmpSpec& s) { s.compression = 1, s.pixels = {}; }},
        {"the largest run-length picture in a tiny file",
         [](BmpSpec& s) {
             // Claims the largest picture, but the data holds only a row end and the end mark.
             s.width = s.height = MaxBitmapSide, s.compression = 1, s.pixels = {0, 0, 0, 1};
         }},
        {"more colours than 8 bits hold", [](BmpSpec& s) { s.colorsUsed = 257; }},
        {"palette running into the pixels", [](BmpSpec& s) { s.colorsUsed = 4; }},
        {"pixels inside the header", [](BmpSpec& s) { s.offsetShift = -30; }},
        {"pixels past the end", [](BmpSpec& s) { s.offsetShift = 1; }},
        {"pixel offset near 4 GB", [](BmpSpec& s) { s.offsetShift = 0xFFFFFF00; }},
        {"header size 0", [](BmpSpec& s) { s.headerSize = 0; }},
        {"header size 41", [](BmpSpec& s) { s.headerSize = 41; }},
        {"header size 68", [](BmpSpec& s) { s.headerSize = 68; }},
        {"header size 100", [](BmpSpec& s) { s.headerSize = 100; }},
        {"header size 4 GB", [](BmpSpec& s) { s.headerSize = 0xFFFFFFF0; }},
        {"one row short", [](BmpSpec& s) { s.pixels.resize(4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s = good;
        c.lie(s);
        std::string bytes;
        // A 4 GB header size cannot go through MakeBmp, which would allocate that many bytes.
        // Instead, good's header size field, bytes 14 to 17, is overwritten little-endian with
        // 0xFFFFFFF0.
        if (s.headerSize > 1000) {
            bytes = MakeBmp(good);
            bytes[14] = char(0xF0), bytes[15] = bytes[16] = bytes[17] = char(0xFF);
        } else {
            bytes = MakeBmp(s);
        }
        // A 1 by 1 teal bitmap; each refused load must leave it with the same size and colour.
        TBitmap b(1, 1);
        b.SetPixel(0, 0, clTeal);
        std::istringstream in(bytes);
        EXPECT_THROW(b.LoadFromStream(in), EInvalidGraphic);
        EXPECT_EQ(b.Width(), 1);
        EXPECT_EQ(b.GetPixel(0, 0), clTeal);
    }
    // Changing the second signature byte turns BM into BA.
    std::string notBmp = MakeBmp(good);
    notBmp[1] = 'A';
    EXPECT_THROW(Load(notBmp), EInvalidGraphic);
}

TEST(BmpRead, EveryTruncationAndRandomDamageEndsInTheError) {
    // The first file comes from the writer itself; the others are crafted run-length and bit-field
    // files.
    TBitmap source(5, 3, pf8bit);
    source.SetPixel(4, 2, clRed);
    const Bytes palette4 = {0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0};
    // The run-length files end their last row with the end mark alone, so
    // that any cut leaves a row unfinished.
    const struct {
        const char* name;
        std::string file;
    } files[] = {
        {"8-bit", Save(source)},
        {"run-length 8 bits", MakeBmp({.width = 7,
                                       .height = 3,
                                       .bitCount = 8,
                                       .compression = 1,
                                       .colorsUsed = 4,
                                       .palette = palette4,
                                       .pixels = {3, 1, 0, 3, 2, 3, 2, 0, 1, 0, 0, 0,
                                                  0, 2, 2, 0, 5, 3, 0, 0, 7, 2, 0, 1}})},
        {"run-length 4 bits",
         MakeBmp({.width = 6,
                  .height = -2,
                  .bitCount = 4,
                  .compression = 2,
                  .colorsUsed = 4,
                  .palette = palette4,
                  .pixels = {0, 5, 0x23, 0x01, 0x20, 0, 1, 3, 0, 0, 6, 0x12, 0, 1}})},
        {"run-length 24 bits",
         MakeBmp(
             {.headerSize = 64, .width = 4, .compression = 4, .pixels = {0, 3, 1, 2, 3, 4, 5, 6,
                                                                         7, 8, 9, 0, 1, 9, 9, 9,
                                                                         0, 0, 4, 7, 7, 7, 0, 1}})},
        {"16-bit 4-4-4 bit fields", MakeBmp({.headerSize = 56,
                                             .width = 3,
                                             .bitCount = 16,
                                             .compression = 3,
                                             .masks = {0x0F00, 0x00F0, 0x000F},
                                             .pixels = Bytes(16, 0x5A)})},
    };
    // The whole file must load, then every prefix shorter than it, from 0 bytes up, must be
    // refused.
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_NO_THROW(Load(f.file));
        for (std::size_t n = 0; n < f.file.size(); ++n)
            EXPECT_THROW(Load(f.file.substr(0, n)), EInvalidGraphic) << "cut at " << n;

        // Damage anywhere: the reader either reads a picture or refuses it;
        // it never reads or writes past its buffers (run with the sanitizers
        // to see that).
        std::mt19937 gen(11);
        // 3000 rounds from the fixed seed 11, each setting three random bytes to random values. A
        // load may succeed only with a width from 1 to MaxBitmapSide. Any exception other than
        // EInvalidGraphic escapes the try and fails the test.
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = f.file;
            for (int k = 0; k < 3; ++k) damaged[gen() % damaged.size()] = char(gen());
            try {
                const TBitmap b = Load(damaged);
                EXPECT_GT(b.Width(), 0);
                EXPECT_LE(b.Width(), MaxBitmapSide);
            } catch (const EInvalidGraphic&) {
            }
        }
    }
}

}  // namespace
}  // namespace qlx
