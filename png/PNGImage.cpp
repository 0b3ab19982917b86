#include "png/PNGImage.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Services.h"
#include "platform/raster/Canvas.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {

namespace {

// libpng reports a failure by calling the error function, which must not
// return. Ours jumps back to the recovery point that the step in progress
// set; the C++ error is thrown only after that, so no exception ever unwinds
// through libpng's C frames. The same record carries the stream, so the I/O
// callbacks can tell a failing stream from a damaged picture.
struct PngIo {
    std::jmp_buf Recovery;
    std::istream* In = nullptr;
    std::ostream* Out = nullptr;
    bool StreamFailed = false;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::longjmp(io->Recovery, 1);
}

// Warnings (unknown chunks, a bad CRC on an ancillary chunk) leave the
// picture usable, so they are dropped.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromStream(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    bool complete = false;
    // A stream that was told to throw must not unwind through libpng.
    try {
        io->In->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
        complete = static_cast<size_t>(io->In->gcount()) == length;
    } catch (...) {
        complete = false;
    }
    // libpng would otherwise decode whatever was left in its buffer.
    if (!complete) png_error(png, "Read error");
}

void WriteToStream(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    bool written = false;
    try {
        written = static_cast<bool>(io->Out->write(reinterpret_cast<const char*>(data),
                                                   static_cast<std::streamsize>(length)));
    } catch (...) {
        written = false;
    }
    if (!written) {
        io->StreamFailed = true;
        png_error(png, "Write error");
    }
}

void FlushStream(png_structp) {}

