// Reading and writing BMP files. The reader trusts nothing in a header: every
// size is checked against MaxBitmapSide and against the bytes that really
// arrived before anything is allocated from it, and a failed read leaves the
// bitmap as it was.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "platform/base/Exception.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Surface.h"

namespace qlx {

namespace {

constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitfields = 3;
constexpr int FileHeaderSize = 14;

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) {
    return std::int32_t(U32(p));
}

[[noreturn]] void Invalid() {
    throw EInvalidGraphic();
}

// Appends up to count bytes from the stream; false when it ended first. The
// buffer grows with the bytes that arrive, never ahead of them.
bool ReadMore(std::istream& in, std::vector<std::uint8_t>& buffer, std::int64_t count) {
    constexpr std::int64_t Chunk = 1 << 20;
    while (count > 0) {
        const std::int64_t n = std::min(count, Chunk);
        const std::size_t at = buffer.size();
        buffer.resize(at + std::size_t(n));
        in.read(reinterpret_cast<char*>(buffer.data() + at), std::streamsize(n));
        const std::int64_t got = in.gcount();
        buffer.resize(at + std::size_t(got));
        if (got < n) return false;
        count -= n;
    }
    return true;
}

struct BmpHeader {
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top row first
    int bitCount = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    int paletteEntrySize = 4;
    std::int64_t paletteOffset = 0;
};

void WriteU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    WriteU16(out, v & 0xFFFF);
    WriteU16(out, v >> 16);
}

}  // namespace

void TBitmap::LoadFromStream(std::istream& in) {
    std::vector<std::uint8_t> data;
    if (!ReadMore(in, data, FileHeaderSize + 4)) Invalid();
    if (data[0] != 'B' || data[1] != 'M') Invalid();

    BmpHeader h;
    h.dataOffset = U32(&data[10]);
    h.headerSize = U32(&data[14]);
    const std::uint32_t hs = h.headerSize;
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) Invalid();
    if (!ReadMore(in, data, hs - 4)) Invalid();
    const std::uint8_t* info = &data[FileHeaderSize];

    int planes = 0;
    if (hs == 12) {
        // The old core header: 16-bit sizes and three-byte palette entries.
        h.width = U16(info + 4);
        h.height = U16(info + 6);
        planes = U16(info + 8);
        h.bitCount = U16(info + 10);
        h.paletteEntrySize = 3;
    } else {
        h.width = I32(info + 4);
        h.height = I32(info + 8);
        planes = U16(info + 12);
        h.bitCount = U16(info + 14);
        h.compression = U32(info + 16);
        h.colorsUsed = U32(info + 32);
    }
    std::int64_t headerEnd = FileHeaderSize + hs;

    if (planes != 1) Invalid();
    const std::int64_t absHeight = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || h.width > MaxBitmapSide || absHeight <= 0 || absHeight > MaxBitmapSide)
        Invalid();

    TPixelFormat format = pfCustom;
    switch (h.bitCount) {
        case 1:
            format = pf1bit;
            break;
        case 4:
            format = pf4bit;
            break;
        case 8:
            format = pf8bit;
            break;
        case 16:
            format = pf15bit;
            break;
        case 24:
            format = pf24bit;
            break;
        case 32:
            format = pf32bit;
            break;
        default:
            Invalid();
    }
    if (h.compression == BiBitfields) {
        if (h.bitCount != 16 && h.bitCount != 32) Invalid();
        if (hs == 40) {
            // The masks follow the header.
            if (!ReadMore(in, data, 12)) Invalid();
            for (int i = 0; i < 3; ++i) h.masks[i] = U32(&data[std::size_t(headerEnd + 4 * i)]);
            headerEnd += 12;
        } else {
            for (int i = 0; i < 3; ++i) h.masks[i] = U32(info + 40 + 4 * i);
        }
        const std::uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2];
        if (h.bitCount == 32 && !(r == 0xFF0000 && g == 0xFF00 && b == 0xFF)) Invalid();
        if (h.bitCount == 16) {
            if (r == 0xF800 && g == 0x07E0 && b == 0x001F)
                format = pf16bit;
            else if (!(r == 0x7C00 && g == 0x03E0 && b == 0x001F))
                Invalid();
        }
    } else if (h.compression != BiRgb) {
        Invalid();
    }

    std::int64_t paletteCount = 0;
    if (h.bitCount <= 8) {
        const std::int64_t room = std::int64_t(1) << h.bitCount;
        paletteCount = h.colorsUsed ? std::int64_t(h.colorsUsed) : room;
        if (paletteCount > room) Invalid();
    }
    h.paletteOffset = headerEnd;
    const std::int64_t paletteEnd = headerEnd + paletteCount * h.paletteEntrySize;
    if (std::int64_t(h.dataOffset) < paletteEnd) Invalid();

    const std::int64_t stride = raster::RowBytesFor(int(h.width), format);
    const std::int64_t needed = std::int64_t(h.dataOffset) + stride * absHeight;
    if (!ReadMore(in, data, needed - std::int64_t(data.size()))) Invalid();

    // Everything the header promised is here; only now is the picture made.
    raster::Surface next;
    next.format = format;
    next.Allocate(int(h.width), int(absHeight), format);
    if (paletteCount > 0) {
        std::vector<TPaletteEntry> palette;
        for (std::int64_t i = 0; i < paletteCount; ++i) {
            const std::uint8_t* p = &data[std::size_t(h.paletteOffset + i * h.paletteEntrySize)];
            palette.push_back({p[2], p[1], p[0], 0});
        }
        next.SetPalette(std::move(palette));
    }
    for (std::int64_t row = 0; row < absHeight; ++row) {
        const std::int64_t y = h.height < 0 ? row : absHeight - 1 - row;
        std::memcpy(next.Row(int(y)), &data[std::size_t(h.dataOffset + row * stride)],
                    std::size_t(stride));
    }
    if (format == pf32bit) {
        // The fourth byte may hold alpha or anything; pixels keep it zero.
        for (auto& w : next.words) w &= 0xFFFFFF;
    }
    Surface() = std::move(next);
    MarkDirty(Surface().Bounds());
}

