// Pictures that fail halfway, and things in a picture's place that are not
// files at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/raster/Bitmap.h"
#include "png/PNGImage.h"

namespace qlx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    return std::string(QLX_BINARY_DIR) + "/tests/png-fixtures/" + name;
}

std::vector<TColor> PixelsOf(const TBitmap& b) {
    std::vector<TColor> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
    return out;
}

// These files get past the header and fail inside the image data, after the
// bitmap for them would have been sized.
TEST(PNGImageHostile, PictureFailingInItsImageDataKeepsTheOldOne) {
    for (const char* broken : {"truncated.png", "bad-crc.png", "lying-ihdr.png"}) {
        SCOPED_TRACE(broken);
        TPNGImage image;
        image.LoadFromFile(Fixture("pal8.png"));
        TPNGImage sharer;
        sharer.Assign(&image);
        const TBitmap before = *image.GetBitmap();
        ASSERT_FALSE(before.Empty());

        EXPECT_THROW(image.LoadFromFile(Fixture(broken)), EInvalidGraphic);
        for (const TPNGImage* seen : {&image, &sharer}) {
            const TPNGBitmap& now = *seen->GetBitmap();
            EXPECT_EQ(now.Width(), before.Width());
            EXPECT_EQ(now.Height(), before.Height());
            EXPECT_EQ(now.PixelFormat(), before.PixelFormat());
            EXPECT_EQ(now.Palette(), before.Palette());
            EXPECT_EQ(PixelsOf(now), PixelsOf(before));
        }
    }
}

// PNG and BMP pictures alike.
TEST(PNGImageHostile, OnlyRegularFilesAreOpened) {
    char pattern[] = "/tmp/qlx-png-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string fifo = dir / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.png");
    fs::create_directory(dir / "folder.png");

    for (const std::string& path :
         {fifo, (dir / "zero.png").string(), (dir / "folder.png").string()}) {
        SCOPED_TRACE(path);
        auto load = std::async(std::launch::async, [&] {
            TPNGImage image;
            EXPECT_THROW(image.LoadFromFile(path), EInOutError);
            EXPECT_THROW(TPNGImage::IsFileType(path), EInOutError);
            TBitmap bitmap;
            EXPECT_THROW(bitmap.LoadFromFile(path), EInOutError);
        });
        if (load.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "blocked";
            // Let the blocked open go, so the test still ends.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        load.get();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qlx