// Each step below sets the recovery point before its first libpng call and
// holds nothing with a destructor, so a jump out of libpng skips no cleanup.
// The structures are freed by the destructors, whatever way the read ends.
class PngReader {
  public:
    explicit PngReader(std::istream& in) { io_.In = &in; }
    ~PngReader() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool Create() {
        if (setjmp(io_.Recovery) != 0) return false;
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io_, OnPngError, OnPngWarning);
        if (!png_) return false;
        info_ = png_create_info_struct(png_);
        if (!info_) return false;
        png_set_read_fn(png_, &io_, ReadFromStream);
        // A second guard behind the size check: libpng itself refuses a
        // larger header before it allocates anything for the rows.
        png_set_user_limits(png_, MaxBitmapSide, MaxBitmapSide);
        // No ancillary chunk changes the bitmap, and libpng would otherwise
        // allocate whatever size a text or profile chunk claims before it
        // looks at the data: skip them all unread.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        return true;
    }

    bool ReadHeader() {
        if (setjmp(io_.Recovery) != 0) return false;
        png_read_info(png_, info_);
        png_get_IHDR(png_, info_, &Width, &Height, &BitDepth, &ColorType, &InterlaceType, nullptr,
                     nullptr);
        return true;
    }

    // The file's palette, or none when it has no PLTE chunk.
    std::vector<TPaletteEntry> Palette() const {
        png_colorp colors = nullptr;
        int count = 0;
        std::vector<TPaletteEntry> palette;
        if (png_get_PLTE(png_, info_, &colors, &count) != 0 && colors != nullptr) {
            for (int i = 0; i < count; ++i)
                palette.push_back({colors[i].red, colors[i].green, colors[i].blue, 0});
        }
        return palette;
    }

    // Decodes every row into rows; each row has room for rowBytes bytes.
    bool ReadImage(png_bytepp rows, size_t rowBytes) {
        if (setjmp(io_.Recovery) != 0) return false;
        png_set_bgr(png_);
        if ((ColorType & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(png_);
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        // The rows belong to the bitmap: a decoded row that would not fit
        // is a picture this reader was not meant to accept.
        if (png_get_rowbytes(png_, info_) > rowBytes) png_error(png_, "Row does not fit");
        png_read_image(png_, rows);
        png_read_end(png_, nullptr);
        return true;
    }

    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int BitDepth = 0;
    int ColorType = 0;
    int InterlaceType = 0;

  private:
    PngIo io_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngWriteJob {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int BitDepth = 8;
    int ColorType = PNG_COLOR_TYPE_RGB;
    int InterlaceType = PNG_INTERLACE_NONE;
    png_const_colorp Palette = nullptr;
    int PaletteCount = 0;
    png_bytepp Rows = nullptr;
};

class PngWriter {
  public:
    explicit PngWriter(std::ostream& out) { io_.Out = &out; }
    ~PngWriter() {
        if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool Create() {
        if (setjmp(io_.Recovery) != 0) return false;
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io_, OnPngError, OnPngWarning);
        if (!png_) return false;
        info_ = png_create_info_struct(png_);
        if (!info_) return false;
        png_set_write_fn(png_, &io_, WriteToStream, FlushStream);
        return true;
    }

    bool Write(const PngWriteJob& job) {
        if (setjmp(io_.Recovery) != 0) return false;
        png_set_IHDR(png_, info_, job.Width, job.Height, job.BitDepth, job.ColorType,
                     job.InterlaceType, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (job.ColorType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png_, info_, job.Palette, job.PaletteCount);
        png_write_info(png_, info_);
        png_set_bgr(png_);
        png_write_image(png_, job.Rows);
        png_write_end(png_, info_);
        return true;
    }

    bool StreamFailed() const { return io_.StreamFailed; }

  private:
    PngIo io_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// A linear grey ramp from black to white.
std::vector<TPaletteEntry> GreyPalette(int count) {
    std::vector<TPaletteEntry> palette(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (count - 1));
        palette[static_cast<size_t>(i)] = {v, v, v, 0};
    }
    return palette;
}

bool IsPaletted(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

// Reads a file's bytes from a block of memory without copying them again.
class MemoryBuffer : public std::streambuf {
  public:
    MemoryBuffer(char* data, size_t size) { setg(data, data, data + size); }
};

// No picture the scenes use comes near this; a larger file is not one.
constexpr size_t MaxPictureFileBytes = size_t(256) << 20;

std::string OpenError(const std::string& fileName) {
    return "Cannot open file \"" + fileName + "\"";
}

}  // namespace

TPNGImage::TPNGImage() : FImage(std::make_shared<TPNGSharedImage>()) {}

TPNGImage::~TPNGImage() = default;

TPNGBitmap& TPNGImage::Bitmap() {
    if (!FImage->FBitmap) FImage->FBitmap = std::make_unique<TPNGBitmap>();
    return *FImage->FBitmap;
}

TPNGBitmap* TPNGImage::GetBitmap() const {
    return FImage->FBitmap.get();
}

TCanvas& TPNGImage::GetCanvas() {
    return Bitmap().Canvas();
}

void TPNGImage::Assign(const TGraphic* source) {
    if (source == nullptr) {
        Bitmap().SetSize(1, 1);
    } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        Bitmap().Assign(*bitmap);
    } else if (const auto* image = dynamic_cast<const TPNGImage*>(source)) {
        // Copying the pointer releases this image's own pixels when it was
        // their last holder.
        FImage = image->FImage;
    } else {
        throw Exception("Cannot assign this picture to a TPNGImage");
    }
}

int TPNGImage::Width() const {
    return GetBitmap() ? GetBitmap()->Width() : 0;
}

int TPNGImage::Height() const {
    return GetBitmap() ? GetBitmap()->Height() : 0;
}

bool TPNGImage::Empty() const {
    return !GetBitmap() || GetBitmap()->Empty();
}

void TPNGImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (const TPNGBitmap* bitmap = GetBitmap()) bitmap->Draw(canvas, rect);
}

void TPNGImage::SetWidth(int width) {
    Bitmap().SetWidth(width);
}

void TPNGImage::SetHeight(int height) {
    Bitmap().SetHeight(height);
}

std::vector<TPaletteEntry> TPNGImage::GetPalette() const {
    return GetBitmap() ? GetBitmap()->Palette() : std::vector<TPaletteEntry>{};
}

void TPNGImage::SetPalette(std::vector<TPaletteEntry> palette) {
    Bitmap().SetPalette(std::move(palette));
}

TPngPixelFormat TPNGImage::GetPixelFormat(int bitDepth, int colorType) {
    TPngPixelFormat result;
    result.Greyscale = colorType == PNG_COLOR_TYPE_GRAY;
    // Alpha is dropped while decoding, so those types look for their
    // opaque twins.
    int searched = colorType;
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) searched = PNG_COLOR_TYPE_RGB;
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) searched = PNG_COLOR_TYPE_GRAY;
    for (const TPngFormatRow& row : PngFormatTable) {
        if (row.BitDepth == bitDepth && row.ColorType == searched) {
            result.PixelFormat = row.PixelFormat;
            break;
        }
    }
    return result;
}

TPngDepthColorType TPNGImage::GetDepthColorType(TPixelFormat pixelFormat, bool monochrome) {
    TPngDepthColorType result;
    for (const TPngFormatRow& row : PngFormatTable) {
        if (row.PixelFormat == pixelFormat &&
            (!monochrome || row.ColorType == PNG_COLOR_TYPE_GRAY)) {
            result.BitDepth = row.BitDepth;
            result.ColorType = row.ColorType;
            break;
        }
    }
    return result;
}

