// Decoding the logo scene's strip (5404 x 491 truecolour, loaded twice per
// run) through TPNGImage, next to libpng's own simplified reader decoding
// the same bytes into the same layout: the floor our class is measured by.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "png/PNGImage.h"

namespace {

constexpr int StripWidth = 5404;
constexpr int StripHeight = 491;

// A picture with the traits of a drawn logo strip: flat areas, soft
// gradients and hard-edged shapes, so it compresses like real artwork
// rather than like noise or a single colour.
std::string MakeStrip() {
    std::vector<std::uint8_t> rgb(std::size_t(StripWidth) * StripHeight * 3);
    for (int y = 0; y < StripHeight; ++y) {
        for (int x = 0; x < StripWidth; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * StripWidth + x) * 3];
            const int frame = x / 491;
            const int fx = x % 491 - 245;
            const int fy = y - 245;
            const int r2 = fx * fx + fy * fy;
            if (r2 < 200 * 200 && r2 > 150 * 150) {
                p[0] = std::uint8_t(40 + frame * 20);
                p[1] = std::uint8_t(200 - frame * 15);
                p[2] = std::uint8_t(90 + (fx & 0x3F));
            } else if (std::abs(fx) < 60 && std::abs(fy - frame * 10) < 120) {
                p[0] = 250;
                p[1] = std::uint8_t(180 + (y & 0x1F));
                p[2] = 20;
            } else {
                p[0] = std::uint8_t(y / 4);
                p[1] = std::uint8_t(x / 32);
                p[2] = std::uint8_t(128 + frame * 8);
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = StripWidth;
    image.height = StripHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot size the strip");
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot encode the strip");
    bytes.resize(size);
    return bytes;
}

const std::string& Strip() {
    static const std::string bytes = MakeStrip();
    return bytes;
}

// Reads the encoded strip in place, as LoadFromFile reads its memory copy.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(const std::string& data) {
        char* begin = const_cast<char*>(data.data());
        setg(begin, begin, begin + data.size());
    }
};

void BM_TPNGImageDecode(benchmark::State& state) {
    const std::string& bytes = Strip();
    for (auto _ : state) {
        MemoryBuffer buffer(bytes);
        std::istream in(&buffer);
        qlx::TPNGImage image;
        image.LoadFromStream(in);
        benchmark::DoNotOptimize(image.GetBitmap()->ScanLine(0));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(StripWidth) * StripHeight * 3);
}
BENCHMARK(BM_TPNGImageDecode)->Unit(benchmark::kMillisecond);

// The reference: the same bytes into the same blue-green-red rows.
void BM_LibpngSimplifiedDecode(benchmark::State& state) {
    const std::string& bytes = Strip();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("begin_read failed");
            break;
        }
        image.format = PNG_FORMAT_BGR;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("finish_read failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(StripWidth) * StripHeight * 3);
}
BENCHMARK(BM_LibpngSimplifiedDecode)->Unit(benchmark::kMillisecond);

// The raster core's share of BM_TPNGImageDecode: the white bitmap that the
// rows are decoded into. The reference decodes into a plain buffer instead.
void BM_BlankStripBitmap(benchmark::State& state) {
    for (auto _ : state) {
        qlx::TBitmap bitmap;
        bitmap.SetPixelFormat(qlx::pf24bit);
        bitmap.SetSize(StripWidth, StripHeight);
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}
BENCHMARK(BM_BlankStripBitmap)->Unit(benchmark::kMillisecond);

// What the logo scene pays per picture: the file read, the decode and the
// copy into its work bitmap.
void BM_LoadPngBitmap(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "qlx-bench-strip.png";
    std::ofstream(path, std::ios::binary) << Strip();
    qlx::TBitmap target;
    for (auto _ : state) {
        qlx::LoadPngBitmap(target, path.string());
        benchmark::DoNotOptimize(target.ScanLine(0));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadPngBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
