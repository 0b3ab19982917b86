/*
 * Tests the PNG reader and writer TPNGImage, the LoadPngBitmap loader with its PngPrefetch helper,
 * and the tables that map PNG bit depth and colour type to pixel formats and back. Decoding and
 * refusal are table-driven: each fixture file is loaded and its format, palette, size and pixels
 * are compared with the case, or it must raise EInvalidGraphic while the previously loaded bitmap
 * stays in place. Writing builds a TBitmap in each pixel format, encodes it, and checks the bytes
 * twice: first with libpng's simplified API, then with the image's own reader. The LoadPngBitmap
 * tests replace the Dialogs and Process services in Platform() so a fatal message is recorded and
 * the exit becomes a catchable throw, and they restore the saved services afterwards.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Services.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

// Pictures written by tests/png/make_fixtures.py; the values below repeat
// the ones listed there.
std::string Fixture(const std::string& name) {
    // The folder comes from the QLX_BINARY_DIR macro, so fixtures are found by absolute path and
    // not relative to the working directory.
    return std::string(QLX_BINARY_DIR) + "/tests/png-fixtures/" + name;
}

// The fourth field is always 0, so a comparison with Palette() holds only if the bitmap also
// stores 0 there.
std::vector<TPaletteEntry> Entries(const std::vector<TColor>& colors) {
    std::vector<TPaletteEntry> entries;
    for (TColor c : colors) entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return entries;
}

std::vector<TPaletteEntry> GreyRamp(int count) {
    std::vector<TColor> colors;
    for (int i = 0; i < count; ++i) {
        // Integer division spreads count levels evenly from 0 to 255; for count 16, i = 5 gives
        // 5*255/15 = 85 and i = 10 gives 170, the greys grey4.png expects. For count 256 the value
        // is i itself; count must be at least 2 or this divides by zero.
        const auto v = static_cast<std::uint8_t>(i * 255 / (count - 1));
        colors.push_back(RGB(v, v, v));
    }
    return Entries(colors);
}

TColor Grey(int v) {
    return RGB(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v));
}

// Six entries fit a 4-bit palette, and pal4.png stores indexes 0 to 5 in order, so its pixels read
// back as this list.
const std::vector<TColor> Pal4 = {RGB(255, 0, 0),  RGB(0, 255, 0),    RGB(0, 0, 255),
                                  RGB(10, 20, 30), RGB(200, 100, 50), RGB(255, 255, 255)};

TColor Pal8(int i) {
    // For i below 20 no product reaches 256 in the red channel, so the twenty entries are
    // distinct; for example Pal8(7) is RGB(91, 203, 115), the green and blue wrapping through the
    // modulo.
    return RGB(std::uint8_t(i * 13 % 256), std::uint8_t(i * 29 % 256), std::uint8_t(i * 53 % 256));
}

std::vector<TColor> Pal8Colors() {
    std::vector<TColor> colors;
    for (int i = 0; i < 20; ++i) colors.push_back(Pal8(i));
    return colors;
}

// Six pixels fill the 3 x 2 fixtures row by row; the last one has three different channels, so a
// swap of red and blue shows up.
const std::vector<TColor> RgbPixels = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255),
                                       RGB(255, 255, 255), RGB(0, 0, 0),   RGB(0x12, 0x34, 0x56)};

// Row-major from the top, so pixel (x, y) sits at y * width + x, the order the case tables use.
std::vector<TColor> Pixels(const TBitmap& bitmap) {
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.GetPixel(x, y));
    return pixels;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty string rather than an exception.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs SaveToStream into memory; an image with no picture gives an empty string.
std::string Encode(const TPNGImage& image) {
    std::ostringstream out;
    image.SaveToStream(out);
    return out.str();
}

// ---- Decoding: every kind the reader accepts, with what it must become.

struct DecodeCase {
    // Fixture file name, relative to the fixture folder.
    const char* file;
    TPixelFormat format;
    // Expected value of the bitmap's Monochrome flag.
    bool monochrome;
    std::vector<TPaletteEntry> palette;  // empty: the bitmap has no colour table
    int width;
    int height;
    std::vector<TColor> pixels;  // top row first
};

// Lets gtest name a failing case by its file instead of dumping the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.file;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, BecomesTheTablesBitmap) {
    const DecodeCase& c = GetParam();
    TPNGImage image;
    image.LoadFromFile(Fixture(c.file));
    const TPNGBitmap* bitmap = image.GetBitmap();
    // Stops the test here, since every later check reads through this pointer.
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), c.format);
    EXPECT_EQ(bitmap->Monochrome(), c.monochrome);
    EXPECT_EQ(bitmap->Palette(), c.palette);
    // Asserted so that a wrong size stops the test before a long, unreadable pixel-vector diff.
    ASSERT_EQ(image.Width(), c.width);
    ASSERT_EQ(image.Height(), c.height);
    EXPECT_EQ(Pixels(*bitmap), c.pixels);
    // None of these fixtures is interlaced; interlacing has its own test below.
    EXPECT_FALSE(image.Interlaced());
}

// Greyscale files become indexed bitmaps with a grey-ramp palette, and greyalpha8 must give the
// same pixels as grey8 because alpha is dropped; grey1 is 10 pixels wide, so each row spills into
// a second byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeTest,
    ::testing::Values(DecodeCase{"rgb8.png", pf24bit, false, {}, 3, 2, RgbPixels},
                      // Transparent pixels keep the colour they store.
                      DecodeCase{"rgba8.png", pf24bit, false, {}, 3, 2, RgbPixels},
                      DecodeCase{"pal4.png", pf4bit, false, Entries(Pal4), 3, 2, Pal4},
                      DecodeCase{"pal8.png",
                                 pf8bit,
                                 false,
                                 Entries(Pal8Colors()),
                                 3,
                                 2,
                                 {Pal8(0), Pal8(7), Pal8(19), Pal8(5), Pal8(12), Pal8(1)}},
                      DecodeCase{"grey1.png",
                                 pf1bit,
                                 true,
                                 Entries({clBlack, clWhite}),
                                 10,
                                 2,
                                 {clWhite, clBlack, clWhite, clWhite, clBlack, clBlack, clWhite,
                                  clBlack, clWhite, clBlack, clBlack, clBlack, clBlack, clBlack,
                                  clWhite, clWhite, clWhite, clWhite, clWhite, clBlack}},
                      DecodeCase{"grey4.png",
                                 pf4bit,
                                 false,
                                 GreyRamp(16),
                                 4,
                                 2,
                                 {Grey(0), Grey(85), Grey(170), Grey(255), Grey(255), Grey(170),
                                  Grey(85), Grey(0)}},
                      DecodeCase{"grey8.png",
                                 pf8bit,
                                 false,
                                 GreyRamp(256),
                                 3,
                                 2,
                                 {Grey(0), Grey(128), Grey(255), Grey(1), Grey(77), Grey(200)}},
                      DecodeCase{"greyalpha8.png",
                                 pf8bit,
                                 false,
                                 GreyRamp(256),
                                 3,
                                 2,
                                 {Grey(0), Grey(128), Grey(255), Grey(1), Grey(77), Grey(200)}}),
    [](const auto& info) {
        std::string name = info.param.file;
        // Keeps the part before the first dot, so "rgb8.png" names the case rgb8.
        return name.substr(0, name.find('.'));
    });

TEST(PNGImage, RowsHoldTheBitmapsOwnLayout) {
    TPNGImage image;
    image.LoadFromFile(Fixture("rgb8.png"));
    // Red stays red: the file's R, G, B become the bitmap's B, G, R.
    const std::uint8_t* row = image.GetBitmap()->ScanLine(0);
    // Three pixels of 3 bytes each; the first, red, is stored as 0, 0, 255.
    EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int>{0, 0, 255, 0, 255, 0, 255, 0, 0}));

    image.LoadFromFile(Fixture("pal4.png"));
    row = image.GetBitmap()->ScanLine(1);  // indexes 3, 4, 5, most significant nibble first
    // Index 3 in the high nibble and index 4 in the low one.
    EXPECT_EQ(row[0], 0x34);
    // Index 5 fills the high nibble of the second byte; the low nibble is row padding and is
    // masked off.
    EXPECT_EQ(row[1] & 0xF0, 0x50);

    image.LoadFromFile(Fixture("greyalpha8.png"));
    row = image.GetBitmap()->ScanLine(0);  // grey values are the indexes; alpha is gone
    // Each byte is the grey value itself, because the ramp palette maps index v to grey v.
    EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{0, 128, 255}));
}

// ---- Files the reader refuses: unsupported kinds, damage and lies.

struct RefusedCase {
    const char* file;
    // True when the header alone is enough to refuse the file, so no size or pixels of the new
    // picture may have been set.
    bool refusedBeforeDecoding;  // the header alone condemns it
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.file;
}

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, RaisesTheInvalidGraphicError) {
    const RefusedCase& c = GetParam();
    TPNGImage image;
    // Loads a good picture first, so there is a bitmap that a refused load must leave untouched.
    image.LoadFromFile(Fixture("rgb8.png"));
    const TPNGBitmap* before = image.GetBitmap();
    try {
        image.LoadFromFile(Fixture(c.file));
        // Reached only when no exception was thrown.
        FAIL() << c.file << " was accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "画像ﾌｫｰﾏｯﾄが不正です");
    }
    // The very same bitmap object, not a replacement, survives the failed load.
    EXPECT_EQ(image.GetBitmap(), before);
    // For files refused only during decoding, just the bitmap's identity is checked above, not its
    // size or pixels.
    if (c.refusedBeforeDecoding) {
        // Nothing was sized or allocated for the refused picture.
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.Height(), 2);
        EXPECT_EQ(Pixels(*image.GetBitmap()), RgbPixels);
    }
}

// rgb16, rgba16, grey2, pal1 and pal2 are kinds that GetPixelFormat maps to pfCustom; grey16 and
// greyalpha16 are refused although that table gives them pf32bit.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedTest,
    ::testing::Values(RefusedCase{"rgb16.png", true}, RefusedCase{"rgba16.png", true},
                      RefusedCase{"grey16.png", true}, RefusedCase{"greyalpha16.png", true},
                      RefusedCase{"grey2.png", true}, RefusedCase{"pal1.png", true},
                      RefusedCase{"pal2.png", true}, RefusedCase{"huge-ihdr.png", true},
                      RefusedCase{"not-png.png", true}, RefusedCase{"truncated.png", false},
                      RefusedCase{"bad-crc.png", false}, RefusedCase{"lying-ihdr.png", false}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        // gtest names allow only letters, digits and underscores, so "huge-ihdr.png" becomes
        // huge_ihdr.
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(PNGImage, ShortOrFailingStreamsEndInTheInvalidGraphicError) {
    const std::string whole = ReadBytes(Fixture("plain.png"));
    for (std::size_t length :
         {std::size_t(0), std::size_t(5), std::size_t(40), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        for (bool throwing : {false, true}) {
            // A stream told to throw must not carry its exception through libpng.
            std::istringstream in(whole.substr(0, length));
            // With these flags, reading past the end throws std::ios_base::failure; the reader
            // must still answer with EInvalidGraphic.
            if (throwing) in.exceptions(std::ios::failbit | std::ios::badbit | std::ios::eofbit);
            TPNGImage image;
            EXPECT_THROW(image.LoadFromStream(in), EInvalidGraphic);
        }
    }
}

// ---- Interlacing.

TEST(PNGImage, InterlacedFileDecodesAsItsPlainTwinAndWritesBackInterlaced) {
    TPNGImage plain;
    TPNGImage interlaced;
    plain.LoadFromFile(Fixture("plain.png"));
    interlaced.LoadFromFile(Fixture("interlaced.png"));
    EXPECT_FALSE(plain.Interlaced());
    EXPECT_TRUE(interlaced.Interlaced());
    // 13 x 11 is not a multiple of 8, so the interlace passes cover partial blocks at the right
    // and bottom edges.
    ASSERT_EQ(interlaced.Width(), 13);
    ASSERT_EQ(interlaced.Height(), 11);
    const std::vector<TColor> expected = Pixels(*plain.GetBitmap());
    EXPECT_EQ(Pixels(*interlaced.GetBitmap()), expected);

    // The interlace method is byte 28: after the signature, the IHDR length
    // and type, width, height, depth, colour type, compression and filter.
    const std::string written = Encode(interlaced);
    // Byte 28 must exist before it is read.
    ASSERT_GT(written.size(), 29u);
    // The writer keeps the interlace method it read, and the plain image's encoding stays
    // non-interlaced.
    EXPECT_EQ(written[28], 1);
    EXPECT_EQ(Encode(plain)[28], 0);

    std::istringstream in(written);
    TPNGImage again;
    // A full round trip: the rewritten interlaced bytes decode to the same pixels.
    again.LoadFromStream(in);
    EXPECT_TRUE(again.Interlaced());
    EXPECT_EQ(Pixels(*again.GetBitmap()), expected);
}

// ---- Writing.

struct WrittenPng {
    int bitDepth = 0;
    int colorType = 0;
    // Number of PLTE entries, the chunk length divided by 3; 0 when the file has no PLTE chunk.
    int paletteEntries = 0;
    std::vector<TColor> pixels;  // as an independent decoder sees them
};

// Reads back what the writer produced with libpng's simplified API, so the
// check does not rely on our own reader.
WrittenPng Inspect(const std::string& bytes) {
    WrittenPng result;
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
               (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
    };
    // Offsets 24 and 25 are the IHDR bit depth and colour type, found after the 8-byte signature
    // and the 16 bytes of length, type, width and height.
    result.bitDepth = std::uint8_t(bytes.at(24));
    result.colorType = std::uint8_t(bytes.at(25));
    // Each chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC; the loop
    // condition keeps the length and type readable.
    for (std::size_t at = 8; at + 8 <= bytes.size(); at += 12 + u32(at)) {
        if (bytes.compare(at + 4, 4, "PLTE") == 0) result.paletteEntries = int(u32(at) / 3);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // On failure the pixel list stays empty, so the comparison with the expected pixels fails
    // rather than crashing.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return result;
    // Asks libpng for plain 8-bit RGB, so palette, grey and 1-bit files all come out as triplets.
    image.format = PNG_FORMAT_RGB;
    // With a row stride of 0 below, rows are packed, so the buffer is width * height * 3 bytes.
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return result;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        result.pixels.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    return result;
}

struct WriteCase {
    const char* name;
    TPixelFormat format;
    // When not empty, this palette replaces the one the new bitmap gets by default.
    std::vector<TColor> palette;  // set by hand when not empty
    bool monochrome;
    int bitDepth;
    int colorType;
    int paletteEntries;
    // Pixel format our own reader should produce from the written file; pfCustom means it refuses
    // that file, so the reader check is skipped.
    TPixelFormat readBack;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, WritesWhatAnyDecoderReadsBack) {
    const WriteCase& c = GetParam();
    // 11 x 3: rows whose pixels do not fill their last byte or word.
    TBitmap source(11, 3, c.format);
    if (!c.palette.empty()) source.SetPalette(Entries(c.palette));
    if (c.monochrome) source.SetMonochrome(true);
    // Read after SetPalette and SetMonochrome, so cases without a palette of their own use the
    // bitmap's default table.
    const std::vector<TPaletteEntry> table = source.Palette();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 11; ++x) {
            if (table.empty()) {
                // Red runs 0 to 230 across, green 0 to 180 down, and blue stays 200.
                source.SetPixel(x, y, RGB(std::uint8_t(x * 23), std::uint8_t(y * 90), 200));
            } else {
                // (x * 3 + y) modulo the table size reaches every entry; with six entries, x = 1
                // and y = 2 pick entry 5.
                const TPaletteEntry& e = table[std::size_t(x * 3 + y) % table.size()];
                source.SetPixel(x, y, RGB(e.Red, e.Green, e.Blue));
            }
        }
    }
    // Taken back from the bitmap rather than from the values set, because 15- and 16-bit pixels
    // may not hold the exact colour that was set.
    const std::vector<TColor> expected = Pixels(source);

    TPNGImage image;
    image.Assign(&source);
    const std::string bytes = Encode(image);
    const WrittenPng written = Inspect(bytes);
    EXPECT_EQ(written.bitDepth, c.bitDepth);
    EXPECT_EQ(written.colorType, c.colorType);
    EXPECT_EQ(written.paletteEntries, c.paletteEntries);
    EXPECT_EQ(written.pixels, expected);

    if (c.readBack == pfCustom) return;  // a kind our own reader refuses
    std::istringstream in(bytes);
    TPNGImage again;
    again.LoadFromStream(in);
    EXPECT_EQ(again.GetBitmap()->PixelFormat(), c.readBack);
    EXPECT_EQ(Pixels(*again.GetBitmap()), expected);
}

// Every truecolour format is written as 8-bit RGB and read back as pf24bit; 8-bit bitmaps write a
// full 256-entry PLTE even with a 20-colour palette; a monochrome 1-bit bitmap becomes 1-bit grey,
// while a 1-bit bitmap with its own palette becomes a 1-bit indexed file that our reader refuses.
INSTANTIATE_TEST_SUITE_P(
    Formats, WriteTest,
    ::testing::Values(WriteCase{"pf24bit", pf24bit, {}, false, 8, 2, 0, pf24bit},
                      WriteCase{"pf32bit", pf32bit, {}, false, 8, 2, 0, pf24bit},
                      WriteCase{"pf16bit", pf16bit, {}, false, 8, 2, 0, pf24bit},
                      WriteCase{"pf15bit", pf15bit, {}, false, 8, 2, 0, pf24bit},
                      // A palette handle on truecolour rows cannot make them indexes.
                      WriteCase{"pf24bitWithPalette", pf24bit, Pal4, false, 8, 2, 0, pf24bit},
                      WriteCase{"pf8bitOwnPalette", pf8bit, Pal8Colors(), false, 8, 3, 256, pf8bit},
                      WriteCase{"pf8bitDefaultPalette", pf8bit, {}, false, 8, 3, 256, pf8bit},
                      WriteCase{"pf4bitOwnPalette", pf4bit, Pal4, false, 4, 3, 16, pf4bit},
                      WriteCase{"pf4bitDefaultPalette", pf4bit, {}, false, 4, 3, 16, pf4bit},
                      WriteCase{"pf1bitMonochrome", pf1bit, {}, true, 1, 0, 0, pf1bit},
                      WriteCase{
                          "pf1bitOwnPalette", pf1bit, {clRed, clBlue}, false, 1, 3, 2, pfCustom}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PNGImage, WritingFailuresAreReported) {
    TPNGImage image;
    std::ostringstream nothing;
    // With no bitmap, saving writes nothing and throws nothing.
    image.SaveToStream(nothing);  // no picture yet: nothing to write
    EXPECT_TRUE(nothing.str().empty());

    TBitmap empty;
    image.Assign(&empty);
    std::ostringstream out;
    // A bitmap with no size cannot be written and is a graphic error, not a stream error.
    EXPECT_THROW(image.SaveToStream(out), EInvalidGraphic);

    TBitmap picture(4, 4, pf24bit);
    image.Assign(&picture);
    std::ostringstream refusing;
    // A stream already in a bad state makes the write fail as an I/O error.
    refusing.setstate(std::ios::badbit);
    EXPECT_THROW(image.SaveToStream(refusing), EInOutError);
    EXPECT_THROW(image.SaveToFile("/nonexistent-folder/out.png"), EInOutError);
}

// ---- Sharing.

class OtherGraphic : public TGraphic {
  public:
    // A TGraphic of another kind, so Assign has a source it cannot take.
    int Width() const override { return 1; }
    int Height() const override { return 1; }
    void Draw(TCanvas&, const TRect&) const override {}
};

TEST(PNGImage, AssignSharesThePixelsOfAnotherImage) {
    auto first = std::make_unique<TPNGImage>();
    first->LoadFromFile(Fixture("plain.png"));
    TPNGImage second;
    second.Assign(first.get());
    // The second image holds the same bitmap object as the first.
    EXPECT_EQ(second.GetBitmap(), first->GetBitmap());
    EXPECT_EQ(second.Width(), 13);
    EXPECT_EQ(second.Height(), 11);

    // A bitmap assigned to one of them is seen by both, as a copy of its own.
    TBitmap source(7, 5, pf24bit);
    // Assigning to one image also changes what the other shows, since both hold one shared bitmap.
    first->Assign(&source);
    EXPECT_EQ(second.Width(), 7);
    // The pixels were copied from the source, not borrowed.
    EXPECT_NE(second.GetBitmap()->ScanLine(0), source.ScanLine(0));

    // The pixels live as long as one image holds them.
    const TPNGBitmap* shared = second.GetBitmap();
    // Dropping the first image leaves the shared bitmap alive for the second.
    first.reset();
    EXPECT_EQ(second.GetBitmap(), shared);
    EXPECT_EQ(second.Height(), 5);
}

TEST(PNGImage, AssignWithoutSourceAndFromForeignGraphics) {
    TPNGImage image;
    // A new image has no bitmap, is empty and reports a width of 0.
    EXPECT_EQ(image.GetBitmap(), nullptr);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
    TBitmap target(2, 2);
    image.Draw(target.Canvas(), Rect(0, 0, 2, 2));  // nothing to draw yet
    // The target still shows the white it started with, so Draw did not touch it.
    EXPECT_EQ(target.GetPixel(0, 0), clWhite);

    image.Assign(nullptr);
    // After Assign(nullptr) the image reports a 1 x 1 size.
    EXPECT_EQ(image.Width(), 1);
    EXPECT_EQ(image.Height(), 1);

    OtherGraphic other;
    EXPECT_THROW(image.Assign(&other), Exception);
}

// ---- IsFileType.

class ScratchFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per test, named after the test, so the two tests here do not share files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qlx-png-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder_ / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(ScratchFiles, IsFileTypeLooksAtTheSignatureOnly) {
    // The 8-byte PNG signature, with its length given explicitly.
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    EXPECT_TRUE(TPNGImage::IsFileType(Write("exactly-eight.txt", signature)));
    // Only the content counts: a .bmp name does not stop the match, nor a .txt one above.
    EXPECT_TRUE(TPNGImage::IsFileType(Write("picture.bmp", ReadBytes(Fixture("rgb8.png")))));
    // One byte short of the signature is not enough.
    EXPECT_FALSE(TPNGImage::IsFileType(Write("seven.png", signature.substr(0, 7))));
    EXPECT_FALSE(TPNGImage::IsFileType(Write("empty.png", "")));
    EXPECT_FALSE(TPNGImage::IsFileType(Write("bitmap.png", "BM6\0\0\0\0\0\0\0")));
    // A file that cannot be opened is an I/O error, not an answer of false.
    EXPECT_THROW(TPNGImage::IsFileType((folder_ / "missing.png").string()), EInOutError);
}

TEST_F(ScratchFiles, SaveToFileWritesWhatLoadFromFileReads) {
    TPNGImage image;
    image.LoadFromFile(Fixture("pal8.png"));
    const std::string path = (folder_ / "copy.png").string();
    image.SaveToFile(path);
    TPNGImage copy;
    copy.LoadFromFile(path);
    // An indexed picture stays 8-bit through a save and load.
    EXPECT_EQ(copy.GetBitmap()->PixelFormat(), pf8bit);
    EXPECT_EQ(Pixels(*copy.GetBitmap()), Pixels(*image.GetBitmap()));
    EXPECT_THROW(copy.LoadFromFile((folder_ / "missing.png").string()), EInOutError);
    // A folder passes the existence test of LoadPngBitmap but is no file.
    EXPECT_THROW(copy.LoadFromFile(folder_.string()), EInOutError);
}

// ---- LoadPngBitmap.

struct ExitCalled {
    // Thrown in place of a real process exit, carrying the exit code for the test to check.
    int code;
};

class RecordingDialogs : public DialogService {
  public:
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                   int helpContext) override {
        texts.push_back(text);
        types.push_back(type);
        buttons.push_back(button);
        helpContexts.push_back(helpContext);
        // Every message is recorded and answered with mrNo.
        return mrNo;
    }
    void ShowException(const std::string&, const std::string&) override {}

    std::vector<std::string> texts;
    std::vector<TMsgDlgType> types;
    std::vector<TMsgDlgBtn> buttons;
    std::vector<int> helpContexts;
};

class ThrowingProcess : public ProcessService {
  public:
    // Throwing keeps the [[noreturn]] promise without ending the test run.
    [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }
};

class LoadPngBitmapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The whole service set is copied, so TearDown can put back every member, not only the two
        // replaced here.
        saved_ = Platform();
        Platform().Dialogs = &dialogs_;
        Platform().Process = &process_;
        // Called in SetUp and in TearDown, so every test starts from the same shared scene state.
        ResetSharedSceneState();
    }
    void TearDown() override {
        Platform() = saved_;
        ResetSharedSceneState();
    }

    RecordingDialogs dialogs_;
    ThrowingProcess process_;
    Services saved_;
};

TEST_F(LoadPngBitmapTest, CopiesTheDecodedPicture) {
    // The target's 50 x 50 size and 32-bit format must give way to the file's own.
    TBitmap target(50, 50, pf32bit);
    LoadPngBitmap(target, Fixture("pal4.png"));
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Height(), 2);
    EXPECT_EQ(target.PixelFormat(), pf4bit);
    EXPECT_EQ(target.Palette(), Entries(Pal4));
    EXPECT_EQ(Pixels(target), Pal4);

    // A file that exists but cannot be decoded is an error, not a fatal box.
    EXPECT_THROW(LoadPngBitmap(target, Fixture("truncated.png")), EInvalidGraphic);
    EXPECT_TRUE(dialogs_.texts.empty());
    // After the failed decode the target keeps the 3 x 2 picture loaded before.
    EXPECT_EQ(target.Width(), 3);
}

TEST_F(LoadPngBitmapTest, MissingFileIsReportedWithItsPathAndEndsTheProcess) {
    const std::string path = Fixture("no-such-picture.png");
    TBitmap target;
    try {
        LoadPngBitmap(target, path);
        FAIL() << "LoadPngBitmap returned";
    } catch (const ExitCalled& exit) {
        // The exit code must be 1.
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(dialogs_.texts.size(), 1u);
    EXPECT_EQ(dialogs_.texts[0], "指定のファイルがありません : " + path);
    EXPECT_EQ(dialogs_.types[0], TMsgDlgType::mtConfirmation);
    EXPECT_EQ(dialogs_.buttons[0], TMsgDlgBtn::mbNo);
    EXPECT_EQ(dialogs_.helpContexts[0], 0);
    // The exit path also sets TicksStopped.
    EXPECT_TRUE(TicksStopped);
    // The target was never filled.
    EXPECT_EQ(target.Width(), 0);
}

// A loader may have its pictures decoded ahead on other threads; what it
// sees, and when, must not change.
TEST_F(LoadPngBitmapTest, PrefetchedPicturesAreTakenAsIfDecodedInTurn) {
    TBitmap direct;
    // The reference result, decoded without any prefetch.
    LoadPngBitmap(direct, Fixture("pal4.png"));

    PngPrefetch good(Fixture("pal4.png"));
    TBitmap target;
    LoadPngBitmap(target, Fixture("pal4.png"), &good);
    EXPECT_EQ(target.PixelFormat(), direct.PixelFormat());
    EXPECT_EQ(target.Palette(), direct.Palette());
    EXPECT_EQ(Pixels(target), Pixels(direct));

    // A prefetch of another file is not used.
    PngPrefetch other(Fixture("truncated.png"));
    LoadPngBitmap(target, Fixture("pal4.png"), &other);
    // The loader decodes pal4.png itself, so the broken prefetch of another file has no effect.
    EXPECT_EQ(Pixels(target), Pixels(direct));

    // The decoding error surfaces when the picture's turn comes.
    PngPrefetch broken(Fixture("truncated.png"));
    EXPECT_THROW(LoadPngBitmap(target, Fixture("truncated.png"), &broken), EInvalidGraphic);
    // A failed load leaves the earlier pixels in the target.
    EXPECT_EQ(Pixels(target), Pixels(direct));

    // A missing file is still the fatal box, not the prefetch's read error.
    const std::string missing = Fixture("no-such-picture.png");
    PngPrefetch gone(missing);
    // The fatal path throws ExitCalled through ThrowingProcess, just as without a prefetch.
    EXPECT_THROW(LoadPngBitmap(target, missing, &gone), ExitCalled);
    ASSERT_EQ(dialogs_.texts.size(), 1u);
    EXPECT_EQ(dialogs_.texts[0], "指定のファイルがありません : " + missing);

    // One never taken is waited for and dropped.
    { PngPrefetch unused(Fixture("pal8.png")); }
}

// A decoding started while the program starts is the loader's when its
// turn comes, once: a later prefetch of the same path reads the file again.
TEST_F(LoadPngBitmapTest, DecodingStartedAheadIsTakenOverOnce) {
    TBitmap pal8, pal4;
    LoadPngBitmap(pal8, Fixture("pal8.png"));
    LoadPngBitmap(pal4, Fixture("pal4.png"));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qlx-ahead-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "ahead.png").string();
    const auto copy = [&path](const std::string& from) {
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    };

    // The path holds the 8-bit picture when the early decoding starts.
    copy(Fixture("pal8.png"));
    PngPrefetch::Ahead(path);
    PngPrefetch::Ahead(path);  // already on its way: nothing more starts
    PngPrefetch first(path);
    TBitmap target;
    LoadPngBitmap(target, path, &first);
    // The early decoding is what the first prefetch hands over, giving pal8's pixels.
    EXPECT_EQ(Pixels(target), Pixels(pal8));

    // The file now holds the 4-bit picture; the early result was used up, so the second prefetch
    // must read the file anew.
    copy(Fixture("pal4.png"));
    PngPrefetch second(path);
    LoadPngBitmap(target, path, &second);
    EXPECT_EQ(Pixels(target), Pixels(pal4));

    // An error met ahead surfaces in the loader's turn, as its own would.
    PngPrefetch::Ahead(Fixture("truncated.png"));
    PngPrefetch broken(Fixture("truncated.png"));
    EXPECT_THROW(LoadPngBitmap(target, Fixture("truncated.png"), &broken), EInvalidGraphic);
    // Removed only at the end; an EXPECT failure above does not stop the test, so this still runs.
    std::filesystem::remove_all(dir);
}

// ---- The format tables.

TEST(PNGImage, PixelFormatOfEachDepthAndColourType) {
    struct Row {
        int depth, colorType;
        TPixelFormat format;
        bool greyscale;
    };
    // Only colour type 0, plain grey, sets Greyscale; grey with alpha (type 4) maps to the same
    // formats as grey but is not marked greyscale.
    const Row rows[] = {
        {4, 3, pf4bit, false},    {8, 3, pf8bit, false},    {1, 3, pfCustom, false},
        {2, 3, pfCustom, false},  {8, 2, pf24bit, false},   {8, 6, pf24bit, false},
        {16, 2, pfCustom, false}, {16, 6, pfCustom, false}, {1, 0, pf1bit, true},
        {2, 0, pfCustom, true},   {4, 0, pf4bit, true},     {8, 0, pf8bit, true},
        {16, 0, pf32bit, true},   {8, 4, pf8bit, false},    {16, 4, pf32bit, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "depth " << r.depth << " type " << r.colorType);
        const TPngPixelFormat f = TPNGImage::GetPixelFormat(r.depth, r.colorType);
        EXPECT_EQ(f.PixelFormat, r.format);
        EXPECT_EQ(f.Greyscale, r.greyscale);
    }
}

TEST(PNGImage, DepthAndColourTypeOfEachPixelFormat) {
    struct Row {
        TPixelFormat format;
        bool monochrome;
        int depth, colorType;
    };
    // pf1bit is always 1-bit grey; pf4bit and pf8bit are indexed unless monochrome, then grey;
    // monochrome pf32bit is 16-bit grey; every other combination, pfDevice and pfCustom included,
    // is 8-bit RGB.
    const Row rows[] = {
        {pf1bit, false, 1, 0},   {pf1bit, true, 1, 0},   {pf4bit, false, 4, 3},
        {pf4bit, true, 4, 0},    {pf8bit, false, 8, 3},  {pf8bit, true, 8, 0},
        {pf15bit, false, 8, 2},  {pf16bit, false, 8, 2}, {pf24bit, false, 8, 2},
        {pf32bit, false, 8, 2},  {pf32bit, true, 16, 0}, {pfDevice, false, 8, 2},
        {pfCustom, false, 8, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "format " << r.format << " mono " << r.monochrome);
        const TPngDepthColorType d = TPNGImage::GetDepthColorType(r.format, r.monochrome);
        EXPECT_EQ(d.BitDepth, r.depth);
        EXPECT_EQ(d.ColorType, r.colorType);
    }
}

}  // namespace
}  // namespace qlx