void TPNGImage::ReadData(std::istream& stream) {
    PngReader reader(stream);
    // Without libpng's structures there is nothing to read with; the image
    // stays as it was.
    if (!reader.Create()) return;
    if (!reader.ReadHeader()) throw EInvalidGraphic();

    // Checked before the bitmap is touched, so a refused file allocates
    // nothing and leaves the image as it was.
    if (reader.Width == 0 || reader.Height == 0 || reader.Width > png_uint_32(MaxBitmapSide) ||
        reader.Height > png_uint_32(MaxBitmapSide))
        throw EInvalidGraphic();
    const TPngPixelFormat format = GetPixelFormat(reader.BitDepth, reader.ColorType);
    // Sixteen-bit samples do not fit any of the bitmap's layouts sample for
    // sample, so those files are refused with the unsupported kinds.
    if (format.PixelFormat == pfCustom || reader.BitDepth == 16) throw EInvalidGraphic();

    std::vector<TPaletteEntry> palette;
    if (reader.ColorType == PNG_COLOR_TYPE_PALETTE) {
        palette = reader.Palette();
    } else if (format.PixelFormat == pf4bit || format.PixelFormat == pf8bit) {
        // Grey samples are stored as indexes into a grey ramp, so the picture
        // keeps its bits per pixel and still looks as it should.
        palette = GreyPalette(1 << reader.BitDepth);
    }

    // The picture is decoded aside: a file that fails halfway through its
    // image data must leave the image holding its old picture, whole.
    TBitmap bitmap;
    bitmap.SetPixelFormat(format.PixelFormat);
    if (format.PixelFormat == pf1bit) bitmap.SetMonochrome(format.Greyscale);
    bitmap.SetSize(static_cast<int>(reader.Width), static_cast<int>(reader.Height));
    if (!palette.empty()) bitmap.SetPalette(std::move(palette));

    std::vector<png_bytep> rows(reader.Height);
    for (int y = 0; y < bitmap.Height(); ++y) rows[static_cast<size_t>(y)] = bitmap.ScanLine(y);
    if (!reader.ReadImage(rows.data(), static_cast<size_t>(bitmap.RowBytes())))
        throw EInvalidGraphic();

    // Sharing images see the new picture: the shared bitmap takes the new
    // pixels, it is not replaced by another object.
    static_cast<TBitmap&>(Bitmap()) = std::move(bitmap);
    FInterlaced = reader.InterlaceType != PNG_INTERLACE_NONE;
}

void TPNGImage::WriteData(std::ostream& stream) const {
    const TPNGBitmap* bitmap = GetBitmap();
    if (!bitmap) return;
    // PNG has no picture without pixels.
    if (bitmap->Empty()) throw EInvalidGraphic();

    const TPixelFormat format = bitmap->PixelFormat();
    PngWriteJob job;
    job.Width = static_cast<png_uint_32>(bitmap->Width());
    job.Height = static_cast<png_uint_32>(bitmap->Height());
    const TPngDepthColorType depthType = GetDepthColorType(format, bitmap->Monochrome());
    job.BitDepth = depthType.BitDepth;
    job.ColorType = depthType.ColorType;
    // A palette handle makes the picture indexed. Truecolour rows hold no
    // indexes, so for them it is ignored rather than written as garbage.
    if (IsPaletted(format) && bitmap->HasPalette()) job.ColorType = PNG_COLOR_TYPE_PALETTE;
    job.InterlaceType = FInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;

    // PNG allows no more entries than the depth can index; entries the
    // bitmap's own table does not have are black.
    std::vector<png_color> palette;
    if (job.ColorType == PNG_COLOR_TYPE_PALETTE) {
        palette.resize(size_t(1) << job.BitDepth, png_color{0, 0, 0});
        const std::vector<TPaletteEntry>& own = bitmap->Palette();
        for (size_t i = 0; i < palette.size() && i < own.size(); ++i)
            palette[i] = {own[i].Red, own[i].Green, own[i].Blue};
        job.Palette = palette.data();
        job.PaletteCount = static_cast<int>(palette.size());
    }

    // Indexed and 24-bit rows go out as they are; 15, 16 and 32-bit rows are
    // turned into 24-bit rows first, since PNG has no such pixel layouts.
    const int width = bitmap->Width();
    const int height = bitmap->Height();
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    std::vector<std::uint8_t> converted;
    if (IsPaletted(format) || format == pf24bit) {
        for (int y = 0; y < height; ++y)
            rows[static_cast<size_t>(y)] = const_cast<png_bytep>(bitmap->ScanLine(y));
    } else {
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        converted.resize(rowBytes * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            png_bytep row = converted.data() + rowBytes * static_cast<size_t>(y);
            rows[static_cast<size_t>(y)] = row;
            for (int x = 0; x < width; ++x) {
                const TColor c = bitmap->GetPixel(x, y);
                *row++ = GetBValue(c);
                *row++ = GetGValue(c);
                *row++ = GetRValue(c);
            }
        }
    }
    job.Rows = rows.data();

    PngWriter writer(stream);
    if (!writer.Create()) return;
    if (!writer.Write(job)) {
        if (writer.StreamFailed()) throw EInOutError("Cannot write the PNG stream");
        throw EInvalidGraphic();
    }
}