void TBitmap::SaveToStream(std::ostream& out) const {
    const raster::Surface& s = Surface();
    if (s.width <= 0 || s.height <= 0) throw EInvalidGraphic();
    // 15- and 16-bit pictures are written as 24-bit, which every reader knows.
    const TPixelFormat fileFormat =
        (s.format == pf15bit || s.format == pf16bit) ? pf24bit : s.format;
    const int bitCount = raster::BitsPerPixel(fileFormat);
    std::size_t paletteCount = 0;
    if (s.Paletted())
        paletteCount = std::min<std::size_t>(s.palette.size(), std::size_t(1) << bitCount);
    const std::int64_t stride = raster::RowBytesFor(s.width, fileFormat);
    const std::uint32_t offset = std::uint32_t(FileHeaderSize + 40 + paletteCount * 4);
    const std::int64_t imageSize = stride * s.height;

    std::vector<std::uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    WriteU32(head, std::uint32_t(offset + imageSize));
    WriteU32(head, 0);
    WriteU32(head, offset);
    WriteU32(head, 40);
    WriteU32(head, std::uint32_t(s.width));
    WriteU32(head, std::uint32_t(s.height));  // bottom row first
    WriteU16(head, 1);
    WriteU16(head, std::uint32_t(bitCount));
    WriteU32(head, BiRgb);
    WriteU32(head, std::uint32_t(imageSize));
    WriteU32(head, 3780);  // 96 dots per inch
    WriteU32(head, 3780);
    WriteU32(head, paletteCount == (std::size_t(1) << bitCount) ? 0 : std::uint32_t(paletteCount));
    WriteU32(head, 0);
    for (std::size_t i = 0; i < paletteCount; ++i) {
        const TPaletteEntry& e = s.palette[i];
        head.insert(head.end(), {e.Blue, e.Green, e.Red, 0});
    }
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));

    std::vector<std::uint8_t> row(std::size_t(stride), 0);
    for (int y = s.height - 1; y >= 0; --y) {
        if (fileFormat == s.format) {
            std::memcpy(row.data(), s.Row(y), std::size_t(stride));
        } else {
            for (int x = 0; x < s.width; ++x) {
                const TColor c = s.GetColor(x, y);
                row[std::size_t(3 * x)] = GetBValue(c);
                row[std::size_t(3 * x + 1)] = GetGValue(c);
                row[std::size_t(3 * x + 2)] = GetRValue(c);
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

void TBitmap::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EInOutError("ファイル " + path + " を開けません");
    LoadFromStream(in);
}

void TBitmap::SaveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("ファイル " + path + " を作成できません");
    SaveToStream(out);
    out.flush();
    if (!out) throw EInOutError("ファイル " + path + " に書き込めません");
}

}  // namespace qlx