void TPNGImage::LoadFromFile(const std::string& fileName) {
    // Only a regular file is read: a FIFO in a picture's place would block
    // the start for ever, a device would never end.
    FileBytes data;
    switch (ReadRegularFile(fileName, MaxPictureFileBytes, data)) {
        case RegularFileStatus::Ok:
            break;
        case RegularFileStatus::Unreadable:
            throw EInOutError("Cannot read file \"" + fileName + "\"");
        default:
            throw EInOutError(OpenError(fileName));
    }
    MemoryBuffer buffer(data.Data.get(), data.Size);
    std::istream in(&buffer);
    ReadData(in);
}

void TPNGImage::SaveToFile(const std::string& fileName) const {
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw EInOutError("Cannot create file \"" + fileName + "\"");
    WriteData(file);
    file.close();
    if (!file) throw EInOutError("Cannot write file \"" + fileName + "\"");
}

bool TPNGImage::IsFileType(const std::string& fileName) {
    int fd = -1;
    if (OpenRegularFile(fileName, MaxPictureFileBytes, fd) != RegularFileStatus::Ok)
        throw EInOutError(OpenError(fileName));
    std::array<png_byte, 9> header{};
    size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    // A shorter file cannot carry the signature, whatever its bytes.
    return got >= 8 && png_check_sig(header.data(), 8);
}

namespace {

TBitmap DecodePngFile(const std::string& path) {
    TPNGImage image;
    image.LoadFromFile(path);
    // The image goes with this call, so its pixels move rather than copy.
    return std::move(static_cast<TBitmap&>(*image.GetBitmap()));
}

}  // namespace

namespace {

// Decodings started ahead, by path, until a prefetch takes them over.
struct AheadDecodings {
    std::mutex lock;
    std::map<std::string, std::future<TBitmap>> byPath;
};

AheadDecodings& Ahead() {
    static AheadDecodings ahead;
    return ahead;
}

}  // namespace

void PngPrefetch::Ahead(const std::string& path) {
    AheadDecodings& ahead = qlx::Ahead();
    std::lock_guard<std::mutex> hold(ahead.lock);
    if (ahead.byPath.count(path)) return;
    try {
        ahead.byPath[path] = std::async(std::launch::async, DecodePngFile, path);
    } catch (const std::system_error&) {
        // No thread to be had: the loader decodes it in its turn.
    }
}

PngPrefetch::PngPrefetch(std::string path) : path_(std::move(path)) {
    {
        AheadDecodings& ahead = qlx::Ahead();
        std::lock_guard<std::mutex> hold(ahead.lock);
        auto it = ahead.byPath.find(path_);
        if (it != ahead.byPath.end()) {
            result_ = std::move(it->second);
            ahead.byPath.erase(it);
            return;
        }
    }
    try {
        result_ = std::async(std::launch::async, DecodePngFile, path_);
    } catch (const std::system_error&) {
        // No thread to be had: the picture is decoded when it is taken.
    }
}

PngPrefetch::~PngPrefetch() {
    if (result_.valid()) result_.wait();
}

TBitmap PngPrefetch::Take() {
    return result_.valid() ? result_.get() : DecodePngFile(path_);
}

void LoadPngBitmap(TBitmap& target, const std::string& path, PngPrefetch* decoded) {
    // Checked here, in the loader's order: a missing file is reported only
    // when its turn comes, whatever the prefetch met.
    if (!FileExists(path)) ReportMissingFile(path);
    TBitmap picture = decoded && decoded->Path() == path ? decoded->Take() : DecodePngFile(path);
    static_cast<TBitmap&>(target) = std::move(picture);
}

}  // namespace qlx
